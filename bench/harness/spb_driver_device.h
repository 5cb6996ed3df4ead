// The SPB driver's device (hostio/spb_driver.h) over a board's host SMBus adapter, as the driver
// and its host I2C controller present it on Windows: "\\.\QORSPBDEV0", opened by one handle at a
// time, the open and close requests, a write of a byte string to the EC's SMBus device in one
// transfer, and a combined transfer that writes one command byte and reads the bytes the output
// holds. The driver knows the device's address (`address`, 8-bit form).
//
// The controller is an I2C one, but the wire it drives is the SMBus segment's, which plays SMBus
// transactions: each transfer is played as the SMBus transaction whose bytes on the wire are the
// same. A write of 1 byte is a send byte, of 2 a write byte, of 3 a write word, of 4 or more a
// block write (its second byte the count, which must be the rest's length); a combined transfer
// reading 1 byte is a read byte, 2 a read word, 3 or more a block read (the device's count first,
// which must be one less than the bytes read). A transfer that no transaction plays (a count
// that does not match) fails with ERROR_INVALID_PARAMETER and is a problem, as is a request the
// driver does not know. Failures on the wire give: no acknowledge ERROR_IO_DEVICE (1117), the
// SMBus time-out ERROR_SEM_TIMEOUT (121), a busy bus ERROR_BUSY (170). Each call costs kCallUs
// of the board's clock, and a transfer its adapter's time besides.
//
//   bench::SpbDriverDevice device(board, 0xC0);
//   spb::InstallSpbDriver(&device.Ops());
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/models/problem_log.h"
#include "bench/models/text_line.h"
#include "hostio/spb_driver.h"

namespace bench {

class Board;

class SpbDriverDevice {
  public:
    static constexpr uint64_t kCallUs = 5;
    static constexpr uint8_t kDefaultAddress = 0xC0;

    SpbDriverDevice(Board& board, uint8_t address = kDefaultAddress);
    SpbDriverDevice(const SpbDriverDevice&) = delete;
    SpbDriverDevice& operator=(const SpbDriverDevice&) = delete;

    const spb::DriverOps& Ops() const { return ops_; }
    bool HandleOpen() const { return handleOpen_; }
    bool DriverOpened() const { return driverOpened_; }
    std::vector<std::string> Problems() const { return problems_.Lines(); }

  private:
    static SpbDriverDevice& Self(void* ctx) { return *static_cast<SpbDriverDevice*>(ctx); }
    static spb::Handle Open(void* ctx, const wchar_t* path, uint32_t* error);
    static int Control(void* ctx, spb::Handle handle, uint32_t code, const uint8_t* in,
                       uint32_t inLen, uint8_t* out, uint32_t outLen, uint32_t* returned,
                       uint32_t* error);
    static int Write(void* ctx, spb::Handle handle, const uint8_t* bytes, uint32_t len,
                     uint32_t* written, uint32_t* error);
    static void Close(void* ctx, spb::Handle handle);
    int Transfer(const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t outLen,
                 uint32_t* returned, uint32_t* error);
    bool Valid(spb::Handle handle) const { return handleOpen_ && handle == this; }
    void Problem(const char* fmt, ...) BENCH_PRINTF(2, 3);

    Board& board_;
    uint8_t address_;
    bool handleOpen_ = false;
    bool driverOpened_ = false;
    ProblemLog problems_{"SPB driver: "};
    spb::DriverOps ops_;
};

}  // namespace bench
