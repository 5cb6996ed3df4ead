// A C5x bridge's BMC block, scripted from the registers' side for the tests of the bridge carrier:
// a write of the transmit start sends the message the registers hold to a Vux target on the CC
// line, which acknowledges it with a GoodCRC and, when the command answers, sends its answer
// back, as a PD cable plug does. The target accepts every message with MessageID 0, which a
// PD-compliant receiver would drop as a repeat after the first. The script can lose the
// GoodCRC, hold the CC line busy, raise status bits, or change the answer before the host reads
// it. Bit 0 of 0x0507 holds the bridge's 8051 in reset; letting it go restarts the core, which
// ends a halt of the debug interface.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "bench/models/ec_chip.h"
#include "debugif/vux.h"
#include "tests/debugif/scripted_vux.h"

namespace vuxtest {

// A message the bridge sent: its SOP kind, its header (bits 15-8, 7-0), its VDM header (bits
// 7-0 first) and its data objects' bytes.
struct SentMessage {
    int sop;
    uint8_t headerHigh;
    uint8_t headerLow;
    std::array<uint8_t, 4> vdm;
    std::vector<uint8_t> data;
};

class ScriptedBridge : public bench::RegisterDevice {
  public:
    static constexpr uint16_t kFirst = 0x0600;
    static constexpr uint16_t kCount = 0x52;
    static constexpr uint16_t kMcuReset = 0x0507;
    using Block = std::array<uint8_t, kCount>;

    // `bridge` is the inner link's target (the bridge chip, whose halt the reset ends), `target`
    // the EC behind the CC line.
    ScriptedBridge(bench::EcChip& bridgeChip, ScriptedVux& bridge, bench::EcChip& target)
        : bridge_(bridge), target_(target) {
        bridgeChip.AttachRegisters(kFirst, kCount, this);
        bridgeChip.AttachRegisters(kMcuReset, 1, this);
    }

    uint8_t ReadRegister(uint16_t addr) override {
        if (addr == kMcuReset) return mcuReset_;
        return regs_[addr - kFirst];
    }

    void WriteRegister(uint16_t addr, uint8_t value) override {
        if (addr == kMcuReset) return WriteMcuReset(value);
        uint8_t& reg = regs_[addr - kFirst];
        switch (addr) {
            case 0x0602:  // events: written ones clear
            case 0x0603:  // status: written ones clear
                reg &= static_cast<uint8_t>(~value);
                break;
            case 0x0610:
                reg = value;
                Transmit(value);
                break;
            default:
                reg = value;
        }
    }

    // What the script does to each message.
    struct Script {
        bool txDone = true;
        bool goodCrc = true;
        uint8_t goodCrcMsgId = 0;
        // Status bits set once a message has gone (CC busy, a receive error, ...).
        uint8_t statusAfterTx = 0;
        bool answers = true;
        // Whether letting the 8051 go from its reset ends the halt.
        bool resetEndsHalt = true;
        // Applied to the registers once an answer is in place.
        std::function<void(Block&)> changeAnswer;
    };
    Script script;

    // The script and the BMC registers back to their initial values.
    void Reset() {
        script = {};
        regs_ = {};
    }

    std::vector<SentMessage> sent;
    int resets = 0;  // times the 8051 was let go from its reset

    Block& Registers() { return regs_; }

  private:
    static constexpr int kRx = 0x30;

    uint8_t& At(uint16_t addr) { return regs_[addr - kFirst]; }

    void WriteMcuReset(uint8_t value) {
        if ((mcuReset_ & 0x01) && !(value & 0x01)) {
            ++resets;
            if (script.resetEndsHalt) bridge_.targetHalted = false;
        }
        mcuReset_ = value;
    }

    void Transmit(uint8_t start) {
        SentMessage m{start == 0x11 ? 1 : 0,
                      At(0x0612),
                      At(0x0613),
                      {At(0x0614), At(0x0615), At(0x0616), At(0x0617)},
                      {}};
        const int objects = (m.headerHigh >> 4) & 7;
        for (int i = 0; i < 4 * (objects - 1); ++i)
            m.data.push_back(At(static_cast<uint16_t>(0x0618 + i)));
        sent.push_back(m);
        if (script.txDone) At(0x0602) |= 0x02;
        if (!script.txDone || !script.goodCrc) return;
        At(0x0602) |= 0x10;
        At(0x0650) = static_cast<uint8_t>(0x01 | (script.goodCrcMsgId & 7) << 1);
        At(0x0651) = 0x41;
        At(0x0603) |= script.statusAfterTx;
        std::vector<uint8_t> answer = Execute(m);
        if (answer.empty() || !script.answers) return;
        PlaceAnswer(m, answer);
    }

    void PlaceAnswer(const SentMessage& m, const std::vector<uint8_t>& answer) {
        const int objects = static_cast<int>((answer.size() + 3) / 4 + 1);
        regs_[kRx] = static_cast<uint8_t>(objects | m.sop << 4);
        regs_[kRx + 2] = static_cast<uint8_t>(0x01 | objects << 4);
        regs_[kRx + 3] = 0x4F;
        regs_[kRx + 4] = 0xFF;
        regs_[kRx + 5] = 0x00;
        regs_[kRx + 6] = 0x7F;
        regs_[kRx + 7] = m.vdm[3];
        for (size_t i = 0; i < answer.size(); ++i)
            regs_[kRx + 8 + i] = answer[i];
        At(0x0602) |= 0x01;
        if (script.changeAnswer) script.changeAnswer(regs_);
    }

    // The target's side of the Vux command the message carries: its answer, the ACK first when
    // the command has an acknowledge phase.
    std::vector<uint8_t> Execute(const SentMessage& m) {
        const uint8_t op = m.vdm[3];
        const std::vector<uint8_t>& d = m.data;
        const uint16_t addr = d.size() >= 3 ? static_cast<uint16_t>(d[1] << 8 | d[2]) : 0;
        std::vector<uint8_t> answer;
        if (HasAckPhase(op)) answer.push_back(kVuxAck);
        switch (op) {
            case kVuxRead:
                current_ = addr;
                answer.push_back(target_.Read(current_));
                break;
            case kVuxReadNext:
                answer.push_back(target_.Read(++current_));
                break;
            case kVuxWrite:
                target_.Write(addr, d[3]);
                break;
            case kVuxId:
                answer.push_back(0x5A);
                break;
            case kVuxStatus:
                answer.push_back(0x00);
                break;
        }
        return answer;
    }

    ScriptedVux& bridge_;
    bench::EcChip& target_;
    Block regs_{};
    uint8_t mcuReset_ = 0;
    uint16_t current_ = 0;
};

}  // namespace vuxtest
