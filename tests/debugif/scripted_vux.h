// A Vux carrier over a scripted target, for the tests of the protocol core: every command of a
// transaction is exchanged on its own through the base End, as the bridge carrier does, and
// answered from a bench chip's registers with the acknowledge framing a real target gives
// (NACKs, then the ACK, then the data). Each exchange costs a USB round trip of virtual time.
// The script can hold the link down for the first Enable attempts, refuse the halt for a while,
// or put given answer fields in place of the target's.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "bench/models/ec_chip.h"
#include "debugif/vux.h"
#include "platform/virtual_clock.h"

namespace vuxtest {

struct SentCommand {
    std::vector<uint8_t> bytes;
    int32_t respLen;
    int32_t slow;
};

using Transaction = std::vector<SentCommand>;

class ScriptedVux : public CVux {
  public:
    static constexpr uint64_t kRoundTripUs = 125;

    ScriptedVux(bench::EcChip& chip, plat::VirtualClock& clock) : chip_(chip), clock_(clock) {}
    ~ScriptedVux() override {
        ScriptedVux::Close();
        if (destroyed) *destroyed = true;
    }

    // The link answers from the attempt after `enableFailures` on; each attempt reads 0xFF22.
    int Enable() override {
        ++enables;
        clock_.AdvanceMs(enableCostMs);
        linkUp = enables > enableFailures;
        uint8_t b = 0;
        return Read(0xFF22, &b, 1);
    }
    int Disable() override {
        ++disables;
        return 1;
    }
    const char* CarrierName() const override { return "SCRIPT"; }

    void Begin() override {
        CVux::Begin();
        transactions.emplace_back();
    }
    void Queue(const uint8_t* bytes, int32_t len, int32_t respLen, int32_t slow) override {
        CVux::Queue(bytes, len, respLen, slow);
        transactions.back().push_back({{bytes, bytes + len}, respLen, slow});
    }
    int ExecuteOne(const uint8_t* bytes, int32_t len, uint8_t* out, int32_t respLen,
                   int32_t) override {
        clock_.AdvanceUs(kRoundTripUs);
        ++exchanges;
        if (bytes[0] == failOpcode) return 0;
        std::vector<uint8_t> data = Answer(bytes, len, respLen);
        if (!HasAckPhase(bytes[0])) {
            std::copy(data.begin(), data.end(), out);
            return 1;
        }
        std::vector<uint8_t> field = Frame(bytes[0], data);
        if (respLen == 0) return ScanAck(field.data(), static_cast<int32_t>(field.size()));
        return ScanAckCopy(field.data(), static_cast<int32_t>(field.size()), out, respLen);
    }

    void SetChipId(uint16_t chipId) { chipId_ = chipId; }

    // The whole transactions begun, each with the commands queued in it.
    std::vector<Transaction> transactions;
    int enables = 0;
    int disables = 0;
    int exchanges = 0;
    int enableFailures = 0;
    // Virtual time each attempt takes before its exchange (an adapter waiting out time-outs).
    uint32_t enableCostMs = 0;
    bool linkUp = true;
    uint8_t idByte = 0x5A;
    bool targetHalted = false;
    // Halt commands answered with NACKs alone before one is acknowledged; -1: none is.
    int haltRefusals = 0;
    // Commands of this opcode are lost on the link.
    int failOpcode = -1;
    // NACKs before each ACK.
    int nacks = 2;
    // Answer fields used, in order, in place of the target's framing of commands with an
    // acknowledge phase.
    std::deque<std::vector<uint8_t>> fields;
    // Set when the object is destroyed.
    bool* destroyed = nullptr;

  private:
    std::vector<uint8_t> Answer(const uint8_t* bytes, int32_t len, int32_t respLen) {
        std::vector<uint8_t> data(static_cast<size_t>(respLen), 0xFF);
        uint32_t addr =
            len >= 4 ? uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3] : 0;
        switch (bytes[0]) {
            case kVuxRead:
                current_ = addr;
                data[0] = ReadTarget(current_);
                break;
            case kVuxReadNext:
                data[0] = ReadTarget(++current_);
                break;
            case kVuxWrite:
                if (addr < bench::EcChip::kSpaceSize) {
                    chip_.Write(static_cast<uint16_t>(addr), bytes[4]);
                }
                break;
            case kVuxStatus:
                data[0] = targetHalted ? kVuxStatusHalted : 0x00;
                break;
            case kVuxId:
                data[0] = idByte;
                break;
            case kVuxDisable:
                data[0] = kVuxDisabled;
                break;
        }
        return data;
    }

    uint8_t ReadTarget(uint32_t addr) {
        if (addr >= bench::EcChip::kSpaceSize) return 0xFF;
        return chip_.Read(static_cast<uint16_t>(addr));
    }

    std::vector<uint8_t> Frame(uint8_t opcode, const std::vector<uint8_t>& data) {
        if (!fields.empty()) {
            std::vector<uint8_t> field = fields.front();
            fields.pop_front();
            return field;
        }
        if (!linkUp || RefusesHalt(opcode)) return std::vector<uint8_t>(3, kVuxNack);
        if (opcode == kVuxHalt) targetHalted = true;
        std::vector<uint8_t> field(static_cast<size_t>(nacks), kVuxNack);
        field.push_back(kVuxAck);
        field.insert(field.end(), data.begin(), data.end());
        return field;
    }

    bool RefusesHalt(uint8_t opcode) {
        if (opcode != kVuxHalt) return false;
        if (haltRefusals < 0) return true;
        if (haltRefusals == 0) return false;
        --haltRefusals;
        return true;
    }

    bench::EcChip& chip_;
    plat::VirtualClock& clock_;
    uint32_t current_ = 0;
};

}  // namespace vuxtest
