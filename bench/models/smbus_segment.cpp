#include "bench/models/smbus_segment.h"

#include <algorithm>
#include <cstdio>

namespace bench {
namespace {

struct ProtocolRow {
    SmbusProtocol protocol;
    const char* name;
};

constexpr ProtocolRow kProtocols[] = {
    {SmbusProtocol::Quick, "quick"},
    {SmbusProtocol::SendByte, "send-byte"},
    {SmbusProtocol::ReceiveByte, "receive-byte"},
    {SmbusProtocol::WriteByte, "write-byte"},
    {SmbusProtocol::ReadByte, "read-byte"},
    {SmbusProtocol::WriteWord, "write-word"},
    {SmbusProtocol::ReadWord, "read-word"},
    {SmbusProtocol::WriteBlock, "write-block"},
    {SmbusProtocol::ReadBlock, "read-block"},
};

struct StatusRow {
    SmbusStatus status;
    const char* word;
};

constexpr StatusRow kStatuses[] = {
    {SmbusStatus::Ok, "ok"},
    {SmbusStatus::AddressNack, "addr-nack"},
    {SmbusStatus::CommandNack, "command-nack"},
    {SmbusStatus::DataNack, "data-nack"},
    {SmbusStatus::Timeout, "timeout"},
    {SmbusStatus::UnsupportedProtocol, "unsupported"},
    {SmbusStatus::Busy, "busy"},
};

bool IsRead(SmbusProtocol p) {
    return p == SmbusProtocol::ReceiveByte || p == SmbusProtocol::ReadByte ||
           p == SmbusProtocol::ReadWord || p == SmbusProtocol::ReadBlock;
}

// The data bytes a write protocol sends after its command.
uint8_t WrittenCount(const SmbusRequest& r) {
    switch (r.protocol) {
        case SmbusProtocol::WriteByte:
            return 1;
        case SmbusProtocol::WriteWord:
            return 2;
        case SmbusProtocol::WriteBlock:
            return r.count;
        default:
            return 0;
    }
}

}  // namespace

const char* SmbusProtocolName(SmbusProtocol protocol) {
    for (const auto& row : kProtocols) {
        if (row.protocol == protocol) return row.name;
    }
    return "?";
}

const char* SmbusStatusWord(SmbusStatus status) {
    for (const auto& row : kStatuses) {
        if (row.status == status) return row.word;
    }
    return "?";
}

bool IsSmbusProtocol(uint8_t code) {
    return std::any_of(std::begin(kProtocols), std::end(kProtocols),
                       [code](const ProtocolRow& row) { return uint8_t(row.protocol) == code; });
}

std::string FormatSmbusEvent(const SmbusEvent& e) {
    char head[96];
    std::snprintf(head, sizeof head, "%llu smbus %u %s %02x cmd %02x %zu bytes",
                  static_cast<unsigned long long>(e.timeUs), unsigned(e.bus),
                  SmbusProtocolName(e.protocol), unsigned(e.address), unsigned(e.command),
                  e.data.size());
    std::string line = head;
    for (uint8_t b : e.data) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", unsigned(b));
        line += hex;
    }
    line += ' ';
    line += SmbusStatusWord(e.status);
    return line;
}

// One transaction on the wire: the events played to the addressed slave, the clocks they take
// and the faults planned for this transaction.
class SmbusSegment::Wire {
  public:
    Wire(SmbusDevice* device, const Fault* hold, const Fault* late, const Fault* nack)
        : device_(device), hold_(hold), late_(late), nack_(nack) {}

    // Each returns false once the transaction is over (a NACK or a time-out); status() says how.
    bool Start(bool read) {
        clocks_ += 1 + 9;
        bool acked = device_ && device_->Start(read);
        started_ = started_ || acked;
        Stretched();
        return Acked(acked);
    }
    bool Send(uint8_t value) {
        if (!BeforeByte()) return false;
        clocks_ += 9;
        ++wire_;
        bool acked = device_->Write(value);
        Stretched();
        return !timedOut_ && Acked(acked);
    }
    bool Receive(bool last, uint8_t& value) {
        if (!BeforeByte()) return false;
        clocks_ += 9;
        ++wire_;
        value = device_->Read(last);
        Stretched();
        return !timedOut_;
    }
    void Stop() {
        clocks_ += 1;
        if (started_) device_->Stop();
    }
    void Fail(SmbusStatus status) { status_ = status; }

    SmbusStatus Status() const { return status_; }
    uint64_t DurationUs() const {
        if (timedOut_) return timeoutAtUs_;
        return clocks_ * kClockUs + stretchUs_;
    }
    uint64_t WireBytes() const { return wire_ + 1 + repeatedStarts_; }
    bool HeldBus() const { return heldBus_; }
    void RepeatedStart() { ++repeatedStarts_; }

  private:
    // The first byte after the address is where a planned hold or late answer comes in.
    bool BeforeByte() {
        if (afterAddress_) return true;
        afterAddress_ = true;
        if (hold_) {
            heldBus_ = true;
            return TimeOut(SmbusSegment::kTimeoutUs);
        }
        if (late_) return AddStretch(late_->value);
        return true;
    }
    void Stretched() {
        if (device_ && started_) AddStretch(device_->Stretch());
    }
    bool AddStretch(uint64_t us) {
        if (us >= SmbusSegment::kTimeoutUs) return TimeOut(SmbusSegment::kTimeoutUs);
        stretchUs_ += us;
        return true;
    }
    bool TimeOut(uint64_t afterUs) {
        timedOut_ = true;
        timeoutAtUs_ = clocks_ * kClockUs + stretchUs_ + afterUs;
        status_ = SmbusStatus::Timeout;
        return false;
    }
    // The receiver's acknowledge of the byte just sent (the index-th byte the slave receives).
    bool Acked(bool acked) {
        unsigned index = received_++;
        if (nack_ && nack_->value == index) acked = false;
        if (acked) return true;
        status_ = index == 0   ? SmbusStatus::AddressNack
                  : index == 1 ? SmbusStatus::CommandNack
                               : SmbusStatus::DataNack;
        return false;
    }

    SmbusDevice* device_;
    const Fault* hold_;
    const Fault* late_;
    const Fault* nack_;
    SmbusStatus status_ = SmbusStatus::Ok;
    uint64_t clocks_ = 0;
    uint64_t stretchUs_ = 0;
    uint64_t timeoutAtUs_ = 0;
    uint64_t wire_ = 0;  // bytes after the first address byte
    unsigned repeatedStarts_ = 0;
    unsigned received_ = 0;
    bool started_ = false;
    bool afterAddress_ = false;
    bool timedOut_ = false;
    bool heldBus_ = false;
};

bool SmbusSegment::Attach(uint8_t address, SmbusDevice* device) {
    SmbusDevice*& slot = devices_[address >> 1];
    if (slot && slot != device) return false;
    slot = device;
    return true;
}

void SmbusSegment::Detach(uint8_t address) {
    devices_[address >> 1] = nullptr;
}

bool SmbusSegment::Move(uint8_t from, uint8_t to) {
    SmbusDevice* device = At(from);
    if (!device) return false;
    if ((from >> 1) == (to >> 1)) return true;
    if (At(to)) return false;
    devices_[to >> 1] = device;
    devices_[from >> 1] = nullptr;
    return true;
}

SmbusDevice* SmbusSegment::At(uint8_t address) const {
    return devices_[address >> 1];
}

void SmbusSegment::HoldBusAt(uint64_t nth, uint64_t holdUs) {
    faults_.push_back({FaultKind::HoldBus, performed_ + nth, holdUs});
}

void SmbusSegment::LateAt(uint64_t nth, uint64_t us) {
    faults_.push_back({FaultKind::Late, performed_ + nth, us});
}

void SmbusSegment::NackAt(uint64_t nth, unsigned byteIndex) {
    faults_.push_back({FaultKind::Nack, performed_ + nth, byteIndex});
}

void SmbusSegment::ClearFaults() {
    faults_.clear();
    heldUntilUs_ = 0;
}

const SmbusSegment::Fault* SmbusSegment::FaultFor(FaultKind kind, uint64_t transaction) const {
    for (const auto& f : faults_) {
        if (f.kind == kind && f.transaction == transaction) return &f;
    }
    return nullptr;
}

namespace {

// The events of `r` after its first start; false once the wire has ended it.
template <class W>
bool PlayWrite(W& w, const SmbusRequest& r) {
    if (r.protocol == SmbusProtocol::Quick) return true;
    if (!w.Send(r.command)) return false;
    if (r.protocol == SmbusProtocol::WriteBlock && !w.Send(r.count)) return false;
    for (uint8_t i = 0; i < WrittenCount(r); ++i) {
        if (!w.Send(r.data[i])) return false;
    }
    return true;
}

template <class W>
bool PlayRead(W& w, const SmbusRequest& r, SmbusOutcome& out) {
    if (r.protocol != SmbusProtocol::ReceiveByte) {
        if (!w.Send(r.command)) return false;
        w.RepeatedStart();
        if (!w.Start(true)) return false;
    }
    uint8_t count = r.protocol == SmbusProtocol::ReadWord ? 2 : 1;
    if (r.protocol == SmbusProtocol::ReadBlock) {
        if (!w.Receive(false, count)) return false;
        if (count == 0 || count > SmbusSegment::kMaxBlock) {
            w.Fail(SmbusStatus::UnsupportedProtocol);
            return false;
        }
    }
    for (uint8_t i = 0; i < count; ++i) {
        if (!w.Receive(i + 1 == count, out.data[i])) return false;
        out.count = i + 1;
    }
    return true;
}

}  // namespace

std::optional<FaultHit> SmbusSegment::PlannedFault() {
    if (!plan_) return std::nullopt;
    return plan_->Next(OpClass::Smbus, where_);
}

namespace {

// A planted Corrupt garbles the first data byte the request puts on the wire.
void CorruptWritten(SmbusRequest& r, uint8_t mask) {
    if (WrittenCount(r) > 0) {
        r.data[0] ^= mask;
        return;
    }
    if (r.protocol == SmbusProtocol::SendByte) r.command ^= mask;
}

}  // namespace

SmbusOutcome SmbusSegment::Perform(const SmbusRequest& asked, uint64_t startUs) {
    uint64_t n = ++performed_;
    const std::optional<FaultHit> hit = PlannedFault();
    const bool corrupt = hit && hit->action == FaultAction::Corrupt;
    if (hit && hit->action == FaultAction::StopAnswering)
        faults_.push_back({FaultKind::HoldBus, n, kForever});
    SmbusRequest r = asked;
    if (corrupt) CorruptWritten(r, hit->mask);
    SmbusOutcome out;
    if (HeldAt(startUs) || OnTheWireAt(startUs)) {
        out.status = SmbusStatus::Busy;
        out.durationUs = kClockUs;
        Account(r, out, 0, startUs);
        return out;
    }
    bool blockSizeBad =
        r.protocol == SmbusProtocol::WriteBlock && (r.count == 0 || r.count > kMaxBlock);
    if (!IsSmbusProtocol(uint8_t(r.protocol)) || blockSizeBad) {
        out.status = SmbusStatus::UnsupportedProtocol;
        Account(r, out, 0, startUs);
        return out;
    }
    bool quickRead = r.protocol == SmbusProtocol::Quick && (r.address & 1);
    bool read = IsRead(r.protocol);
    SmbusDevice* device = hit && hit->action == FaultAction::Drop ? nullptr : At(r.address);
    Wire w(device, FaultFor(FaultKind::HoldBus, n), FaultFor(FaultKind::Late, n),
           FaultFor(FaultKind::Nack, n));
    bool firstRead = quickRead || r.protocol == SmbusProtocol::ReceiveByte;
    if (w.Start(firstRead)) {
        if (read)
            PlayRead(w, r, out);
        else
            PlayWrite(w, r);
    }
    w.Stop();
    if (corrupt && read && out.count > 0) out.data[0] ^= hit->mask;
    out.status = w.Status();
    out.durationUs = w.DurationUs();
    if (w.HeldBus()) {
        const Fault* hold = FaultFor(FaultKind::HoldBus, n);
        heldUntilUs_ = hold->value == kForever ? kForever : startUs + hold->value;
    }
    wireFromUs_ = startUs;
    wireUntilUs_ = startUs + out.durationUs;
    Account(r, out, w.WireBytes(), startUs);
    return out;
}

void SmbusSegment::Account(const SmbusRequest& r, const SmbusOutcome& out, uint64_t wireBytes,
                           uint64_t startUs) {
    ++counters_.transactions;
    counters_.wireBytes += wireBytes;
    bool read = IsRead(r.protocol);
    uint8_t written = out.status == SmbusStatus::Ok ? WrittenCount(r) : 0;
    counters_.dataBytes += read ? out.count : written;
    switch (out.status) {
        case SmbusStatus::AddressNack:
        case SmbusStatus::CommandNack:
        case SmbusStatus::DataNack:
            ++counters_.nacks;
            break;
        case SmbusStatus::Timeout:
            ++counters_.timeouts;
            break;
        case SmbusStatus::Busy:
            ++counters_.busy;
            break;
        default:
            break;
    }
    if (!trace_) return;
    SmbusEvent e{bus_, r.protocol, r.address, r.command, {}, out.status, startUs + out.durationUs};
    if (read)
        e.data.assign(out.data.begin(), out.data.begin() + out.count);
    else
        e.data.assign(r.data.begin(), r.data.begin() + std::min<size_t>(WrittenCount(r), 32));
    trace_(e);
}

}  // namespace bench
