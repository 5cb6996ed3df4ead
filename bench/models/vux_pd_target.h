// A target EC's Vux debug interface (vux_target.h) reached over USB-PD: the far end of a CC line
// (cc_line.h), answering as a cable plug on SOP' and SOP''. Each Vux command comes as one
// Vendor_Defined message: an unstructured VDM whose header is opcode << 24 | 0x7F00FF (bits 23-0
// name the interface; bit 15 clear: unstructured), followed by the command's bytes after the
// opcode, packed into data objects bits 7-0 first, in as many objects as they fill. The target
// acknowledges every message it takes with a GoodCRC (Cable Plug 1, the message's MessageID)
// kTurnaround after its EOP, runs the command, and when the command answers sends the answer as
// a Vendor_Defined message on the same SOP*: Cable Plug 1, MessageID 0, the same VDM header, and
// the answer's bytes (0x50 and the data for a command with handshake) in data objects, once the
// answer is ready and kInterFrameGap after its GoodCRC. An interface that never becomes ready
// sends no answer.
//
// Lenient where the tool's protocol needs it: the target takes every message, MessageID 0 again
// and again; a PD-compliant receiver keeps the last MessageID and drops a message that repeats
// it (SetDropsRepeats models that receiver: the GoodCRC still comes, the command does not run).
// It sends each answer once: when no GoodCRC comes back it does not retry, as a compliant port
// would (nRetryCount times).
//
// Faults, each for the `nth` command message the target takes (counted from 1; `nth` 0 for
// every one from then on is not offered: a fault is one step):
//   LoseGoodCrc      its GoodCRC arrives garbled (the bridge sees the line busy, takes nothing)
//   WrongGoodCrcId   its GoodCRC carries the next MessageID
//   LoseAnswer       its answer arrives garbled
//   ExtraObject      its answer carries one data object more than the answer fills (zeros)
//   MissingObject    its answer carries one data object fewer
//   WrongOpcode      its answer's VDM header carries the opcode + 1
//   StatusBits       the last message of the exchange (the answer, or the GoodCRC of a command
//                    that answers nothing) makes the bridge's PHY latch `bits` (0603 bits 2-6)
//   CcBusy           another talker holds the line from the end of the exchange for `busyUs`
//                    (0: for ever)
//
// Problems(): a message on the interface's SOP* that is not Vendor_Defined of Spec Revision 2.0
// from a port (Cable Plug 0), a VDM header that is not the interface's, a command in a number of
// data objects other than its bytes fill; then the Vux target's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/models/cc_line.h"
#include "bench/models/problem_log.h"
#include "bench/models/vux_target.h"

namespace bench {

enum class PdFaultKind : uint8_t {
    LoseGoodCrc,
    WrongGoodCrcId,
    LoseAnswer,
    ExtraObject,
    MissingObject,
    WrongOpcode,
    StatusBits,
    CcBusy,
};

struct PdFault {
    PdFaultKind kind = PdFaultKind::LoseGoodCrc;
    uint64_t nth = 1;
    uint8_t bits = 0;     // StatusBits
    uint64_t busyUs = 0;  // CcBusy; 0: for ever

    std::string Describe() const;  // e.g. "GoodCRC lost at PD command #3"
};

class VuxPdTarget : public CcEnd {
  public:
    static constexpr uint32_t kVdmTail = 0x007F00FF;  // VDM header bits 23-0
    static constexpr PinTime kTurnaround = 40 * kPinTimePerUs;
    static constexpr PinTime kInterFrameGap = 25 * kPinTimePerUs;
    static constexpr size_t kMostAnswerBytes = 24;  // 6 data objects after the VDM header

    VuxPdTarget(CcLine& line, std::unique_ptr<VuxTarget> target);

    void Arrived(const PdMessage& message, PinTime end, uint8_t flaws) override;

    // Which SOP* the target answers on (both unless set).
    void SetAnswers(bool sopPrime, bool sopDoublePrime) {
        answers_[0] = sopPrime;
        answers_[1] = sopDoublePrime;
    }
    void SetDropsRepeats(bool drops) { dropsRepeats_ = drops; }
    void AddFault(const PdFault& fault) { faults_.push_back(fault); }

    VuxTarget& Target() { return *target_; }
    const VuxTarget& Target() const { return *target_; }
    // Command messages taken (what a fault's `nth` counts).
    uint64_t Commands() const { return commands_; }
    std::vector<std::string> Problems() const;

  private:
    const PdFault* FaultOf(PdFaultKind kind) const;
    bool Checked(const PdMessage& message);
    bool RunCommand(const PdMessage& message, PinTime end);
    PinTime Answer(const PdMessage& command, PinTime after);
    void Problem(const char* fmt, ...) BENCH_PRINTF(2, 3);

    CcLine& line_;
    std::unique_ptr<VuxTarget> target_;
    bool answers_[2] = {true, true};
    bool dropsRepeats_ = false;
    int lastId_ = -1;
    uint64_t commands_ = 0;
    std::vector<PdFault> faults_;
    ProblemLog problems_{"vux over pd: "};
};

}  // namespace bench
