// The eflash status register loops: ready, write disable and write enable. Each loop reads the
// status at most kStatusReadLimit times, then prints its time-out line and returns false, as it
// does when a port wait runs out.
#pragma once

#include <cstdint>

namespace gorvi {

constexpr uint8_t kOpReadStatus = 0x05;
constexpr uint8_t kOpWriteDisable = 0x04;
constexpr uint8_t kOpWriteEnable = 0x06;

constexpr uint8_t kFlashBusy = 0x01;
constexpr uint8_t kFlashWriteEnable = 0x02;

// Every status read is at least six port cycles and an EC round trip, so this is well over
// 0.3 s of polling on the fastest bus, several times the longest block erase.
constexpr uint32_t kStatusReadLimit = 50000;

bool WaitReady();
bool WriteDisable();
bool WriteEnable();

}  // namespace gorvi
