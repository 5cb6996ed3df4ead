#include "debugif/vux_ft_i2c.h"

#include <new>
#include <optional>

#include "ecaccess/chip_family.h"
#include "platform/platform.h"

namespace {

constexpr int32_t kWorkKHz = 100;

// The pause with SCL low between a command and the read of its answer.
constexpr uint32_t kAnswerPauseUs = 20;
constexpr uint32_t kSlowAnswerPauseUs = 200;

// A write command on I2C: the address byte and the command's five, eight clocks each.
constexpr uint32_t kClocksPerWrite = 48;

constexpr uint32_t kReg1437 = 0x1437;
constexpr uint8_t kBit1437 = 0x01;

// Reads of 0x1437 a change of its bit may take: each change is made from a value two reads agreed
// on and is read back the same way, so that one garbled transfer can neither write wrong bits
// back nor pass for the change.
constexpr int kReads1437 = 8;

bool Wants1437(uint16_t chipId) {
    ChipFamily family = FamilyOf(chipId);
    return family == ChipFamily::F4F8x || family == ChipFamily::F4F9x;
}

}  // namespace

CVuxOverFtI2c::~CVuxOverFtI2c() {
    CVuxOverFtI2c::Close();
}

int CVuxOverFtI2c::Enable() {
    return SetClock(kWorkKHz) != 0;
}

int CVuxOverFtI2c::SetClock(int32_t kHz) {
    return adapter_->SetClock(kHz);
}

// The answer is read after a repeated start: its acknowledge byte first, then the data, the last
// byte refused with a NACK as an I2C master ends a read.
void CVuxOverFtI2c::Queue(const uint8_t* bytes, int32_t len, int32_t respLen, int32_t slow) {
    int32_t ack = HasAckPhase(bytes[0]);
    int32_t rx = ack ? respLen + 1 : respLen;
    AddRecord(ack, respLen, rx);
    CMyFtI2c& bus = *adapter_;
    bus.AppendStart();
    bus.WriteByte(i2cAdr_);
    for (int32_t i = 0; i < len; ++i)
        bus.WriteByte(bytes[i]);
    if (rx > 0) {
        bus.AppendStart();
        bus.WriteByte(static_cast<uint8_t>(i2cAdr_ | 1));
        bus.AppendDelayUs(bus.CmdStream(), slow ? kSlowAnswerPauseUs : kAnswerPauseUs);
        for (int32_t i = 1; i < rx; ++i)
            bus.ReadByte(false);
        bus.ReadByte(true);
    }
    bus.AppendStop();
}

int CVuxOverFtI2c::Close() {
    const int cleared = Clear1437();
    const int closed = CloseLink();
    return cleared && closed;
}

void CVuxOverFtI2c::Begin() {
    EnterLock();
    adapter_->BeginBatch();
    ClearRecords();
}

// Transfer releases the adapter's lock, whatever its result.
int CVuxOverFtI2c::End(uint8_t* out, int32_t outLen) {
    int ok = adapter_->Transfer(ReceiveBuffer(), TotalRx());
    if (ok) ok = ParseReceived(out, outLen);
    LeaveLock();
    return ok;
}

void CVuxOverFtI2c::Delay(uint32_t us) {
    QueueDelay(us, kClocksPerWrite);
}

// Bit 0 of 0x1437 made `set` (or clear), the other bits kept: the value two reads in a row agree
// on decides what is written, and the change holds once two reads in a row show exactly that
// value; 0 when that never came within the reads allowed. `wrote` tells whether a write went
// out. Only the first failed read says why: the retries would repeat it.
int CVuxOverFtI2c::Change1437(bool set, bool& wrote) {
    const int wasQuiet = quiet;
    std::optional<uint8_t> wanted;
    std::optional<uint8_t> last;
    int result = 0;
    for (int i = 0; i < kReads1437 && !result; ++i) {
        uint8_t b = 0;
        if (!Read(kReg1437, &b, 1)) {
            last.reset();
            quiet = 1;
            continue;
        }
        const bool agreed = last == b;
        last = b;
        if (!agreed) continue;
        if (!wanted && ((b & kBit1437) != 0) == set) {
            result = 1;
        } else if (wanted && b == *wanted) {
            result = 1;
        } else {
            if (!wanted) wanted = static_cast<uint8_t>(set ? b | kBit1437 : b & ~kBit1437);
            Write(kReg1437, &*wanted, 1);
            wrote = true;
            last.reset();
        }
    }
    quiet = wasQuiet;
    return result;
}

int CVuxOverFtI2c::Set1437() {
    if (!Wants1437(chipId_)) return 1;
    bool wrote = false;
    const int ok = Change1437(true, wrote);
    // A write that went through unseen is undone at close too.
    if (ok || wrote) reg1437Set_ = 1;
    if (ok) return 1;
    plat::Printf("VUX-over-FT_I2C: bit 0 of 0x1437 could not be set\n");
    return 0;
}

// Before the link goes: the bit is the chip's, set for the link's sake only.
int CVuxOverFtI2c::Clear1437() {
    if (!reg1437Set_) return 1;
    reg1437Set_ = 0;
    bool wrote = false;
    if (Change1437(false, wrote)) return 1;
    plat::Printf("VUX-over-FT_I2C: bit 0 of 0x1437 could not be cleared\n");
    return 0;
}

CVuxOverFtI2c* OpenVuxFtI2c(uint8_t i2cAdr, const char* serial) {
    CVuxOverFtI2c* vux = new (std::nothrow) CVuxOverFtI2c(i2cAdr);
    if (!vux) return nullptr;
    if (vux->Attach(serial) && vux->ReadId() && vux->Set1437()) return vux;
    // The close's release honours a pending interrupt, which ends the program: the record goes
    // first.
    plat::HoldInterrupts();
    vux->Close();
    delete vux;
    plat::ReleaseInterrupts();
    return nullptr;
}
