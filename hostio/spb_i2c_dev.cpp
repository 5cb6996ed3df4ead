#include "hostio/spb_i2c_dev.h"

#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "hostio/i2c_dev.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t kCmdSetAdr = 0x00;
constexpr uint8_t kCmdWriteBlock = 0x03;
constexpr uint8_t kCmdRead = 0x80;
constexpr int32_t kMaxRun = 32;

// What the transport needs of the adapter, in the order it is checked.
struct NeededFunction {
    unsigned long bit;
    const char* name;
};

constexpr NeededFunction kNeededFunctions[] = {
    {I2C_FUNC_SMBUS_WRITE_WORD_DATA, "write word data (I2C_FUNC_SMBUS_WRITE_WORD_DATA)"},
    {I2C_FUNC_SMBUS_READ_BYTE_DATA, "read byte data (I2C_FUNC_SMBUS_READ_BYTE_DATA)"},
    {I2C_FUNC_SMBUS_READ_WORD_DATA, "read word data (I2C_FUNC_SMBUS_READ_WORD_DATA)"},
    {I2C_FUNC_SMBUS_READ_BLOCK_DATA, "block read (I2C_FUNC_SMBUS_READ_BLOCK_DATA)"},
    {I2C_FUNC_SMBUS_WRITE_BLOCK_DATA, "block write (I2C_FUNC_SMBUS_WRITE_BLOCK_DATA)"},
};

// 8-bit addresses a host SMBus gives to the memory: the SPD EEPROMs (7-bit 0x50-0x57) and their
// page and write-protection commands (7-bit 0x30-0x37), which a stray write can make permanent.
struct AddressRange {
    uint8_t first, last;
};
constexpr AddressRange kMemoryAddresses[] = {{0x60, 0x6F}, {0xA0, 0xAF}};

struct I2cDevRecord {
    EcBus bus;
    const i2cdev::DeviceOps* dev;
    int fd;  // -1 when closed
    int busNo;
    uint8_t slaveAdr;  // 8-bit form
};

I2cDevRecord record{{}, nullptr, -1, 0, 0};

I2cDevRecord& Record(void* ctx) {
    return *static_cast<I2cDevRecord*>(ctx);
}

const char* ErrorText(int negativeErrno) {
    return std::strerror(-negativeErrno);
}

// One SMBus transaction; 0 or -errno.
int Smbus(const I2cDevRecord& io, uint8_t readWrite, uint8_t command, uint32_t size,
          i2c_smbus_data* data) {
    i2c_smbus_ioctl_data request{};
    request.read_write = readWrite;
    request.command = command;
    request.size = size;
    request.data = data;
    return io.dev->ioctl(io.dev->ctx, io.fd, I2C_SMBUS, &request);
}

bool SetAdr(const I2cDevRecord& io, uint32_t addr) {
    i2c_smbus_data data{};
    // A word goes out low byte first: the address's high byte must come first on the wire.
    data.word = static_cast<uint16_t>((addr >> 8 & 0xFF) | (addr & 0xFF) << 8);
    const int result = Smbus(io, I2C_SMBUS_WRITE, kCmdSetAdr, I2C_SMBUS_WORD_DATA, &data);
    if (result == 0) return true;
    plat::Printf("SMBus write word to 0x%02X failed: %s\n", io.slaveAdr, ErrorText(result));
    plat::Printf("SetAdr() failed\n");
    return false;
}

// One run of 1 to 32 bytes into `out`; false after the line that says why.
bool ReadRun(const I2cDevRecord& io, int32_t m, uint8_t* out) {
    const uint8_t command = static_cast<uint8_t>(kCmdRead | (m & 0x1F));
    i2c_smbus_data data{};
    const uint32_t size = m == 1   ? I2C_SMBUS_BYTE_DATA
                          : m == 2 ? I2C_SMBUS_WORD_DATA
                                   : I2C_SMBUS_BLOCK_DATA;
    const int result = Smbus(io, I2C_SMBUS_READ, command, size, &data);
    if (result != 0) {
        plat::Printf("SMBus read of command 0x%02X at 0x%02X failed: %s\n", command, io.slaveAdr,
                     ErrorText(result));
        return false;
    }
    if (m == 1) {
        out[0] = data.byte;
        return true;
    }
    if (m == 2) {
        out[0] = static_cast<uint8_t>(data.word & 0xFF);
        out[1] = static_cast<uint8_t>(data.word >> 8);
        return true;
    }
    // The count is the device's: one that is not the run's means the bytes are not the ones asked.
    if (data.block[0] != m) {
        plat::Printf("SMBus block read of command 0x%02X gave %d byte(s), not %d\n", command,
                     data.block[0], m);
        return false;
    }
    std::copy_n(data.block + 1, m, out);
    return true;
}

int ReadI2cDev(void* ctx, uint32_t addr, uint8_t* buf, int32_t len) {
    const I2cDevRecord& io = Record(ctx);
    if (!SetAdr(io, addr)) return 0;
    for (int32_t done = 0; done < len;) {
        const int32_t m = std::min(len - done, kMaxRun);
        if (!ReadRun(io, m, buf + done)) {
            plat::Printf("Failed to ReadRegs(0x%04X) for %d byte(s)\n", addr, len);
            return 0;
        }
        done += m;
    }
    return 1;
}

int WriteI2cDev(void* ctx, uint32_t addr, const uint8_t* buf, int32_t len) {
    const I2cDevRecord& io = Record(ctx);
    if (!SetAdr(io, addr)) return 0;
    for (int32_t done = 0; done < len;) {
        const int32_t m = std::min(len - done, kMaxRun);
        i2c_smbus_data data{};
        data.block[0] = static_cast<uint8_t>(m);
        std::copy_n(buf + done, m, data.block + 1);
        const int result =
            Smbus(io, I2C_SMBUS_WRITE, kCmdWriteBlock, I2C_SMBUS_BLOCK_DATA, &data);
        if (result != 0) {
            plat::Printf("SMBus block write to 0x%02X failed: %s\n", io.slaveAdr,
                         ErrorText(result));
            plat::Printf("Failed to WriteRegs(0x%04X) for %d byte(s)\n", addr, len);
            return 0;
        }
        done += m;
    }
    return 1;
}

int CloseI2cDev(void* ctx) {
    I2cDevRecord& io = Record(ctx);
    if (io.fd >= 0) io.dev->close(io.dev->ctx, io.fd);
    io.fd = -1;
    io.bus.connType = 0;
    return 1;
}

bool IsMemoryAddress(uint8_t adr) {
    return std::any_of(std::begin(kMemoryAddresses), std::end(kMemoryAddresses),
                       [adr](const AddressRange& r) { return adr >= r.first && adr <= r.last; });
}

// Why the adapter's device could not be opened, with what usually cures it.
void ReportOpenFailure(const char* path, int result) {
    if (result == -EACCES || result == -EPERM) {
        plat::Printf("%s: permission denied; add the user to the i2c group or run as root\n",
                     path);
        return;
    }
    if (result == -ENOENT || result == -ENODEV || result == -ENXIO) {
        plat::Printf("%s: no such adapter; load the i2c-dev module (modprobe i2c-dev) and check "
                     "the bus number (i2cdetect -l lists them)\n",
                     path);
        return;
    }
    plat::Printf("%s: %s\n", path, ErrorText(result));
}

bool CheckFunctions(const I2cDevRecord& io, const char* path) {
    unsigned long funcs = 0;
    const int result = io.dev->ioctl(io.dev->ctx, io.fd, I2C_FUNCS, &funcs);
    if (result != 0) {
        plat::Printf("%s: I2C_FUNCS failed: %s\n", path, ErrorText(result));
        return false;
    }
    for (const NeededFunction& f : kNeededFunctions) {
        if (funcs & f.bit) continue;
        plat::Printf("%s: the adapter cannot do SMBus %s, which the EC's SMBus device needs\n",
                     path, f.name);
        return false;
    }
    return true;
}

bool SelectDevice(const I2cDevRecord& io, const char* path) {
    const unsigned long address = io.slaveAdr >> 1;
    const int result =
        io.dev->ioctl(io.dev->ctx, io.fd, I2C_SLAVE, reinterpret_cast<void*>(address));
    if (result == 0) return true;
    if (result == -EBUSY) {
        plat::Printf("%s: address 0x%02X is in use by a kernel driver\n", path, io.slaveAdr);
        return false;
    }
    plat::Printf("%s: I2C_SLAVE 0x%02X failed: %s\n", path, io.slaveAdr, ErrorText(result));
    return false;
}

}  // namespace

EcBus* BuildSpbI2cDev(const ConnConfig& config) {
    record = I2cDevRecord{{}, &i2cdev::Devices(), -1, config.busNo, config.slaveAdr};
    if (IsMemoryAddress(record.slaveAdr)) {
        plat::Printf("Address 0x%02X is refused: a host SMBus keeps the memory's SPD EEPROMs at "
                     "A0-AF and their page and protection commands at 60-6F\n",
                     record.slaveAdr);
        return nullptr;
    }
    char path[32];
    std::snprintf(path, sizeof path, "/dev/i2c-%d", record.busNo);
    const int fd = record.dev->open(record.dev->ctx, path);
    if (fd < 0) {
        ReportOpenFailure(path, fd);
        return nullptr;
    }
    record.fd = fd;
    if (!CheckFunctions(record, path) || !SelectDevice(record, path)) {
        CloseI2cDev(&record);
        return nullptr;
    }
    record.bus = EcBus{&record, CloseI2cDev, ReadI2cDev, WriteI2cDev, _CONN_SPB};
    return &record.bus;
}

void ResetSpbI2cDev() {
    record = I2cDevRecord{{}, nullptr, -1, 0, 0};
}
