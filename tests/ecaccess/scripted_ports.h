// A scripted stand-in for the host ports behind an index window at kBase: it records every port
// operation exactly, decodes the window traffic into register reads and writes, and answers
// reads from a table of register values (0x00 for registers not in it). Writes are kept unless
// the register is marked read-only. Each port operation advances the virtual clock by 1 us, so
// that polls end on time without real waiting.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/virtual_clock.h"

namespace ectest {

constexpr uint16_t kBase = 0xFF2C;

struct PortOp {
    char dir;  // 'I' in, 'O' out
    uint16_t port;
    uint8_t value;
    bool operator==(const PortOp&) const = default;
};

struct RegOp {
    char dir;  // 'R' read, 'W' write
    uint16_t addr;
    uint8_t value;
    bool operator==(const RegOp&) const = default;
};

inline std::string ToText(const std::vector<RegOp>& ops) {
    std::string text;
    char line[24];
    for (const RegOp& op : ops) {
        plat::Format(line, sizeof line, "%c %04X %02X\n", op.dir, op.addr, op.value);
        text += line;
    }
    return text;
}

class ScriptedPorts {
  public:
    ScriptedPorts() {
        plat::InstallPorts(&ops_);
        plat::InstallClock(&clock_.Ops());
    }
    ~ScriptedPorts() {
        plat::InstallPorts(nullptr);
        plat::InstallClock(nullptr);
    }
    ScriptedPorts(const ScriptedPorts&) = delete;
    ScriptedPorts& operator=(const ScriptedPorts&) = delete;

    void Set(uint16_t addr, uint8_t value) { regs_[addr] = value; }
    // Successive reads of addr give these values, the last one from then on.
    void SetSequence(uint16_t addr, std::vector<uint8_t> values) {
        sequences_[addr] = std::move(values);
    }
    void SetReadOnly(uint16_t addr, uint8_t value) {
        regs_[addr] = value;
        readOnly_.insert(addr);
    }
    uint8_t Get(uint16_t addr) const {
        auto it = regs_.find(addr);
        return it == regs_.end() ? 0 : it->second;
    }
    void FailOpen(int code) { openError_ = code; }
    void Clear() {
        ports_.clear();
        regOps_.clear();
    }

    const std::vector<PortOp>& Ports() const { return ports_; }
    const std::vector<RegOp>& Regs() const { return regOps_; }
    plat::VirtualClock& Clock() { return clock_; }
    int Opens() const { return opens_; }

  private:
    static ScriptedPorts* Self(void* ctx) { return static_cast<ScriptedPorts*>(ctx); }
    uint16_t Selected() const { return static_cast<uint16_t>(high_ << 8 | low_); }

    uint8_t Next(uint16_t addr) {
        auto it = sequences_.find(addr);
        if (it == sequences_.end() || it->second.empty()) return Get(addr);
        uint8_t value = it->second.front();
        if (it->second.size() > 1) it->second.erase(it->second.begin());
        return value;
    }

    uint8_t In(uint16_t port) {
        clock_.AdvanceUs(1);
        uint8_t value = 0xFF;
        if (port == kBase + 3) {
            value = Next(Selected());
            regOps_.push_back({'R', Selected(), value});
        }
        ports_.push_back({'I', port, value});
        return value;
    }

    void Out(uint16_t port, uint8_t value) {
        clock_.AdvanceUs(1);
        ports_.push_back({'O', port, value});
        if (port == kBase + 1) high_ = value;
        if (port == kBase + 2) low_ = value;
        if (port != kBase + 3) return;
        regOps_.push_back({'W', Selected(), value});
        if (!readOnly_.count(Selected())) regs_[Selected()] = value;
    }

    static uint8_t In8(void* ctx, uint16_t port) { return Self(ctx)->In(port); }
    static uint16_t In16(void* ctx, uint16_t port) { return Self(ctx)->In(port); }
    static uint32_t In32(void* ctx, uint16_t port) { return Self(ctx)->In(port); }
    static void Out8(void* ctx, uint16_t port, uint8_t v) { Self(ctx)->Out(port, v); }
    static void Out16(void* ctx, uint16_t port, uint16_t v) {
        Self(ctx)->Out(port, static_cast<uint8_t>(v));
    }
    static void Out32(void* ctx, uint16_t port, uint32_t v) {
        Self(ctx)->Out(port, static_cast<uint8_t>(v));
    }
    static int Open(void* ctx, uint16_t, uint16_t) {
        ++Self(ctx)->opens_;
        return Self(ctx)->openError_;
    }

    plat::VirtualClock clock_;
    plat::PortOps ops_{this, In8, In16, In32, Out8, Out16, Out32, Open};
    std::map<uint16_t, uint8_t> regs_;
    std::set<uint16_t> readOnly_;
    std::map<uint16_t, std::vector<uint8_t>> sequences_;
    std::vector<PortOp> ports_;
    std::vector<RegOp> regOps_;
    uint8_t high_ = 0;
    uint8_t low_ = 0;
    int openError_ = 0;
    int opens_ = 0;
};

}  // namespace ectest
