/*
 * Models the EC's port interface on a virtual clock, so nothing happens between accesses until
 * somebody looks. In8 and Out8 first run Catch, which hands bytes whose take time has passed to
 * TakeInput; from there a byte goes to the keyboard handler, the data handler or the command
 * handlers, which drive the eflash and queue replies with a ready time. takeUs_ must be set before
 * TakeInput runs, because Reply, Record and the watchdog reset date their work from it. The
 * inspectors use Settle instead, which takes what is still waiting without regard to the clock.
 * The configuration ports bypass these buffers and act at once.
 */
#include "bench/models/second_vendor_ec.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "bench/models/text_line.h"

namespace bench {
namespace {

// Covers the whole range of a 16-bit address, so indexing memory_ with a uint16_t needs no bounds
// check.
constexpr size_t kMemorySize = 0x10000;

// Chip-ID bytes: the older part answers 0x3A at 0x2000 and always has 128 KiB; the newer one
// gives its size in the high nibble of 0x2002.
constexpr uint8_t kOlderChipId = 0x3A;
constexpr uint8_t kNewerChipId = 0x5A;
constexpr uint8_t kSize192 = 0x41;
constexpr uint8_t kSize256 = 0x81;

}  // namespace

SecondVendorEc::ChipId SecondVendorEc::ChipIdFor(uint32_t eflashSize) {
    // A size other than 192 or 256 KiB, 128 KiB included, gets the older ID with a zero size byte.
    if (eflashSize == EflashModel::k192K) return {kNewerChipId, kSize192};
    if (eflashSize == EflashModel::k256K) return {kNewerChipId, kSize256};
    return {kOlderChipId, 0x00};
}

// The eflash is held by reference here and has to outlive the EC, whose destructor may still send
// it bytes.
SecondVendorEc::SecondVendorEc(plat::VirtualClock& clock, EflashModel& eflash)
    : clock_(clock), eflash_(eflash), memory_(kMemorySize, 0x00) {
    pairs_[0].dataPort = kDataPort62;
    pairs_[0].commandPort = kCommandPort66;
    pairs_[1].dataPort = kDataPort68;
    pairs_[1].commandPort = kCommandPort6C;
    kbc_.dataPort = kKbcDataPort;
    kbc_.commandPort = kKbcCommandPort;
    const ChipId id = ChipIdFor(eflash.Size());
    memory_[kChipIdAddress] = id.id;
    memory_[kChipSizeAddress] = id.size;
}

SecondVendorEc::SecondVendorEc(plat::VirtualClock& clock, std::unique_ptr<EflashModel> eflash)
    : SecondVendorEc(clock, *eflash) {
    // The delegated constructor has already bound eflash_ to the object; moving the unique_ptr
    // does not move the object, so the reference stays valid. The pointer passed in must not be
    // null, as it is dereferenced first.
    ownedEflash_ = std::move(eflash);
}

SecondVendorEc::~SecondVendorEc() {
    // A program may end right after its last write, so bytes still in the input buffers are
    // carried out before the EC goes. An owned eflash is still alive at this point, since members
    // are destroyed after the destructor body.
    Settle();
}

void SecondVendorEc::AttachTo(PortBus& bus, bool pair6266, bool pair686C) {
    for (const Channel& ch : pairs_) {
        const bool wanted = ch.dataPort == kDataPort62 ? pair6266 : pair686C;
        if (!wanted) continue;
        bus.Attach(ch.dataPort, 1, this);
        bus.Attach(ch.commandPort, 1, this);
    }
    bus.Attach(kKbcDataPort, 1, this);
    bus.Attach(kKbcCommandPort, 1, this);
    // Two ports from 0x4E, so this claims the data port 0x4F as well. Like the keyboard ports,
    // they are claimed whichever pairs are wired.
    bus.Attach(kConfigIndexPort, 2, this);
}

// ---- Port accesses --------------------------------------------------------------------------

SecondVendorEc::Channel* SecondVendorEc::ChannelFor(uint16_t port) {
    for (Channel* ch : {&pairs_[0], &pairs_[1], &kbc_}) {
        if (port == ch->dataPort || port == ch->commandPort) return ch;
    }
    return nullptr;
}

uint8_t SecondVendorEc::In8(uint16_t port) {
    // Must come before the port is looked at, or status would show a state from the previous
    // access. With the default timing, a command written at 100 us shows IBF at 107, is taken at
    // 108, and its reply sets OBF at 116.
    Catch();
    // Answered before the reset test below, so configuration accesses do not depend on the
    // firmware running.
    if (port == kConfigIndexPort || port == kConfigDataPort) return ConfigRead(port);
    Channel* ch = ChannelFor(port);
    // Nothing answers while the EC restarts.
    if (!ch || Resetting()) return 0xFF;
    if (port == ch->commandPort) return Status(*ch);
    return ReadData(*ch);
}

void SecondVendorEc::Out8(uint16_t port, uint8_t value) {
    Catch();
    if (port == kConfigIndexPort || port == kConfigDataPort) {
        ConfigWrite(port, value);
        return;
    }
    Channel* ch = ChannelFor(port);
    if (!ch) return;
    if (Resetting()) {
        Error("0x%02X written to port 0x%02X while the EC was resetting: lost", value, port);
        return;
    }
    Latch(*ch, port, value);
}

// The host's byte into the input buffer, where it waits until the firmware takes it.
void SecondVendorEc::Latch(Channel& ch, uint16_t port, uint8_t value) {
    // Reports one problem at most, the stall taking precedence over a full buffer. In both cases
    // the new byte is still latched below: after a stall it is taken once the erase is over, and
    // in a full buffer it replaces the older byte.
    if (Stalled()) {
        Error("0x%02X written to port 0x%02X while the firmware was stalled by an erase", value,
              port);
    } else if (ch.inputFull) {
        Error("0x%02X written to port 0x%02X while the input buffer still held 0x%02X", value, port,
              ch.input);
    }
    ch.input = value;
    ch.inputFull = true;
    ch.inputIsCommand = port == ch.commandPort;
    ch.lastWriteCommand = ch.inputIsCommand;
    // An overwriting byte restarts the wait, since this replaces the take time of the byte it
    // displaced.
    ch.takeAtUs = clock_.NowUs() + timing_.takeUs;
}

bool SecondVendorEc::Resetting() const {
    // A reset command whose time has come is taken first.
    const_cast<SecondVendorEc*>(this)->Catch();
    // The end is exclusive: at exactly busyUntilUs_ the EC answers again.
    return clock_.NowUs() < busyUntilUs_;
}

bool SecondVendorEc::Stalled() const {
    return stallsDuringErase_ && eflash_.EraseEndsUs() > clock_.NowUs();
}

uint64_t SecondVendorEc::TakeNotBeforeUs() const {
    // Both limits are absolute times and the later one wins. One that lies in the past has no
    // effect, because the callers take the maximum with the byte's own take time.
    const uint64_t stall = stallsDuringErase_ ? eflash_.EraseEndsUs() : 0;
    return std::max(busyUntilUs_, stall);
}

uint8_t SecondVendorEc::Status(Channel& ch) {
    uint8_t status = 0;
    // Bytes leave in queue order, so the front one alone decides OBF, even if a later one is
    // already due.
    if (!ch.output.empty() && ch.output.front().readyUs <= clock_.NowUs()) status |= kStatusObf;
    if (ch.inputFull) status |= kStatusIbf;
    if (ch.lastWriteCommand) status |= kStatusCmd;
    return status;
}

// Reading with OBF clear gives the last byte again, as the data register holds it.
uint8_t SecondVendorEc::ReadData(Channel& ch) {
    if (ch.output.empty() || ch.output.front().readyUs > clock_.NowUs()) return ch.lastOut;
    ch.lastOut = ch.output.front().value;
    ch.output.pop_front();
    // Stale bytes were all there beforehand, so reading one does not push back the byte behind it.
    if (ch.staleLeft > 0) {
        --ch.staleLeft;
        return ch.lastOut;
    }
    // The firmware loads its next reply byte once the host has taken this one.
    if (!ch.output.empty()) {
        // Replies queued by one command share a ready time, and this spaces them out. Two bytes
        // ready at 116 with the first read at 120 make the second ready at 128, not at once.
        uint64_t& next = ch.output.front().readyUs;
        next = std::max(next, clock_.NowUs() + timing_.replyUs);
    }
    return ch.lastOut;
}

// The firmware takes every byte whose time has come; the byte's own take time is used, so the
// order of port accesses does not bend the timing.
void SecondVendorEc::Catch() {
    // A hung firmware leaves the byte in place, so the host sees IBF stay set.
    if (hung_) return;
    for (Channel* ch : {&pairs_[0], &pairs_[1], &kbc_}) {
        if (!ch->inputFull) continue;
        // The limit is worked out again for each channel, so a watchdog reset taken from one holds
        // back a byte waiting in the next. A byte due at 108 during a stalling erase that ends at
        // 500 is taken at 500; if the host first looks at 900, its reply has been ready since 508.
        const uint64_t at = std::max(ch->takeAtUs, TakeNotBeforeUs());
        if (at > clock_.NowUs()) continue;
        takeUs_ = at;
        TakeInput(*ch);
    }
}

// The firmware's view once the host has stopped: every byte still waiting is taken in the order
// it was written, whatever the clock says.
void SecondVendorEc::Settle() const {
    auto* self = const_cast<SecondVendorEc*>(this);
    if (hung_) return;
    // Ends because TakeInput empties the buffer it is given and nothing it calls fills one. An
    // inspector called in the middle of a run therefore changes what the host sees next: IBF
    // clears before its time.
    for (;;) {
        Channel* first = nullptr;
        for (Channel* ch : {&self->pairs_[0], &self->pairs_[1], &self->kbc_}) {
            // The strict comparison leaves ties to the channel listed first.
            if (ch->inputFull && (!first || ch->takeAtUs < first->takeAtUs)) first = ch;
        }
        if (!first) return;
        self->takeUs_ = std::max(first->takeAtUs, TakeNotBeforeUs());
        self->TakeInput(*first);
    }
}

void SecondVendorEc::TakeInput(Channel& ch) {
    ch.inputFull = false;
    if (&ch == &kbc_) {
        KbcByte(ch);
        return;
    }
    if (!ch.inputIsCommand) {
        DataByte(ch, ch.input);
        return;
    }
    ++commandsTaken_;
    // Replies queue behind unread stale bytes, so a host that did not drain the buffer would take
    // a stale byte for its answer. Reported once per EC, to keep one omission from flooding the
    // list.
    if (ch.staleLeft > 0 && !staleReported_) {
        Error("command 0x%02X taken with stale output bytes still unread at port 0x%02X", ch.input,
              ch.dataPort);
        staleReported_ = true;
    }
    Command(ch, ch.input);
}

void SecondVendorEc::KbcByte(Channel& ch) {
    // Other keyboard controller bytes are dropped without an error.
    if (!ch.inputIsCommand || ch.input != kKbcEnableKeyboard) return;
    Record(kKbcCommandPort, kKbcEnableKeyboard);
    keyboardEnabled_ = true;
}

void SecondVendorEc::DataByte(Channel& ch, uint8_t value) {
    // The armed flag is shared by both pairs, and a data byte other than 0xF9 is reported but
    // leaves it armed.
    if (shutdownArmed_ && value == kShutdownConfirm) {
        Record(ch.dataPort, value);
        shutdownArmed_ = false;
        shutDown_ = true;
        return;
    }
    Error("data byte 0x%02X at port 0x%02X with no command waiting for it", value, ch.dataPort);
}

void SecondVendorEc::Reply(Channel& ch, uint8_t value) {
    // Dated from when the command was taken, not from when the host next looked.
    ch.output.push_back({value, takeUs_ + timing_.replyUs});
}

void SecondVendorEc::Record(uint16_t port, uint8_t value) {
    // Stores the mode as it is now, so callers record a command before acting on it: an entry for
    // 0xDC shows normal mode, one for a successful leave shows eflash mode.
    log_.push_back({port, value, inEflashMode_, takeUs_});
}

// ---- Commands -------------------------------------------------------------------------------

void SecondVendorEc::Command(Channel& ch, uint8_t value) {
    // Has to be tested first, because a frame's parameter may equal a command: 0x03 followed by
    // 0xFC shifts 0xFC to the flash and does not leave eflash mode.
    if (frame_ != Frame::None) {
        FrameParameter(value);
        return;
    }
    if (inEflashMode_) {
        EflashCommand(ch, value);
        return;
    }
    NormalCommand(ch, value);
}

void SecondVendorEc::NormalCommand(Channel& ch, uint8_t value) {
    if (EndOfRunCommand(ch, value)) return;
    if (value != kCmdEnterEflash) {
        Error("command 0x%02X is not known outside eflash mode", value);
        return;
    }
    Record(ch.commandPort, value);
    for (uint8_t b : enterReply_)
        Reply(ch, b);
    // The reply goes out either way; without the acknowledge in it the EC stays in normal mode,
    // which lets a test refuse entry.
    if (std::find(enterReply_.begin(), enterReply_.end(), ack_) == enterReply_.end()) return;
    inEflashMode_ = true;
    flashSelected_ = false;
}

void SecondVendorEc::EflashCommand(Channel& ch, uint8_t value) {
    switch (value) {
        case kFrameSelect:
            eflash_.Select();
            flashSelected_ = true;
            // A select opens a new transaction, so one opcode is allowed again.
            opcodeSent_ = false;
            return;
        case kFrameOpcode:
            frame_ = Frame::Opcode;
            return;
        case kFrameWrite:
            frame_ = Frame::Write;
            return;
        case kFrameRead:
            FrameRead(ch);
            return;
        case kFrameDeselect:
            eflash_.Deselect();
            flashSelected_ = false;
            return;
        default:
            if (EndOfRunCommand(ch, value)) return;
            Error("command 0x%02X is not known in eflash mode", value);
    }
}

void SecondVendorEc::FrameRead(Channel& ch) {
    if (!flashSelected_) {
        Error("read frame with the flash not selected");
        // Still answers, so a host waiting for OBF gets a byte instead of running into its
        // timeout.
        Reply(ch, 0xFF);
        return;
    }
    Reply(ch, eflash_.ReadByte());
}

// The byte after 0x02 or 0x03: the firmware shifts it to the flash, but only in the place the
// frame names (one opcode first in a transaction, then address and data bytes).
void SecondVendorEc::FrameParameter(uint8_t value) {
    const Frame frame = frame_;
    // Cleared before the checks, so a misplaced parameter uses up its frame and the next byte is
    // read as a command again. The sequence 01, 02 03, 03 00, 03 10, 03 00 shifts 03 00 10 00 to
    // the flash.
    frame_ = Frame::None;
    if (!flashSelected_) {
        Error("byte 0x%02X framed with the flash not selected", value);
        return;
    }
    if (frame == Frame::Opcode) {
        if (opcodeSent_) {
            Error("second opcode 0x%02X in one flash transaction", value);
            return;
        }
        opcodeSent_ = true;
        eflash_.WriteByte(value);
        return;
    }
    if (!opcodeSent_) {
        Error("byte 0x%02X written before the transaction's opcode", value);
        return;
    }
    eflash_.WriteByte(value);
}

// The leave, watchdog reset and watchdog shutdown commands belong to eflash mode; in normal mode
// the firmware has other uses for those bytes, or none.
bool SecondVendorEc::KnownInThisMode(uint8_t value) {
    if (inEflashMode_) return true;
    Error("eflash-mode command 0x%02X sent while the EC is in normal mode", value);
    return false;
}

// The end-of-run commands; false for anything else.
bool SecondVendorEc::EndOfRunCommand(Channel& ch, uint8_t value) {
    switch (value) {
        case kCmdLeaveEflash:
        case kCmdLeaveEflashCustomer:
            // Recorded before the mode check, so the log also holds commands that were refused in
            // normal mode.
            Record(ch.commandPort, value);
            if (KnownInThisMode(value)) LeaveEflash();
            return true;
        case kCmdWatchdogReset:
            Record(ch.commandPort, value);
            if (KnownInThisMode(value)) WatchdogReset();
            return true;
        case kCmdWatchdogShutdown:
            Record(ch.commandPort, value);
            KnownInThisMode(value);
            return true;
        case kCmdShutdown:
            Record(ch.commandPort, value);
            // Accepted in either mode, but only arms: DataByte finishes the shutdown when 0xF9
            // arrives.
            shutdownArmed_ = true;
            return true;
        default:
            return false;
    }
}

void SecondVendorEc::LeaveEflash() {
    if (!inEflashMode_) return;
    ++leaveCount_;
    inEflashMode_ = false;
    // Closes a transaction the host left open, so the flash does not stay selected in normal mode.
    if (flashSelected_) eflash_.Deselect();
    flashSelected_ = false;
}

void SecondVendorEc::WatchdogReset() {
    // Does not go through LeaveEflash, so a reset is not counted as a leave.
    inEflashMode_ = false;
    flashSelected_ = false;
    frame_ = Frame::None;
    shutdownArmed_ = false;
    eflash_.Reset();
    for (Channel& ch : pairs_)
        ch.output.clear();
    // Counted from the take time: taken at 1,000 us with the default 300,000, the ports are down
    // until 301,000.
    busyUntilUs_ = takeUs_ + timing_.resetUs;
}

// ---- Configuration ports --------------------------------------------------------------------

void SecondVendorEc::ConfigWrite(uint16_t port, uint8_t value) {
    if (port == kConfigIndexPort) {
        configIndex_ = value;
        return;
    }
    // Registers are reached in two steps: select an internal register through 0x2E, then access it
    // through 0x2F. To read 0x2000, write 0x11 then 0x20, 0x10 then 0x00, select 0x12, and read
    // 0x4F with index 0x2F.
    if (configIndex_ == kConfigSelect) {
        internalIndex_ = value;
        return;
    }
    if (configIndex_ != kConfigValue) return;
    switch (internalIndex_) {
        case kInternalAddressHigh:
            // Replaces one half and keeps the other, so the two address halves can be written in
            // either order.
            memoryAddress_ = static_cast<uint16_t>((memoryAddress_ & 0x00FF) | value << 8);
            return;
        case kInternalAddressLow:
            memoryAddress_ = static_cast<uint16_t>((memoryAddress_ & 0xFF00) | value);
            return;
        case kInternalMemoryData:
            memory_[memoryAddress_] = value;
            return;
        default:
            return;
    }
}

uint8_t SecondVendorEc::ConfigRead(uint16_t port) {
    if (port == kConfigIndexPort) return configIndex_;
    if (configIndex_ == kConfigSelect) return internalIndex_;
    if (configIndex_ != kConfigValue) return 0xFF;
    switch (internalIndex_) {
        case kInternalAddressHigh:
            return static_cast<uint8_t>(memoryAddress_ >> 8);
        case kInternalAddressLow:
            return static_cast<uint8_t>(memoryAddress_);
        case kInternalMemoryData:
            ++memoryReads_;
            // The address does not advance by itself; the next byte needs a new address.
            return memory_[memoryAddress_];
        default:
            return 0xFF;
    }
}

// ---- Fixture settings and the record --------------------------------------------------------

void SecondVendorEc::QueueStaleOutput(uint16_t dataPort, const std::vector<uint8_t>& bytes) {
    Channel* ch = ChannelFor(dataPort);
    if (!ch || ch == &kbc_) return;
    for (uint8_t b : bytes)
        ch->output.push_back({b, 0});
    // ReadData treats the next staleLeft bytes as stale by count, so queue these before any
    // command has replies waiting. The zero ready time above makes them readable at once.
    ch->staleLeft += bytes.size();
}

void SecondVendorEc::SetMemory(uint16_t address, uint8_t value) {
    memory_[address] = value;
}

uint8_t SecondVendorEc::Memory(uint16_t address) const {
    return memory_[address];
}

int SecondVendorEc::Sent(uint8_t value) const {
    Settle();
    // Flash parameters are not recorded, so a data byte that happens to equal a command does not
    // count.
    return static_cast<int>(std::count_if(log_.begin(), log_.end(),
                                          [value](const Event& e) { return e.value == value; }));
}

std::vector<uint8_t> SecondVendorEc::LogBytes() const {
    Settle();
    std::vector<uint8_t> bytes;
    for (const Event& e : log_)
        bytes.push_back(e.value);
    return bytes;
}

std::vector<std::string> SecondVendorEc::Problems() const {
    Settle();
    std::vector<std::string> all = errors_;
    for (const std::string& e : eflash_.Errors())
        all.push_back("eflash: " + e);
    // Relies on the Settle above: a leave command written last has been taken by now.
    if (inEflashMode_) all.push_back("the EC was left in eflash mode");
    return all;
}

void SecondVendorEc::Error(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    errors_.push_back(FormatLineV(fmt, ap));
    va_end(ap);
}

}  // namespace bench
