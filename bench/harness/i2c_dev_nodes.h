// Linux's i2c-dev interface (hostio/i2c_dev.h) over a board's host SMBus adapters, as the kernel
// presents them: /dev/i2c-N for adapter N, I2C_FUNCS with the adapter's functionality bits,
// I2C_SLAVE with the 7-bit address of the device the next transactions go to, and I2C_SMBUS
// performing one transaction, which ends with the errno the kernel's SMBus drivers give:
//   ENXIO      the address, the command or a data byte not acknowledged
//   ETIMEDOUT  a slave held the clock past the SMBus time-out
//   EBUSY      the bus was busy (held by a slave, or another master's transaction on it)
//   EPROTO     a block read whose slave gave a count of 0 or above 32
//   EOPNOTSUPP a transaction the adapter cannot do (a block one on an adapter without them),
//              nothing sent
//   EINVAL     a malformed request: a block write of 0 or more than 32 bytes, an address above
//              0x7F, a size that is no SMBus one
// A node that only root may open refuses with EACCES; a number with no adapter is ENOENT. Each
// ioctl costs kCallUs of the board's clock, and a transaction its adapter's time besides. Built on
// Linux only (it speaks the kernel's structures).
//
//   bench::I2cDevNodes nodes(board);
//   i2cdev::InstallI2cDevices(&nodes.Ops());
#pragma once

#include <cstdint>
#include <map>

#include "hostio/i2c_dev.h"

namespace bench {

class Board;
class HostSmbusAdapter;

class I2cDevNodes {
  public:
    static constexpr uint64_t kCallUs = 2;

    explicit I2cDevNodes(Board& board);
    I2cDevNodes(const I2cDevNodes&) = delete;
    I2cDevNodes& operator=(const I2cDevNodes&) = delete;

    const i2cdev::DeviceOps& Ops() const { return ops_; }
    // Descriptors open now.
    size_t OpenCount() const { return open_.size(); }

  private:
    struct OpenNode {
        HostSmbusAdapter* adapter;
        uint16_t address;  // 7-bit, from I2C_SLAVE
    };
    static I2cDevNodes& Self(void* ctx) { return *static_cast<I2cDevNodes*>(ctx); }
    static int Open(void* ctx, const char* path);
    static int Ioctl(void* ctx, int fd, unsigned long request, void* arg);
    static void Close(void* ctx, int fd);
    int Transaction(OpenNode& node, void* arg);

    Board& board_;
    std::map<int, OpenNode> open_;
    int nextFd_ = 3;
    i2cdev::DeviceOps ops_;
};

}  // namespace bench
