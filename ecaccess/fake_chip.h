// The fake chip (_CONN_FAKE): a 64 KiB image in memory that reads back as the chosen chip ID.
// Two records, so that two fake connections can be open at once.
#pragma once

#include "ecaccess/ec_connection.h"

// Builds a fake chip reporting config.fakeChipId; none when no record or memory is free.
EcBus* BuildFakeChip(const ConnConfig& config);

void ResetFakeChips();
