// The RAM-buffer protocol through which a program on the EC itself (the mask-ROM code of 7B5x,
// the bootstrap code in the first 4 KiB of a 4F8x/4F9x flash) erases, programs and reads the
// flash for the host. Two buffers in EC memory, each with a data area, an 8-byte command block
// and a status byte (byte 6 of the block, so writing a command clears it); the host keeps both
// busy in turn.
//
// Command block: flash address bits 23-16, 15-8, 7-0; size bits 23-16, 15-8, 7-0; status; command.
// Status: bit 1 = ready (the previous command finished), bits 7-4 = that command's error code.
#pragma once

#include <cstdint>

#include "flashtool/flash_engine.h"

enum class RamCode : uint8_t { MaskRom, Bootstrap };

constexpr uint8_t kRamCmdChipErase = 0x10;    // mask ROM
constexpr uint8_t kRamCmdSectorErase = 0x11;  // both
constexpr uint8_t kRamCmdProgram = 0x20;      // mask ROM: size = bytes placed
constexpr uint8_t kRamCmdRead = 0x30;         // both
constexpr uint8_t kRamCmdPageProgram = 0x40;  // bootstrap code: size always 0x80
constexpr uint8_t kRamCmdChecksum = 0x70;     // bootstrap code
constexpr uint8_t kRamCmdLeave = 0x80;        // bootstrap code

// Bytes a buffer's data area carries per command.
constexpr uint32_t kRamPiece = 128;

// Results of GetReadyRam below 0: minus an EC error code, or one of these.
constexpr int kRamTimeout = -16;
constexpr int kRamRegError = -17;

// `which` for GetReadyRam: whichever buffer is ready first.
constexpr int kAnyRam = -1;

struct RamPendingRead {
    uint8_t* dest;
    uint32_t len;
};

struct RamBufferState {
    RamCode code;
    uint16_t dataBase;     // buffer 0's data area; buffer 1's 0x100 above
    uint16_t commandBase;  // buffer 0's command block; buffer 1's 0x100 above
    int32_t ready;         // the code was started and not yet left
    int32_t toggle;        // the buffer an "any" search looked at last
    RamPendingRead pending[2];
};

RamBufferState& RamState(FlashEngine* engine);

// The error code's text as the code reports it (16: time-out, 17: register error).
const char* RamErrorText(RamCode code, int error);

// Buffer `which` (0 or 1) or kAnyRam once ready without error (an "any" search of the bootstrap
// code takes a ready buffer whatever it reports); below 0 after the line that says why.
int GetReadyRam(FlashEngine* engine, int which);
// Writes buffer b's command block in one access.
int WriteRamCommand(FlashEngine* engine, int b, uint32_t addr, uint32_t size, uint8_t command);

// The operations both codes share.
int RamSectorErase(FlashEngine* engine, uint32_t first, uint32_t count);
int RamRead(FlashEngine* engine, uint32_t addr, uint8_t* buf, uint32_t len);
int RamWrite(FlashEngine* engine, uint32_t addr, const uint8_t* buf, uint32_t len);
// Gives a started code's engine its operations: the shared ones, and the code's own destroy and
// chip erase.
void FillRamOperations(FlashEngine* engine, void (*destroy)(FlashEngine*),
                       int (*chipErase)(FlashEngine*));
// The geometry: the embedded flash's size (0 on other chips) in sectors of the page stride.
uint32_t RamFlashSize(FlashEngine* engine);
uint32_t RamSectorSize(FlashEngine* engine);
