// Opening the connections the tests work on, on a bench board already installed.
#pragma once

#include <cstdint>

#include "bench/models/index_window.h"
#include "ecaccess/ec_connection.h"

namespace test {

// Index I/O at `base`, the bench window's unless told.
inline EcConnection* OpenIndexIo(uint16_t base = bench::IndexWindow::kDefaultBase) {
    ConnConfig config{};
    config.indexBase = base;
    return OpenConnection(_CONN_IDX, config);
}

inline EcConnection* OpenFakeChip(uint16_t chipId) {
    ConnConfig config{};
    config.fakeChipId = chipId;
    return OpenConnection(_CONN_FAKE, config);
}

}  // namespace test
