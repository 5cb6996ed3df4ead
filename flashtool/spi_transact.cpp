// SPI transactions through the EC's SPI host registers, byte by byte.
#include "flashtool/spi_transact.h"

#include "ecaccess/register_helpers.h"
#include "flashtool/report_error.h"
#include "platform/platform.h"

namespace {

// The engine's control value; a transaction adds the chip select to it.
constexpr uint8_t kSpiCtrlBase = 0x08;
constexpr uint8_t kChipSelect = 0x10;
constexpr uint8_t kTransferBusy = 0x02;

// Sends one byte and waits until the host has clocked it out (and one in).
int TransferByte(const SpiHost& host, uint8_t byte) {
    return WriteReg(host.conn, host.regOut, byte) && WaitSpiHostIdle(host);
}

int SendAddress(const SpiHost& host, uint32_t addr) {
    return TransferByte(host, static_cast<uint8_t>(addr >> 16)) &&
           TransferByte(host, static_cast<uint8_t>(addr >> 8)) &&
           TransferByte(host, static_cast<uint8_t>(addr));
}

int SendZeros(const SpiHost& host, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (!TransferByte(host, 0)) return 0;
    }
    return 1;
}

int ReadData(const SpiHost& host, uint8_t* data, uint32_t len) {
    for (uint32_t i = 0; i < len; ++i) {
        if (!TransferByte(host, 0) || !ReadReg(host.conn, host.regIn, &data[i])) return 0;
    }
    return 1;
}

int WriteData(const SpiHost& host, const uint8_t* data, uint32_t len) {
    for (uint32_t i = 0; i < len; ++i) {
        if (!TransferByte(host, data[i])) return 0;
    }
    return 1;
}

// Everything between chip select and its release.
int RunSelected(const SpiHost& host, uint8_t opcode, int32_t addr, uint32_t dummy, uint8_t* data,
                uint32_t len, SpiDir dir) {
    if (!TransferByte(host, opcode)) return 0;
    if (addr != kSpiNoAddress && !SendAddress(host, static_cast<uint32_t>(addr))) return 0;
    if (!SendZeros(host, dummy)) return 0;
    if (dir == SpiDir::Read) return ReadData(host, data, len);
    if (dir == SpiDir::Write) return WriteData(host, data, len);
    return 1;
}

}  // namespace

SpiHost SpiHostOf(EcConnection* conn) {
    return {conn, conn->map.regSpiIn, conn->map.regSpiOut, conn->map.regSpiCtrl};
}

int WaitSpiHostIdle(const SpiHost& host) {
    uint32_t start = plat::Seconds();
    for (;;) {
        uint8_t ctrl = 0;
        if (!ReadReg(host.conn, host.regCtrl, &ctrl)) return 0;
        if (!(ctrl & kTransferBusy)) return 1;
        if (plat::Seconds() - start > kSpiHostIdleSeconds) break;
    }
    ReportError("WaitSpiHostIdle() time out !\n");
    return 0;
}

int SpiTransact(const SpiHost& host, uint8_t opcode, int32_t addr, uint32_t dummy, uint8_t* data,
                uint32_t len, SpiDir dir) {
    uint8_t kept = 0;
    if (!ReadReg(host.conn, host.regCtrl, &kept)) return 0;
    kept &= static_cast<uint8_t>(~kChipSelect);
    if (!WriteReg(host.conn, host.regCtrl, kSpiCtrlBase | kChipSelect)) return 0;
    int done = RunSelected(host, opcode, addr, dummy, data, len, dir);
    // The flash is released even after a failed transfer, so that it is not left mid-command.
    int released = WriteReg(host.conn, host.regCtrl, kept);
    return done && released;
}
