#include "bench/models/ftdi_chip.h"

#include <algorithm>
#include <cstdarg>
#include <optional>

namespace bench {
namespace {

struct TypeRow {
    FtdiType type;
    const char* name;
    const char* description;
    size_t channels;
    size_t mpsseChannels;  // the first ones
    size_t txBuffer;       // each channel's, host to chip
    size_t rxBuffer;       // each channel's, chip to host
};

constexpr TypeRow kTypes[] = {
    {FtdiType::Ft2232C, "FT2232C/D", "Dual RS232", 2, 1, 384, 128},
    {FtdiType::Ft2232H, "FT2232H", "Dual RS232-HS", 2, 2, 4096, 4096},
    {FtdiType::Ft4232H, "FT4232H", "Quad RS232-HS", 4, 2, 2048, 2048},
};

FtdiChipSetup WithSerial(FtdiChipSetup setup) {
    if (setup.serial.empty()) setup.serial = "FTVUX001";
    return setup;
}

const TypeRow& RowOf(FtdiType type) {
    for (const auto& r : kTypes) {
        if (r.type == type) return r;
    }
    return kTypes[1];
}

}  // namespace

// ---- FtdiChip ---------------------------------------------------------------------------------

FtdiChip::FtdiChip(plat::VirtualClock& clock, FtdiChipSetup setup, FaultPlan* faults,
                   uint32_t faultWhere)
    : clock_(clock),
      setup_(WithSerial(std::move(setup))),
      faults_(faults),
      faultWhere_(faultWhere) {
    const TypeRow& row = RowOf(setup_.type);
    description_ = setup_.description.empty() ? row.description : setup_.description;
    for (size_t i = 0; i < row.channels; ++i) {
        channels_.push_back(std::make_unique<FtdiChannel>(*this, static_cast<char>('A' + i),
                                                          i < row.mpsseChannels));
    }
}

size_t FtdiChip::TxBufferSize() const {
    return RowOf(setup_.type).txBuffer;
}

size_t FtdiChip::RxBufferSize() const {
    return RowOf(setup_.type).rxBuffer;
}

void FtdiChip::ResetCounters() {
    counters_ = {};
    for (auto& c : channels_)
        c->counters_ = {};
}

void FtdiChip::Problem(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    problems_.Add(fmt, ap);
    va_end(ap);
}

std::vector<std::string> FtdiChip::Problems() const {
    std::vector<std::string> all;
    for (const std::string& line : problems_.Lines())
        all.push_back("ftdi " + setup_.serial + ": " + line);
    for (const auto& c : channels_) {
        if (!c->Mpsse()) continue;
        for (const std::string& line : c->Mpsse()->Problems())
            all.push_back("ftdi " + c->Serial() + " MPSSE: " + line);
    }
    for (const auto& d : kept_) {
        std::vector<std::string> seen = d->Problems();
        all.insert(all.end(), seen.begin(), seen.end());
    }
    return all;
}

void FtdiChip::Trace(bool write, const FtdiChannel& channel, const uint8_t* bytes, size_t n) const {
    if (!trace_) return;
    trace_({write, channel.Serial(), std::vector<uint8_t>(bytes, bytes + n), clock_.NowUs()});
}

// ---- FtdiChannel ------------------------------------------------------------------------------

FtdiChannel::FtdiChannel(FtdiChip& chip, char letter, bool hasMpsse)
    : chip_(chip), letter_(letter) {
    if (hasMpsse) mpsse_ = std::make_unique<MpsseEngine>(chip.HighSpeed());
}

std::string FtdiChannel::Serial() const {
    return chip_.Serial() + letter_;
}

std::string FtdiChannel::Description() const {
    return chip_.Description() + " " + letter_;
}

void FtdiChannel::Connect(PinDevice* pins) {
    pins_ = pins;
    if (mpsse_) mpsse_->Connect(pins);
}

bool FtdiChannel::Begin(int& status, bool needsOpen) {
    ++chip_.calls_;
    if (chip_.unplugAt_ && chip_.calls_ >= chip_.unplugAt_) {
        chip_.unplugAt_ = 0;
        chip_.Unplug();
    }
    if (needsOpen && !open_) {
        chip_.Problem("call on channel %c, which is not open", letter_);
        status = kFtInvalidHandle;
        return false;
    }
    if (!chip_.Plugged()) {
        status = needsOpen ? kFtIoError : kFtDeviceNotFound;
        return false;
    }
    return true;
}

int FtdiChannel::Open() {
    int status = kFtOk;
    if (!Begin(status, false)) return status;
    chip_.clock_.AdvanceUs(FtdiChip::kOpenUs);
    if (open_ || heldElsewhere_) return kFtDeviceNotOpened;
    ++chip_.counters_.controls;
    open_ = true;
    return kFtOk;
}

int FtdiChannel::Close() {
    int status = kFtOk;
    if (!Begin(status)) return status;
    chip_.clock_.AdvanceUs(FtdiChip::kControlUs);
    ++chip_.counters_.controls;
    open_ = false;
    // What the driver held for this handle goes with it.
    queue_.clear();
    return kFtOk;
}

int FtdiChannel::Info(uint32_t& type, std::string& serial, std::string& description) {
    int status = kFtOk;
    if (!Begin(status)) return status;
    chip_.clock_.AdvanceUs(FtdiChip::kDriverCallUs);
    type = chip_.DeviceType();
    serial = Serial();
    description = Description();
    return kFtOk;
}

int FtdiChannel::SetLatency(uint8_t ms) {
    int status = kFtOk;
    if (!Begin(status)) return status;
    chip_.clock_.AdvanceUs(FtdiChip::kControlUs);
    ++chip_.counters_.controls;
    if (ms < 2) return kFtInvalidParameter;
    latencyMs_ = ms;
    return kFtOk;
}

int FtdiChannel::SetBitMode(uint8_t mask, uint8_t mode) {
    (void)mask;  // the MPSSE sets its directions with its own commands
    int status = kFtOk;
    if (!Begin(status)) return status;
    chip_.clock_.AdvanceUs(FtdiChip::kControlUs);
    ++chip_.counters_.controls;
    if (mode != kBitModeReset && mode != kBitModeMpsse)
        chip_.Problem("channel %c: bit mode %02X is not modelled", letter_, mode);
    if (mode == kBitModeMpsse && !mpsse_)
        chip_.Problem("channel %c has no MPSSE: bit mode 02 does nothing", letter_);
    mpsseMode_ = mode == kBitModeMpsse && mpsse_;
    if (mpsse_) {
        mpsse_->Reset(chip_.Now());
        CutShort(chip_.Now());
        taken_.clear();
    }
    return kFtOk;
}

void FtdiChannel::CutShort(PinTime at) {
    while (!outgoing_.empty() && outgoing_.back().producedAt > at) {
        if (unflushed_ > 0) --unflushed_;
        outgoing_.pop_back();
    }
    for (size_t i = outgoing_.size() - unflushed_; i > 0 && outgoing_[i - 1].flushedAt > at; --i) {
        outgoing_[i - 1].visibleAt = 0;
        ++unflushed_;
    }
}

PinTime FtdiChannel::TxRoomAt(size_t n, PinTime at) const {
    const size_t cap = chip_.TxBufferSize();
    const size_t pending = mpsse_->Pending();
    if (pending + n > cap) return kNoRoom;
    // Bytes taken after a time were still in the buffer then; at most `allowed` of them may be.
    const size_t allowed = cap - n - pending;
    if (taken_.size() <= allowed) return at;
    return std::max(at, taken_[taken_.size() - allowed - 1]);
}

bool FtdiChannel::TakePacket(const uint8_t* bytes, size_t n, PinTime at, uint32_t& written,
                             int& status) {
    std::vector<uint8_t> taken;
    std::vector<PinTime> arrivals;
    taken.reserve(n);
    arrivals.reserve(n);
    bool goesOn = true;
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = bytes[i];
        std::optional<FaultHit> hit =
            chip_.faults_ ? chip_.faults_->Next(OpClass::UsbOut, chip_.faultWhere_) : std::nullopt;
        if (hit && hit->action == FaultAction::StopAnswering) {
            chip_.Unplug();
            status = kFtIoError;
            goesOn = false;
            break;
        }
        if (hit && hit->action == FaultAction::Drop) {
            goesOn = false;
            break;
        }
        if (hit) b ^= hit->mask;
        taken.push_back(b);
        arrivals.push_back(at + (i + 1) * chip_.ByteTime());
    }
    written += static_cast<uint32_t>(taken.size());
    if (mpsseMode_ && !taken.empty()) mpsse_->Take(taken.data(), arrivals.data(), taken.size(), *this);
    return goesOn;
}

void FtdiChannel::TimedOut(uint32_t len, uint32_t written) {
    ++counters_.writeTimeouts;
    ++chip_.counters_.writeTimeouts;
    if (mpsse_->Stalled()) {
        chip_.Problem(
            "channel %c: a write of %u bytes timed out after %u: the MPSSE's answers filled the "
            "%zu-byte receive buffer and the host did not read them",
            letter_, len, written, chip_.RxBufferSize());
        return;
    }
    chip_.Problem("channel %c: a write of %u bytes timed out after %u: the MPSSE had not taken "
                  "the rest within %u ms",
                  letter_, len, written, writeTimeoutMs_);
}

int FtdiChannel::Write(const uint8_t* bytes, uint32_t len, uint32_t& written) {
    written = 0;
    int status = kFtOk;
    if (!Begin(status)) return status;
    const PinTime t0 = chip_.Now();
    counters_.largestWrite = std::max(counters_.largestWrite, len);
    chip_.counters_.largestWrite = std::max(chip_.counters_.largestWrite, len);
    const PinTime deadline = t0 + PinTimeOfUs(writeTimeoutMs_ * 1000ull);
    PinTime t = t0 + PinTimeOfUs(FtdiChip::kUsbLatencyUs);
    uint32_t sent = 0;  // bytes the USB moved
    bool timedOut = false;
    while (sent < len) {
        const size_t n = std::min<size_t>(chip_.OutPacket(), len - sent);
        // Bytes taken by now are out of the buffer for every packet from now on.
        while (!taken_.empty() && taken_.front() <= t)
            taken_.pop_front();
        // A packet waits (refused and retried) until the transmit buffer has room for it.
        const PinTime at = mpsseMode_ ? TxRoomAt(n, t) : t;
        if (at == kNoRoom || at + n * chip_.ByteTime() > deadline) {
            timedOut = true;
            break;
        }
        sent += static_cast<uint32_t>(n);
        t = at + n * chip_.ByteTime();
        if (!TakePacket(bytes + sent - n, n, at, written, status)) break;
    }
    const PinTime end = timedOut ? deadline
                                 : std::max(t, t0 + PinTimeOfUs(FtdiChip::kUsbLatencyUs) +
                                                   len * chip_.ByteTime());
    chip_.clock_.AdvanceUs(UsOfPinTime(end - t0));
    ++chip_.counters_.writes;
    chip_.counters_.bytesOut += written;
    chip_.Trace(true, *this, bytes, timedOut ? sent : len);
    if (timedOut) TimedOut(len, written);
    if (!mpsseMode_ && written)
        chip_.Problem("channel %c: %u bytes written while not in MPSSE mode", letter_, written);
    return status;
}

PinTime FtdiChannel::RoomFor(size_t n) {
    return outgoing_.size() + n <= chip_.RxBufferSize() ? roomSince_ : kNoRoom;
}

void FtdiChannel::Taken(size_t n, PinTime at) {
    taken_.insert(taken_.end(), n, at);
}

void FtdiChannel::Answer(uint8_t byte, PinTime at) {
    outgoing_.push_back({byte, at, 0, 0});
    counters_.peakRxFill = std::max(counters_.peakRxFill, outgoing_.size());
    chip_.counters_.peakRxFill = std::max(chip_.counters_.peakRxFill, outgoing_.size());
    ++unflushed_;
    if (unflushed_ >= chip_.PacketData()) Flush(at);
}

void FtdiChannel::SendImmediate(PinTime at) {
    Flush(at);
}

void FtdiChannel::Flush(PinTime at) {
    const PinTime reach = at + PinTimeOfUs(FtdiChip::kUsbLatencyUs);
    PinTime k = 0;
    for (size_t i = outgoing_.size() - unflushed_; i < outgoing_.size(); ++i)
        outgoing_[i] = {outgoing_[i].byte, outgoing_[i].producedAt, reach + ++k * chip_.ByteTime(),
                        at};
    unflushed_ = 0;
}

void FtdiChannel::ExpireLatency(PinTime now) {
    if (unflushed_ == 0) return;
    const PinTime due =
        outgoing_[outgoing_.size() - unflushed_].producedAt + PinTimeOfUs(latencyMs_ * 1000ull);
    if (due <= now) Flush(due);
}

void FtdiChannel::Arrive(PinTime now) {
    ExpireLatency(now);
    size_t moved = 0;
    while (!outgoing_.empty() && outgoing_.front().visibleAt &&
           outgoing_.front().visibleAt <= now) {
        uint8_t b = outgoing_.front().byte;
        outgoing_.pop_front();
        ++moved;
        std::optional<FaultHit> hit =
            chip_.faults_ ? chip_.faults_->Next(OpClass::UsbIn, chip_.faultWhere_) : std::nullopt;
        if (hit && hit->action == FaultAction::StopAnswering) {
            chip_.Unplug();
            outgoing_.clear();
            unflushed_ = 0;
            return;
        }
        if (hit && hit->action == FaultAction::Drop) continue;
        if (hit) b ^= hit->mask;
        queue_.push_back(b);
    }
    // The host's read made room: a stopped MPSSE goes on from now.
    if (moved == 0 || !mpsse_ || !mpsse_->Stalled()) return;
    roomSince_ = now;
    mpsse_->Run(*this);
}

PinTime FtdiChannel::TimeForBytes(size_t n) {
    if (n == 0) return chip_.Now();
    if (n > outgoing_.size()) return 0;
    // Bytes still in the chip go when the latency timer runs out.
    if (n > outgoing_.size() - unflushed_) {
        const PinTime first = outgoing_[outgoing_.size() - unflushed_].producedAt;
        Flush(std::max(first + PinTimeOfUs(latencyMs_ * 1000ull), chip_.Now()));
    }
    return outgoing_[n - 1].visibleAt;
}

int FtdiChannel::QueueStatus(uint32_t& waiting) {
    waiting = 0;
    int status = kFtOk;
    if (!Begin(status)) return status;
    chip_.clock_.AdvanceUs(FtdiChip::kDriverCallUs);
    ++chip_.counters_.statusPolls;
    Arrive(chip_.Now());
    waiting = static_cast<uint32_t>(queue_.size());
    return kFtOk;
}

int FtdiChannel::Read(uint8_t* buf, uint32_t len, uint32_t& got) {
    got = 0;
    int status = kFtOk;
    if (!Begin(status)) return status;
    chip_.clock_.AdvanceUs(FtdiChip::kDriverCallUs);
    ++chip_.counters_.reads;
    Arrive(chip_.Now());
    // A packet at a time: each one read makes room for the MPSSE's next answers.
    while (queue_.size() < len && !outgoing_.empty() && chip_.Plugged()) {
        const size_t want = std::min({len - queue_.size(), outgoing_.size(), chip_.PacketData()});
        const PinTime due = TimeForBytes(want);
        if (due > chip_.Now()) chip_.clock_.AdvanceUs(UsOfPinTime(due) - chip_.clock_.NowUs());
        Arrive(chip_.Now());
    }
    if (queue_.size() < len && chip_.Plugged())
        chip_.Problem(
            "channel %c: a read of %u bytes when %zu came: without a read time-out "
            "it waits for ever",
            letter_, len, queue_.size());
    got = static_cast<uint32_t>(std::min<size_t>(len, queue_.size()));
    std::copy_n(queue_.begin(), got, buf);
    queue_.erase(queue_.begin(), queue_.begin() + got);
    chip_.counters_.bytesIn += got;
    chip_.Trace(false, *this, buf, got);
    return kFtOk;
}

}  // namespace bench
