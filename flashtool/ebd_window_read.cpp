#include "flashtool/ebd_window_read.h"

#include <algorithm>

#include "ecaccess/register_helpers.h"
#include "flashtool/ebd_engine.h"

namespace {

// 4F70 family: the bank goes into 0xFEA0 with bit 7 set and shows at EC address 0; bit 4 of
// 0xFEA6 must be clear while the window is used.
constexpr uint16_t kRegBank4F70 = 0xFEA0;
constexpr uint8_t kBankEnable4F70 = 0x80;
constexpr uint16_t kRegWindowCtrl4F70 = 0xFEA6;
constexpr uint8_t kWindowBlock4F70 = 0x10;
constexpr uint32_t kWindowBase4F70 = 0x0000;

// Newer families: 0x100A switches the window on, 0x100B takes the bank, shown at EC 0x8000.
constexpr uint16_t kRegWindowOn = 0x100A;
constexpr uint8_t kWindowOn = 0x80;
constexpr uint8_t kWindowOff = 0x00;
constexpr uint16_t kRegBank = 0x100B;
constexpr uint32_t kWindowBase = 0x8000;

struct BankWindow {
    uint16_t bankReg;
    uint8_t bankBits;  // added to the bank number
    uint32_t base;     // EC address of the bank's first byte
};

constexpr BankWindow kWindow4F70{kRegBank4F70, kBankEnable4F70, kWindowBase4F70};
constexpr BankWindow kWindowXbus{kRegBank, 0x00, kWindowBase};

// Every bank the range touches, its piece with one block read.
int ReadBanks(EcConnection* conn, const BankWindow& window, uint32_t addr, uint8_t* buf,
              uint32_t len) {
    while (len > 0) {
        uint32_t bank = addr / kEbdBankSize;
        uint32_t offset = addr % kEbdBankSize;
        uint32_t piece = std::min(kEbdBankSize - offset, len);
        uint8_t bankByte = static_cast<uint8_t>((bank + window.bankBits) & 0xFF);
        if (!WriteReg(conn, window.bankReg, bankByte)) return 0;
        if (!ReadRegs(conn, window.base + offset, buf, static_cast<int32_t>(piece))) return 0;
        addr += piece;
        buf += piece;
        len -= piece;
    }
    return 1;
}

int Read4F70(EcConnection* conn, uint32_t addr, uint8_t* buf, uint32_t len) {
    uint8_t windowCtrl = 0;
    if (!ReadReg(conn, kRegWindowCtrl4F70, &windowCtrl)) return 0;
    bool blocked = (windowCtrl & kWindowBlock4F70) != 0;
    if (blocked &&
        !WriteReg(conn, kRegWindowCtrl4F70, static_cast<uint8_t>(windowCtrl & ~kWindowBlock4F70))) {
        return 0;
    }
    int read = ReadBanks(conn, kWindow4F70, addr, buf, len);
    int restored = !blocked || WriteReg(conn, kRegWindowCtrl4F70, windowCtrl);
    return read && restored;
}

int ReadXbus(EcConnection* conn, uint32_t addr, uint8_t* buf, uint32_t len) {
    if (!WriteReg(conn, kRegWindowOn, kWindowOn)) return 0;
    int read = ReadBanks(conn, kWindowXbus, addr, buf, len);
    int off = WriteReg(conn, kRegWindowOn, kWindowOff);
    return read && off;
}

}  // namespace

bool UsesWindowRead(FlashEngine* engine) {
    const EbdFamily& family = *EbdState(engine).family;
    return family.readPath != EbdReadPath::Command && engine->conn->chipRev >= family.windowFromRev;
}

int EbdWindowRead(FlashEngine* engine, uint32_t addr, uint8_t* buf, uint32_t len) {
    if (EbdState(engine).family->readPath == EbdReadPath::BankWindow) {
        return Read4F70(engine->conn, addr, buf, len);
    }
    return ReadXbus(engine->conn, addr, buf, len);
}
