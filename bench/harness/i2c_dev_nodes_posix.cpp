#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bench/harness/board.h"
#include "bench/harness/i2c_dev_nodes.h"
#include "bench/models/host_smbus_adapter.h"

namespace bench {
namespace {

constexpr unsigned long kAlways = I2C_FUNC_SMBUS_QUICK | I2C_FUNC_SMBUS_BYTE |
                                  I2C_FUNC_SMBUS_BYTE_DATA | I2C_FUNC_SMBUS_WORD_DATA;
constexpr unsigned long kBlock = I2C_FUNC_SMBUS_BLOCK_DATA;

unsigned long Functions(const HostSmbusAdapter& adapter) {
    return kAlways | (adapter.BlockTransfers() ? kBlock : 0);
}

// The adapter number of "/dev/i2c-N", or -1.
int NodeNumber(const char* path) {
    constexpr char kPrefix[] = "/dev/i2c-";
    if (std::strncmp(path, kPrefix, sizeof kPrefix - 1) != 0) return -1;
    const char* digits = path + sizeof kPrefix - 1;
    if (!*digits) return -1;
    int n = 0;
    for (const char* c = digits; *c; ++c) {
        if (*c < '0' || *c > '9' || n > 100000) return -1;
        n = n * 10 + (*c - '0');
    }
    return n;
}

int Errno(SmbusStatus status) {
    switch (status) {
        case SmbusStatus::Ok:
            return 0;
        case SmbusStatus::AddressNack:
        case SmbusStatus::CommandNack:
        case SmbusStatus::DataNack:
            return -ENXIO;
        case SmbusStatus::Timeout:
            return -ETIMEDOUT;
        case SmbusStatus::Busy:
            return -EBUSY;
        case SmbusStatus::UnsupportedProtocol:
            return -EPROTO;
    }
    return -EIO;
}

// The SMBus protocol of an i2c-dev request; false for a size this model does not speak.
bool ProtocolOf(const i2c_smbus_ioctl_data& r, SmbusProtocol& protocol) {
    const bool read = r.read_write == I2C_SMBUS_READ;
    switch (r.size) {
        case I2C_SMBUS_QUICK:
            protocol = SmbusProtocol::Quick;
            return true;
        case I2C_SMBUS_BYTE:
            protocol = read ? SmbusProtocol::ReceiveByte : SmbusProtocol::SendByte;
            return true;
        case I2C_SMBUS_BYTE_DATA:
            protocol = read ? SmbusProtocol::ReadByte : SmbusProtocol::WriteByte;
            return true;
        case I2C_SMBUS_WORD_DATA:
            protocol = read ? SmbusProtocol::ReadWord : SmbusProtocol::WriteWord;
            return true;
        case I2C_SMBUS_BLOCK_DATA:
            protocol = read ? SmbusProtocol::ReadBlock : SmbusProtocol::WriteBlock;
            return true;
        default:
            return false;
    }
}

// What the request writes into the SMBus request; false when it is malformed.
bool FillWrite(const i2c_smbus_ioctl_data& r, SmbusRequest& request) {
    const i2c_smbus_data* data = r.data;
    switch (request.protocol) {
        case SmbusProtocol::WriteByte:
            request.data[0] = data->byte;
            return true;
        case SmbusProtocol::WriteWord:
            request.data[0] = static_cast<uint8_t>(data->word & 0xFF);
            request.data[1] = static_cast<uint8_t>(data->word >> 8);
            return true;
        case SmbusProtocol::WriteBlock:
            if (data->block[0] == 0 || data->block[0] > I2C_SMBUS_BLOCK_MAX) return false;
            request.count = data->block[0];
            std::copy_n(data->block + 1, request.count, request.data.begin());
            return true;
        default:
            return true;
    }
}

void FillRead(SmbusProtocol protocol, const SmbusOutcome& out, i2c_smbus_data* data) {
    switch (protocol) {
        case SmbusProtocol::ReceiveByte:
        case SmbusProtocol::ReadByte:
            data->byte = out.data[0];
            return;
        case SmbusProtocol::ReadWord:
            data->word = static_cast<uint16_t>(out.data[0] | out.data[1] << 8);
            return;
        case SmbusProtocol::ReadBlock:
            data->block[0] = out.count;
            std::copy_n(out.data.begin(), out.count, data->block + 1);
            return;
        default:
            return;
    }
}

bool NeedsData(const i2c_smbus_ioctl_data& r) {
    return r.size != I2C_SMBUS_QUICK && !(r.size == I2C_SMBUS_BYTE && r.read_write == I2C_SMBUS_WRITE);
}

}  // namespace

I2cDevNodes::I2cDevNodes(Board& board)
    : board_(board), ops_{this, Open, Ioctl, Close} {}

int I2cDevNodes::Open(void* ctx, const char* path) {
    I2cDevNodes& self = Self(ctx);
    self.board_.Clock().AdvanceUs(kCallUs);
    const int number = NodeNumber(path);
    HostSmbusAdapter* adapter = number < 0 ? nullptr : self.board_.HostSmbus(number);
    if (!adapter) return -ENOENT;
    if (!adapter->NodeAccessible()) return -EACCES;
    const int fd = self.nextFd_++;
    self.open_[fd] = OpenNode{adapter, 0};
    return fd;
}

void I2cDevNodes::Close(void* ctx, int fd) {
    Self(ctx).open_.erase(fd);
}

int I2cDevNodes::Ioctl(void* ctx, int fd, unsigned long request, void* arg) {
    I2cDevNodes& self = Self(ctx);
    self.board_.Clock().AdvanceUs(kCallUs);
    auto it = self.open_.find(fd);
    if (it == self.open_.end()) return -EBADF;
    OpenNode& node = it->second;
    switch (request) {
        case I2C_FUNCS:
            *static_cast<unsigned long*>(arg) = Functions(*node.adapter);
            return 0;
        case I2C_SLAVE: {
            const auto address = reinterpret_cast<uintptr_t>(arg);
            if (address > 0x7F) return -EINVAL;
            node.address = static_cast<uint16_t>(address);
            return 0;
        }
        case I2C_SMBUS:
            return self.Transaction(node, arg);
        default:
            return -ENOTTY;
    }
}

int I2cDevNodes::Transaction(OpenNode& node, void* arg) {
    const auto& r = *static_cast<const i2c_smbus_ioctl_data*>(arg);
    SmbusRequest request;
    if (r.read_write != I2C_SMBUS_READ && r.read_write != I2C_SMBUS_WRITE) return -EINVAL;
    if (!ProtocolOf(r, request.protocol)) return -EOPNOTSUPP;
    if (NeedsData(r) && !r.data) return -EINVAL;
    if (!(Functions(*node.adapter) & kBlock) && r.size == I2C_SMBUS_BLOCK_DATA) return -EOPNOTSUPP;
    request.address = static_cast<uint8_t>(node.address << 1);
    if (request.protocol == SmbusProtocol::Quick && r.read_write == I2C_SMBUS_READ)
        request.address |= 1;
    request.command = r.command;
    if (!FillWrite(r, request)) return -EINVAL;
    const SmbusOutcome out = node.adapter->Perform(request);
    if (out.status != SmbusStatus::Ok) return Errno(out.status);
    if (r.read_write == I2C_SMBUS_READ) FillRead(request.protocol, out, r.data);
    return 0;
}

}  // namespace bench
