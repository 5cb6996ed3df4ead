#include "bench/models/smbd_device.h"

#include <cstdarg>
#include <memory>

#include "bench/models/ebd_flash_controller.h"
#include "bench/models/ec_smbus.h"
#include "bench/models/mcu_core.h"

namespace bench {
namespace {

constexpr uint8_t kReleasedLine = 0xFF;
constexpr uint8_t kReadLengthBits = 0x1F;
constexpr uint8_t kAddressBits = 0xFE;  // bit 0 is the R/W bit, never compared

bool Is7B5x(uint16_t chipId) {
    return (chipId & 0xFFF0) == 0x7B50;
}

bool IsReadCommand(uint8_t command) {
    return (command & 0xE0) == SmbdDevice::kCmdRead;
}

// The bytes a read command asks for: 0x80 is 32.
unsigned ReadLength(uint8_t command) {
    const unsigned n = command & kReadLengthBits;
    return n ? n : SmbdDevice::kMaxBlock;
}

// 0x81 and 0x82 send their bytes bare (read byte, read word); every other read sends its count
// first (read block).
bool ReadsAsBlock(uint8_t command) {
    return ReadLength(command) > 2;
}

// The data bytes a write command takes after its command byte (a block's count included); 0 for
// a block whose count has not come yet.
unsigned WriteLength(uint8_t command, uint8_t blockCount) {
    if (command == SmbdDevice::kCmdSetAdr) return 2;
    if (command == SmbdDevice::kCmdWriteBlock) return 1u + blockCount;
    return command;  // 0x01 one byte, 0x02 two
}

}  // namespace

uint16_t SmbdDevice::AddressRegisterOf(uint16_t chipId) {
    return Is7B5x(chipId) ? kRegSmbdAdr7B5x : kRegSmbdAdr;
}

SmbdDevice::SmbdDevice(EcChip& chip) : chip_(chip), adrReg_(AddressRegisterOf(chip.ChipId())) {
    chip_.Poke(adrReg_, kPowerUpAddress);
    chip_.AttachRegisters(adrReg_, 1, this);
}

bool SmbdDevice::AttachTo(SmbusSegment& segment) {
    const uint8_t address = Address() & kAddressBits;
    if (!segment.Attach(address, this)) return false;
    segment_ = &segment;
    answersAt_ = address;
    return true;
}

void SmbdDevice::FollowAddressRegister() {
    Follow();
}

bool SmbdDevice::InReset() const {
    const McuCore* core = chip_.FindRegisters<McuCore>();
    return core && core->Resetting();
}

// ---- The wire -----------------------------------------------------------------------------------

bool SmbdDevice::Start(bool read) {
    if (!powered_ || InReset()) {
        ++counters_.refused;
        return false;
    }
    ++counters_.transactions;
    addressed_ = true;
    if (!read) {
        phase_ = Phase::Command;
        return true;
    }
    if (phase_ == Phase::ReadArmed) {
        phase_ = Phase::Reading;
        countSent_ = false;
        sent_ = 0;
        return true;
    }
    phase_ = Phase::Unarmed;  // a quick read ends here; a byte read finds nothing to send
    return true;
}

bool SmbdDevice::Write(uint8_t value) {
    switch (phase_) {
        case Phase::Command:
            command_ = value;
            taken_ = 0;
            blockCount_ = 0;
            if (value <= kCmdWriteBlock) {
                phase_ = Phase::Writing;
                return true;
            }
            if (IsReadCommand(value)) {
                phase_ = Phase::ReadArmed;
                return true;
            }
            return Refuse("command %02X is none of the register-access commands", value);
        case Phase::Writing:
            return TakeData(value);
        case Phase::ReadArmed:
            return Refuse("data byte %02X written after read command %02X", value, command_);
        default:
            return Refuse("byte %02X written where no write was under way", value);
    }
}

bool SmbdDevice::TakeData(uint8_t value) {
    if (command_ == kCmdWriteBlock && taken_ == 0) {
        if (value == 0 || value > kMaxBlock)
            return Refuse("write block with a count of %u (1 to 32)", value);
        blockCount_ = value;
        ++taken_;
        return true;
    }
    if (taken_ >= WriteLength(command_, blockCount_))
        return Refuse("command %02X takes %u data bytes: byte %u (%02X) refused", command_,
                      WriteLength(command_, blockCount_), taken_ + 1, value);
    ++taken_;
    if (command_ == kCmdSetAdr) {
        if (taken_ == 1) {
            setAdrHigh_ = value;
            return true;
        }
        pointer_ = static_cast<uint16_t>(setAdrHigh_ << 8 | value);
        ++counters_.setAdrs;
        return true;
    }
    chip_.Write(pointer_++, value);
    ++counters_.bytesWritten;
    return true;
}

uint8_t SmbdDevice::Read(bool last) {
    (void)last;
    if (phase_ == Phase::Unarmed) {
        Problem("a byte read with no read command before it: it reads FF");
        phase_ = Phase::Refusing;
    }
    if (phase_ != Phase::Reading) return kReleasedLine;
    const unsigned n = ReadLength(command_);
    if (ReadsAsBlock(command_) && !countSent_) {
        countSent_ = true;
        return static_cast<uint8_t>(n);
    }
    if (sent_ >= n) {
        Problem("byte %u read past the %u of command %02X: it reads FF", sent_ + 1, n, command_);
        ++sent_;
        return kReleasedLine;
    }
    ++sent_;
    ++counters_.bytesRead;
    return chip_.Read(pointer_++);
}

void SmbdDevice::Stop() {
    if (!addressed_) return;
    const unsigned wanted = WriteLength(command_, blockCount_);
    if (phase_ == Phase::Writing && command_ == kCmdSetAdr && taken_ < wanted) {
        Problem("SetAdr ended after %u of its 2 address bytes: the pointer stays at %04X", taken_,
                pointer_);
    } else if (phase_ == Phase::Writing && taken_ < wanted) {
        Problem("command %02X ended after %u of its data bytes", command_, taken_);
    } else if (phase_ == Phase::ReadArmed) {
        Problem("read command %02X with no read after it", command_);
    } else if (phase_ == Phase::Reading && sent_ < ReadLength(command_)) {
        Problem("read command %02X ended after %u of its %u bytes", command_, sent_,
                ReadLength(command_));
    }
    EndTransaction();
}

void SmbdDevice::EndTransaction() {
    phase_ = Phase::Idle;
    addressed_ = false;
    if (!followPending_) return;
    followPending_ = false;
    Follow();
}

bool SmbdDevice::Refuse(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    problems_.Add(fmt, ap);
    va_end(ap);
    ++counters_.refused;
    phase_ = Phase::Refusing;
    return false;
}

// ---- SMBDADR --------------------------------------------------------------------------------------

// On 4F70 from revision C0 the embedded flash's read window (0x0000-0x3FFF) lies over SMBDADR:
// while it is open a read there shows the flash, as everywhere in the window; a write always
// reaches the register.
uint8_t SmbdDevice::ReadRegister(uint16_t addr) {
    EbdFlashController* flash = chip_.FindRegisters<EbdFlashController>();
    if (flash && flash->Window().Covers(addr)) return flash->ReadRegister(addr);
    return chip_.Peek(addr);
}

void SmbdDevice::WriteRegister(uint16_t addr, uint8_t value) {
    chip_.Poke(addr, value);
    if (addressed_) {
        followPending_ = true;  // at the next start, once this transaction is over
        return;
    }
    Follow();
}

void SmbdDevice::Follow() {
    if (!segment_ || !answersAt_) return;
    const uint8_t address = Address() & kAddressBits;
    if (address == *answersAt_) return;
    if (!segment_->Move(*answersAt_, address)) {
        Problem("SMBDADR set to %02X, where another device answers: the device stays at %02X",
                Address(), *answersAt_);
        return;
    }
    answersAt_ = address;
}

void SmbdDevice::Problem(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    problems_.Add(fmt, ap);
    va_end(ap);
}

// ---- On a chip --------------------------------------------------------------------------------------

SmbdDevice& AddSmbdDevice(EcChip& chip) {
    if (SmbdDevice* present = SmbdDeviceOf(chip)) return *present;
    return chip.Keep(std::make_unique<SmbdDevice>(chip));
}

SmbdDevice* SmbdDeviceOf(const EcChip& chip) {
    return chip.FindRegisters<SmbdDevice>();
}

bool SmbdOnOwnBus2(uint16_t chipId) {
    const uint16_t family = chipId & 0xFFF0;
    return family == 0x4F80 || family == 0x4F90;
}

SmbdDevice* AddOwnSmbusDevice(EcChip& chip) {
    if (chip.IsPlainMemory()) return nullptr;
    SmbdDevice& device = AddSmbdDevice(chip);
    EcSmbus* smbus = EcSmbusOf(chip);
    if (smbus && SmbdOnOwnBus2(chip.ChipId()) && !device.AnswersAt())
        device.AttachTo(smbus->Segment(2));
    return &device;
}

}  // namespace bench
