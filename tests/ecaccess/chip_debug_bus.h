// A debug-interface connection for the library's tests: an EcBus of type _CONN_VUX_FTSPI whose
// register reads and writes go straight to a bench chip, as a Vux adapter's would, each costing
// a USB round trip of virtual time. It logs every byte it moves and can fail one access. Only a
// profile made by WithChipDebugBus has it; trim data is loaded over such a connection, never
// over index I/O or the fake chip.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/models/ec_chip.h"
#include "ecaccess/access_profile.h"
#include "ecaccess/transport_traits.h"
#include "ecaccess/ec_connection.h"
#include "platform/platform.h"
#include "platform/virtual_clock.h"

namespace ectest {

class ChipDebugBus {
  public:
    // One USB round trip.
    static constexpr uint64_t kAccessUs = 125;

    ChipDebugBus(bench::EcChip& chip, plat::VirtualClock& clock) : chip_(chip), clock_(clock) {
        current_ = this;
    }
    ~ChipDebugBus() { current_ = nullptr; }
    ChipDebugBus(const ChipDebugBus&) = delete;
    ChipDebugBus& operator=(const ChipDebugBus&) = delete;

    // The transport builder of the test profile: the bus of the ChipDebugBus alive now.
    static EcBus* Build(const ConnConfig&) {
        if (!current_) return nullptr;
        current_->closed_ = false;
        return &current_->bus_;
    }

    // Every byte moved, one line each ("R FEAD 02", "W FEA8 FF"); a failed access is led by '!'.
    const std::string& Log() const { return log_; }
    // The write lines alone.
    std::string Writes() const {
        std::string writes;
        size_t at = 0;
        while (at < log_.size()) {
            size_t end = log_.find('\n', at) + 1;
            if (log_[at] == 'W') writes += log_.substr(at, end - at);
            at = end;
        }
        return writes;
    }
    void ClearLog() { log_.clear(); }
    uint64_t Accesses() const { return accesses_; }
    bool Closed() const { return closed_; }

    // Fails the nth access from now on (1: the next one), reads and writes counted together.
    void FailAccess(uint64_t nth) { failAt_ = accesses_ + nth; }
    // Fails the first write to `addr` from now on.
    void FailWriteTo(uint16_t addr) { failWrite_ = addr; }

  private:
    static ChipDebugBus& Of(void* ctx) { return *static_cast<ChipDebugBus*>(ctx); }

    static int Close(void* ctx) {
        Of(ctx).closed_ = true;
        return 1;
    }

    static int Read(void* ctx, uint32_t addr, uint8_t* buf, int32_t len) {
        ChipDebugBus& self = Of(ctx);
        for (int32_t i = 0; i < len; ++i) {
            uint32_t at = addr + static_cast<uint32_t>(i);
            if (!self.Take(at > 0xFFFF, 'R', at, 0)) return 0;
            buf[i] = self.chip_.Read(static_cast<uint16_t>(at));
            self.Note('R', at, buf[i]);
        }
        return 1;
    }

    static int Write(void* ctx, uint32_t addr, const uint8_t* buf, int32_t len) {
        ChipDebugBus& self = Of(ctx);
        for (int32_t i = 0; i < len; ++i) {
            uint32_t at = addr + static_cast<uint32_t>(i);
            bool fail = at > 0xFFFF || (self.failWrite_ && *self.failWrite_ == at);
            if (fail && at <= 0xFFFF) self.failWrite_.reset();
            if (!self.Take(fail, 'W', at, buf[i])) return 0;
            self.chip_.Write(static_cast<uint16_t>(at), buf[i]);
            self.Note('W', at, buf[i]);
        }
        return 1;
    }

    // Counts the access and spends its time; false (and the access logged as failed) when it
    // is the one to fail.
    bool Take(bool fail, char dir, uint32_t addr, uint8_t value) {
        ++accesses_;
        clock_.AdvanceUs(kAccessUs);
        if (accesses_ == failAt_) fail = true;
        if (!fail) return true;
        log_ += '!';
        Note(dir, addr, value);
        return false;
    }

    void Note(char dir, uint32_t addr, uint8_t value) {
        char line[24];
        plat::Format(line, sizeof line, "%c %04X %02X\n", dir, static_cast<unsigned>(addr),
                     static_cast<unsigned>(value));
        log_ += line;
    }

    static inline ChipDebugBus* current_ = nullptr;

    bench::EcChip& chip_;
    plat::VirtualClock& clock_;
    EcBus bus_{this, Close, Read, Write, _CONN_VUX_FTSPI};
    std::string log_;
    uint64_t accesses_ = 0;
    uint64_t failAt_ = 0;
    std::optional<uint16_t> failWrite_;
    bool closed_ = false;
};

// A program's profile with the chip debug bus as its _CONN_VUX_FTSPI, ahead of any transport the
// program has for that type; it must outlive its use as the library's profile.
class WithChipDebugBus {
  public:
    explicit WithChipDebugBus(const EcAccessProfile& real)
        : profile_(real), transports_(real.transports.begin(), real.transports.end()) {
        transports_.insert(transports_.begin(),
                           {_CONN_VUX_FTSPI, ChipDebugBus::Build, nullptr, kVuxTraits});
        profile_.transports = transports_;
    }
    WithChipDebugBus(const WithChipDebugBus&) = delete;
    WithChipDebugBus& operator=(const WithChipDebugBus&) = delete;

    const EcAccessProfile& Profile() const { return profile_; }

  private:
    EcAccessProfile profile_;
    std::vector<TransportRow> transports_;
};

}  // namespace ectest
