#include "bench/models/vux_pd_target.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace bench {

std::string PdFault::Describe() const {
    static constexpr const char* kNames[] = {"GoodCRC lost",
                                             "GoodCRC of another MessageID",
                                             "answer lost",
                                             "answer with an object more",
                                             "answer with an object fewer",
                                             "answer of another opcode",
                                             "status bits",
                                             "CC line busy"};
    char text[96];
    std::snprintf(text, sizeof text, "%s", kNames[static_cast<size_t>(kind)]);
    std::string out = text;
    if (kind == PdFaultKind::StatusBits) {
        std::snprintf(text, sizeof text, " %02X", bits);
        out += text;
    }
    if (kind == PdFaultKind::CcBusy)
        out += busyUs ? " for " + std::to_string(busyUs) + " us" : " for ever";
    return out + " at PD command #" + std::to_string(nth);
}

VuxPdTarget::VuxPdTarget(CcLine& line, std::unique_ptr<VuxTarget> target)
    : line_(line), target_(std::move(target)) {
    line_.Connect(CcSide::Target, this);
}

void VuxPdTarget::Problem(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    problems_.Add(fmt, ap);
    va_end(ap);
}

std::vector<std::string> VuxPdTarget::Problems() const {
    std::vector<std::string> all = problems_.Lines();
    std::vector<std::string> target = target_->Problems();
    all.insert(all.end(), target.begin(), target.end());
    return all;
}

const PdFault* VuxPdTarget::FaultOf(PdFaultKind kind) const {
    for (const PdFault& f : faults_) {
        if (f.kind == kind && f.nth == commands_) return &f;
    }
    return nullptr;
}

// Whether `message` is a command of the interface; a problem when it is not.
bool VuxPdTarget::Checked(const PdMessage& m) {
    if (m.Type() != PdMessage::kVendorDefined || m.SpecRevision() != PdMessage::kRevision20 ||
        m.CablePlug() || m.objects.empty()) {
        Problem(
            "%s message %04X: the interface takes Vendor_Defined messages of Spec Revision "
            "2.0 from a port",
            SopName(m.sop), m.header);
        return false;
    }
    if ((m.objects[0] & 0x00FFFFFF) != kVdmTail) {
        Problem("VDM header %08X is not the interface's (opcode << 24 | 7F00FF)", m.objects[0]);
        return false;
    }
    const uint8_t op = static_cast<uint8_t>(m.objects[0] >> 24);
    const uint8_t length = target_->CommandLength(op);
    const size_t fill = length ? 1 + (length - 1 + 3) / 4 : m.objects.size();
    if (m.objects.size() != fill) {
        Problem("command %02X in %zu data objects: its bytes fill %zu", op, m.objects.size(), fill);
    }
    return true;
}

bool VuxPdTarget::RunCommand(const PdMessage& m, PinTime end) {
    if (!Checked(m)) return false;
    target_->Receive(static_cast<uint8_t>(m.objects[0] >> 24), end);
    for (size_t i = 1; i < m.objects.size() * 4 && !target_->CommandDone(); ++i) {
        const uint32_t object = m.objects[1 + (i - 1) / 4];
        target_->Receive(static_cast<uint8_t>(object >> (8 * ((i - 1) % 4))), end);
    }
    target_->EndCommand();
    return target_->HasAnswer();
}

// Sends the answer to `command` once it is ready and the line is free after `after`; gives the
// end of its EOP, or 0 when no answer goes.
PinTime VuxPdTarget::Answer(const PdMessage& command, PinTime after) {
    const PinTime ready = target_->AnswerReadyAt();
    const std::vector<uint8_t> bytes = target_->TakeWholeAnswer(kMostAnswerBytes);
    target_->DropAnswer();
    if (bytes.empty()) return 0;
    uint32_t vdm = command.objects[0];
    if (FaultOf(PdFaultKind::WrongOpcode)) vdm += 1u << 24;
    PdMessage answer;
    answer.sop = command.sop;
    answer.objects.push_back(vdm);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 4 == 0) answer.objects.push_back(0);
        answer.objects.back() |= uint32_t{bytes[i]} << (8 * (i % 4));
    }
    if (FaultOf(PdFaultKind::ExtraObject)) answer.objects.push_back(0);
    if (FaultOf(PdFaultKind::MissingObject)) answer.objects.pop_back();
    answer.header =
        PdHeader(PdMessage::kVendorDefined, static_cast<uint8_t>(answer.objects.size()), 0, true);
    const PinTime start = line_.FreeFrom(std::max(after + kInterFrameGap, ready));
    if (start >= CcLine::kForever) return 0;
    const PdFault* status = FaultOf(PdFaultKind::StatusBits);
    return line_.Send(CcSide::Target, answer, start, FaultOf(PdFaultKind::LoseAnswer) != nullptr,
                      status ? status->bits : 0);
}

void VuxPdTarget::Arrived(const PdMessage& message, PinTime end, uint8_t) {
    if (!answers_[static_cast<size_t>(message.sop)] || message.IsGoodCrc()) return;
    ++commands_;
    const bool repeat = dropsRepeats_ && message.MessageId() == lastId_;
    lastId_ = message.MessageId();
    const bool answers = !repeat && RunCommand(message, end);
    PdMessage crc = GoodCrcFor(message, true);
    if (FaultOf(PdFaultKind::WrongGoodCrcId))
        crc.header = PdHeader(PdMessage::kGoodCrc, 0, message.MessageId() + 1, true);
    const PdFault* status = answers ? nullptr : FaultOf(PdFaultKind::StatusBits);
    PinTime last =
        line_.Send(CcSide::Target, crc, end + kTurnaround,
                   FaultOf(PdFaultKind::LoseGoodCrc) != nullptr, status ? status->bits : 0);
    if (answers) last = std::max(last, Answer(message, last));
    if (const PdFault* busy = FaultOf(PdFaultKind::CcBusy))
        line_.Noise(last, busy->busyUs ? last + PinTimeOfUs(busy->busyUs) : CcLine::kForever);
}

}  // namespace bench
