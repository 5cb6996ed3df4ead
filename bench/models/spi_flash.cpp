#include "bench/models/spi_flash.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace bench {
namespace {

// A part whose size is not whole sectors is made whole sectors, at least one.
SpiFlashPart WholeSectors(SpiFlashPart part) {
    constexpr uint32_t kSectorKiB = SpiFlash::kSectorSize / 1024;
    part.sizeKiB = std::max(kSectorKiB, (part.sizeKiB + kSectorKiB - 1) / kSectorKiB * kSectorKiB);
    return part;
}

}  // namespace

SpiFlash::SpiFlash(plat::VirtualClock& clock, const SpiFlashPart& part)
    : clock_(clock),
      part_(WholeSectors(part)),
      memory_(part_.Size(), kErased),
      protect_(static_cast<uint8_t>((part_.protectedAtPowerUp ? kStatusBp : 0) |
                                    (part_.wpHeldLow ? kStatusSrwd : 0))),
      wpAsserted_(part_.wpHeldLow),
      problems_(std::string("spi flash ") + part_.name + ": ") {}

SpiFlash::SpiFlash(plat::VirtualClock& clock, const SpiFlashDescription& description)
    : SpiFlash(clock, PartFromDescription(description)) {}

// ---- The bench's side -------------------------------------------------------------------------

void SpiFlash::Load(uint32_t address, std::span<const uint8_t> bytes) {
    if (address >= Size()) return;
    const size_t n = std::min<size_t>(bytes.size(), Size() - address);
    std::copy_n(bytes.begin(), n, memory_.begin() + address);
}

void SpiFlash::Fill(uint8_t value) {
    std::fill(memory_.begin(), memory_.end(), value);
}

void SpiFlash::SetProtection(uint8_t statusBits) {
    protect_ = statusBits & kStatusWritable;
}

uint8_t SpiFlash::Status() const {
    uint8_t s = protect_;
    if (WriteEnabled()) s |= kStatusWel;
    if (Busy()) s |= kStatusBusy;
    if (aai_) s |= kStatusAai;
    return s;
}

// An erase, program or status write leaves WEL set until it is over.
bool SpiFlash::WriteEnabled() const {
    return wel_ && !(welClearsWhenReady_ && !Busy());
}

// BP0-BP2 protect the top 1/16, 1/8, 1/4, 1/2 of the array, and from 5 on all of it.
bool SpiFlash::IsProtected(uint32_t address) const {
    const unsigned bp = (protect_ & kStatusBp) >> 2;
    if (bp == 0) return false;
    if (bp >= 5) return true;
    return Wrapped(address) >= Size() - (Size() >> (5 - bp));
}

void SpiFlash::ClearLog() {
    log_.clear();
    logDropped_ = 0;
}

// ---- The SPI bus ------------------------------------------------------------------------------

void SpiFlash::Select() {
    if (selected_) return;
    selected_ = true;
    count_ = 0;
}

uint8_t SpiFlash::Exchange(uint8_t in) {
    if (!selected_) {
        Problem("byte %02X clocked without chip select; ignored", in);
        return kFloating;
    }
    ++counters_.bytes;
    const size_t index = count_++;
    if (index == 0) {
        Begin(in);
        return kFloating;
    }
    TakeByte(index, in);
    return Output(index);
}

void SpiFlash::Deselect() {
    if (!selected_) return;
    selected_ = false;
    if (count_ == 0) return;
    const SpiOutcome outcome = Execute();
    Count(outcome);
    Record(outcome);
}

SpiFlash::Cmd SpiFlash::Decode(uint8_t op) const {
    switch (op) {
        case kOpReadStatus:
            return Cmd::ReadStatus;
        case kOpWriteStatus:
            return Cmd::WriteStatus;
        case kOpWriteEnable:
            return Cmd::WriteEnable;
        case kOpWriteDisable:
            return Cmd::WriteDisable;
        case kOpRead:
            return Cmd::Read;
        case kOpFastRead:
            return Cmd::FastRead;
        case kOpJedecId:
            return part_.jedecId != 0 ? Cmd::JedecId : Cmd::NoAnswer;
        case kOpSignature:
            return Cmd::Signature;
        case kOpIds:
            return Cmd::Ids;
        case kOpEwsr:
            return part_.needsEwsr ? Cmd::Ewsr : Cmd::Ignored;
        case kOpProgram:
            return part_.program == SpiProgramKind::Page ? Cmd::PageProgram : Cmd::ByteProgram;
        default:
            break;
    }
    if (op == part_.sectorErase) return Cmd::SectorErase;
    if (op == part_.chipErase) return Cmd::ChipErase;
    const bool aaiOp = (part_.program == SpiProgramKind::AaiByte && op == kOpAaiByte) ||
                       (part_.program == SpiProgramKind::AaiWord && op == kOpAaiWord);
    if (aaiOp) return aai_ ? Cmd::AaiNext : Cmd::AaiStart;
    return Cmd::Ignored;
}

// The opcode decides at once whether the part listens to the rest of the transaction.
void SpiFlash::Begin(uint8_t op) {
    SettleWel();
    opcode_ = op;
    address_ = 0;
    startUs_ = clock_.NowUs();
    data_.fill(0);
    // Only a page program marks loaded bytes, and it counts them: most commands leave none.
    if (pageBytes_ != 0) pageLoaded_.fill(false);
    pageBytes_ = 0;
    cmd_ = Decode(op);
    // EWSR opens the status register for the very next command only.
    if (cmd_ != Cmd::WriteStatus) ewsrArmed_ = false;
    if (Busy() && cmd_ != Cmd::ReadStatus) {
        Problem("command %02X while busy with %s; ignored", op, busyWith_.c_str());
        cmd_ = Cmd::Ignored;
        return;
    }
    if (aai_ && cmd_ != Cmd::ReadStatus && cmd_ != Cmd::WriteDisable && cmd_ != Cmd::AaiNext) {
        Problem("command %02X during an AAI sequence; ignored (only %02X, 05 and 04 are taken)", op,
                part_.program == SpiProgramKind::AaiByte ? kOpAaiByte : kOpAaiWord);
        cmd_ = Cmd::Ignored;
        return;
    }
    if (cmd_ == Cmd::Ignored) Problem("unknown command %02X; ignored", op);
}

bool SpiFlash::HasAddress() const {
    switch (cmd_) {
        case Cmd::Read:
        case Cmd::FastRead:
        case Cmd::PageProgram:
        case Cmd::ByteProgram:
        case Cmd::SectorErase:
        case Cmd::AaiStart:
        case Cmd::Signature:
        case Cmd::Ids:
            return true;
        default:
            return false;
    }
}

bool SpiFlash::Outputs() const {
    switch (cmd_) {
        case Cmd::ReadStatus:
        case Cmd::Read:
        case Cmd::FastRead:
        case Cmd::JedecId:
        case Cmd::Signature:
        case Cmd::Ids:
        case Cmd::NoAnswer:
            return true;
        default:
            return false;
    }
}

// Opcode, address bytes and the fast read's dummy byte.
size_t SpiFlash::HeaderBytes() const {
    return 1 + (HasAddress() ? 3 : 0) + (cmd_ == Cmd::FastRead ? 1 : 0);
}

uint32_t SpiFlash::AaiUnit() const {
    return part_.program == SpiProgramKind::AaiWord ? 2 : 1;
}

void SpiFlash::TakeByte(size_t index, uint8_t in) {
    if (cmd_ == Cmd::Ignored) return;
    const size_t header = HeaderBytes();
    if (HasAddress() && index <= 3) {
        address_ = address_ << 8 | in;
        // The ID commands' address bytes only choose the order of their two bytes.
        const bool idCommand = cmd_ == Cmd::Signature || cmd_ == Cmd::Ids;
        if (index == 3 && !idCommand && address_ >= Size()) {
            Problem("%s at %06X is past the end of the %u KiB part, which takes it as %06X",
                    CommandName(), address_, part_.sizeKiB, Wrapped(address_));
        }
        return;
    }
    if (index < header) return;
    const size_t k = index - header;
    if (cmd_ != Cmd::PageProgram) {
        if (k < data_.size()) data_[k] = in;
        return;
    }
    const size_t offset = (address_ + k) % kPageSize;
    if (k > 0 && offset == 0) ++counters_.pageWraps;
    page_[offset] = in;
    pageLoaded_[offset] = true;
    ++pageBytes_;
}

uint8_t SpiFlash::Output(size_t index) {
    switch (cmd_) {
        case Cmd::ReadStatus:
            return Status();
        case Cmd::Read:
        case Cmd::FastRead:
            return index >= HeaderBytes() ? ReadArray(index - HeaderBytes()) : kFloating;
        case Cmd::JedecId:
            return index <= 3 ? static_cast<uint8_t>(part_.jedecId >> (8 * (3 - index)))
                              : kFloating;
        case Cmd::Signature:
        case Cmd::Ids: {
            if (index < 4) return kFloating;
            const bool deviceFirst = address_ & 1;
            const bool device = ((index - 4) % 2 == 0) == deviceFirst;
            return static_cast<uint8_t>(device ? part_.legacyId : part_.legacyId >> 8);
        }
        default:
            return kFloating;
    }
}

uint8_t SpiFlash::ReadArray(size_t index) {
    ++counters_.bytesRead;
    return memory_[Wrapped(static_cast<uint32_t>(address_ + index))];
}

// ---- Commands at the end of their transaction -------------------------------------------------

SpiOutcome SpiFlash::Execute() {
    switch (cmd_) {
        case Cmd::Ignored:
            return SpiOutcome::Ignored;
        case Cmd::NoAnswer:
            ++counters_.idReads;
            return SpiOutcome::NoAnswer;
        case Cmd::ReadStatus:
            ++counters_.statusReads;
            return SpiOutcome::Done;
        case Cmd::WriteEnable:
        case Cmd::WriteDisable:
        case Cmd::Ewsr:
            return ExecuteSimple();
        case Cmd::WriteStatus:
            return ExecuteStatusWrite();
        case Cmd::SectorErase:
            return ExecuteSectorErase();
        case Cmd::ChipErase:
            return ExecuteChipErase();
        case Cmd::PageProgram:
            return ExecutePageProgram();
        case Cmd::ByteProgram:
            return ExecuteByteProgram();
        case Cmd::AaiStart:
        case Cmd::AaiNext:
            return ExecuteAai();
        case Cmd::Read:
        case Cmd::FastRead:
        case Cmd::JedecId:
        case Cmd::Signature:
        case Cmd::Ids:
            break;
    }
    const bool read = cmd_ == Cmd::Read || cmd_ == Cmd::FastRead;
    ++(read ? counters_.reads : counters_.idReads);
    if (count_ >= HeaderBytes()) return SpiOutcome::Done;
    Problem("%s (%02X) ended after %zu of its %zu command bytes", CommandName(), opcode_, count_,
            HeaderBytes());
    return SpiOutcome::Incomplete;
}

// A real part carries a command out only when chip select goes inactive right after its last
// byte.
bool SpiFlash::ExactBytes(size_t expected) {
    if (count_ == expected) return true;
    Problem("%s (%02X) sent with %zu byte(s) where it takes %zu; not carried out", CommandName(),
            opcode_, count_, expected);
    return false;
}

SpiOutcome SpiFlash::ExecuteSimple() {
    if (!ExactBytes(1)) return SpiOutcome::Incomplete;
    switch (cmd_) {
        case Cmd::WriteEnable:
            wel_ = true;
            ++counters_.writeEnables;
            break;
        case Cmd::WriteDisable:
            wel_ = false;
            EndAai();
            ++counters_.writeDisables;
            break;
        default:
            ewsrArmed_ = true;
            ++counters_.ewsrs;
            break;
    }
    return SpiOutcome::Done;
}

SpiOutcome SpiFlash::ExecuteStatusWrite() {
    const bool afterEwsr = ewsrArmed_;
    ewsrArmed_ = false;
    if (!ExactBytes(2)) return SpiOutcome::Incomplete;
    const uint8_t value = data_[0];
    if (part_.needsEwsr && !afterEwsr) {
        Problem("status write %02X without EWSR (50) right before it; ignored", value);
        return SpiOutcome::Refused;
    }
    if (!part_.needsEwsr && !NeedsWel()) return SpiOutcome::Refused;
    if ((protect_ & kStatusSrwd) && wpAsserted_) {
        Problem("status write %02X refused: SRWD is set and WP# is low", value);
        return SpiOutcome::Refused;
    }
    protect_ = value & kStatusWritable;
    ++counters_.statusWrites;
    StartWrite(part_.timing.statusWriteUs);
    return SpiOutcome::Done;
}

SpiOutcome SpiFlash::ExecuteSectorErase() {
    if (!ExactBytes(4)) return SpiOutcome::Incomplete;
    if (!NeedsWel()) return SpiOutcome::Refused;
    const uint32_t first = Wrapped(address_) / kSectorSize * kSectorSize;
    if (!Unprotected(first)) return SpiOutcome::Refused;
    Changing(first, kSectorSize, part_.timing.sectorEraseUs);
    std::fill_n(memory_.begin() + first, kSectorSize, kErased);
    ++counters_.sectorErases;
    StartWrite(part_.timing.sectorEraseUs);
    return SpiOutcome::Done;
}

SpiOutcome SpiFlash::ExecuteChipErase() {
    if (!ExactBytes(1)) return SpiOutcome::Incomplete;
    if (!NeedsWel()) return SpiOutcome::Refused;
    if (protect_ & kStatusBp) {
        Problem("chip erase refused: blocks are protected (status %02X)", Status());
        return SpiOutcome::Refused;
    }
    Changing(0, Size(), part_.timing.chipEraseUs);
    Fill(kErased);
    ++counters_.chipErases;
    StartWrite(part_.timing.chipEraseUs);
    return SpiOutcome::Done;
}

SpiOutcome SpiFlash::ExecutePageProgram() {
    if (pageBytes_ == 0) {
        Problem("page program (02) sent with %zu byte(s), no data; not carried out", count_);
        return SpiOutcome::Incomplete;
    }
    if (!NeedsWel()) return SpiOutcome::Refused;
    const uint32_t page = Wrapped(address_) / kPageSize * kPageSize;
    if (!Unprotected(page)) return SpiOutcome::Refused;
    Changing(page, kPageSize, part_.timing.pageProgramUs);
    NotErased seen;
    for (uint32_t i = 0; i < kPageSize; ++i) {
        if (!pageLoaded_[i]) continue;
        ProgramByte(page + i, page_[i], seen);
        ++counters_.bytesProgrammed;
    }
    ReportNotErased(seen);
    ++counters_.pagePrograms;
    StartWrite(part_.timing.pageProgramUs);
    return SpiOutcome::Done;
}

SpiOutcome SpiFlash::ExecuteByteProgram() {
    if (!ExactBytes(5)) return SpiOutcome::Incomplete;
    if (!NeedsWel()) return SpiOutcome::Refused;
    const uint32_t address = Wrapped(address_);
    if (!Unprotected(address)) return SpiOutcome::Refused;
    Changing(address, 1, part_.timing.byteProgramUs);
    NotErased seen;
    ProgramByte(address, data_[0], seen);
    ReportNotErased(seen);
    ++counters_.bytePrograms;
    ++counters_.bytesProgrammed;
    StartWrite(part_.timing.byteProgramUs);
    return SpiOutcome::Done;
}

// The first command of a sequence carries the address and needs WEL; the later ones carry on at
// the next address. A sequence that reaches the top of the array or a protected block ends.
SpiOutcome SpiFlash::ExecuteAai() {
    const uint32_t unit = AaiUnit();
    if (cmd_ == Cmd::AaiStart) {
        if (!ExactBytes(4 + unit)) return SpiOutcome::Incomplete;
        if (!NeedsWel()) return SpiOutcome::Refused;
        uint32_t start = Wrapped(address_);
        if (start % unit != 0) {
            Problem("AAI word program at %06X: the start address must be even; the part takes %06X",
                    start, start - 1);
            start -= 1;
        }
        if (!Unprotected(start)) return SpiOutcome::Refused;
        aai_ = true;
        aaiAddress_ = start;
    } else {
        if (!ExactBytes(1 + unit)) return SpiOutcome::Incomplete;
        if (aaiAddress_ >= Size() || IsProtected(aaiAddress_)) {
            Problem("%s: %s; the sequence ends", CommandName(),
                    aaiAddress_ >= Size() ? "past the end of the array" : "the block is protected");
            EndAai();
            wel_ = false;
            return SpiOutcome::Refused;
        }
    }
    Changing(aaiAddress_, unit, part_.timing.byteProgramUs);
    NotErased seen;
    for (uint32_t i = 0; i < unit; ++i)
        ProgramByte(aaiAddress_ + i, data_[i], seen);
    ReportNotErased(seen);
    StartBusy(part_.timing.byteProgramUs);
    aaiAddress_ += unit;
    ++counters_.aaiUnits;
    counters_.bytesProgrammed += unit;
    return SpiOutcome::Done;
}

bool SpiFlash::NeedsWel() {
    if (wel_) return true;
    Problem("%s without write enable; ignored", What().c_str());
    return false;
}

bool SpiFlash::Unprotected(uint32_t address) {
    if (!IsProtected(address)) return true;
    Problem("%s refused: the block at %06X is protected (status %02X)", What().c_str(), address,
            Status());
    return false;
}

void SpiFlash::ProgramByte(uint32_t address, uint8_t value, NotErased& seen) {
    const uint8_t had = memory_[address];
    if (value & ~had) {
        if (seen.count == 0) seen = {0, address, had, value};
        ++seen.count;
    }
    memory_[address] = had & value;
}

void SpiFlash::ReportNotErased(const NotErased& seen) {
    if (seen.count == 0) return;
    Problem("%s programs %u byte(s) that were not erased (first at %06X: %02X over %02X)",
            What().c_str(), seen.count, seen.first, seen.wanted, seen.had);
}

void SpiFlash::Changing(uint32_t first, uint32_t count, uint64_t us) {
    inProgress_.Begin(memory_, first, count, clock_.NowUs(), clock_.NowUs() + us);
}

void SpiFlash::PowerLost() {
    inProgress_.PowerLost(clock_.NowUs());
}

void SpiFlash::StartBusy(uint64_t us) {
    busyUntilUs_ = clock_.NowUs() + us;
    busyWith_ = What();
}

// An erase, program or status write uses up WEL, which the part clears once the operation is
// over, not at its start: polled status reads BUSY and WEL together until then.
void SpiFlash::StartWrite(uint64_t us) {
    StartBusy(us);
    welClearsWhenReady_ = true;
}

void SpiFlash::SettleWel() {
    if (!welClearsWhenReady_ || Busy()) return;
    wel_ = false;
    welClearsWhenReady_ = false;
}

void SpiFlash::EndAai() {
    aai_ = false;
}

// ---- Records ----------------------------------------------------------------------------------

void SpiFlash::Count(SpiOutcome outcome) {
    ++counters_.transactions;
    if (outcome == SpiOutcome::Ignored || outcome == SpiOutcome::Refused ||
        outcome == SpiOutcome::Incomplete) {
        ++counters_.notCarriedOut;
    }
}

void SpiFlash::Record(SpiOutcome outcome) {
    SpiTransaction t;
    t.opcode = opcode_;
    if (HasAddress() && count_ >= 4) t.address = address_;
    const size_t header = std::min(count_, HeaderBytes());
    const auto beyond = static_cast<uint32_t>(count_ - header);
    (Outputs() ? t.bytesOut : t.bytesIn) = beyond;
    t.outcome = outcome;
    t.startUs = startUs_;
    if (!log_.empty() && cmd_ == Cmd::ReadStatus) {
        SpiTransaction& last = log_.back();
        if (last.opcode == t.opcode && last.bytesOut == t.bytesOut && last.outcome == outcome) {
            ++last.repeats;
            return;
        }
    }
    if (log_.size() >= kMaxLog) {
        ++logDropped_;
        return;
    }
    log_.push_back(t);
}

const char* SpiFlash::CommandName() const {
    const bool aaiByte = part_.program == SpiProgramKind::AaiByte;
    switch (cmd_) {
        case Cmd::ReadStatus:
            return "status read";
        case Cmd::WriteStatus:
            return "status write";
        case Cmd::WriteEnable:
            return "write enable";
        case Cmd::WriteDisable:
            return "write disable";
        case Cmd::Ewsr:
            return "EWSR";
        case Cmd::Read:
            return "read";
        case Cmd::FastRead:
            return "fast read";
        case Cmd::PageProgram:
            return "page program";
        case Cmd::ByteProgram:
            return "byte program";
        case Cmd::SectorErase:
            return "sector erase";
        case Cmd::ChipErase:
            return "chip erase";
        case Cmd::AaiStart:
        case Cmd::AaiNext:
            return aaiByte ? "AAI byte program" : "AAI word program";
        case Cmd::JedecId:
        case Cmd::NoAnswer:
            return "JEDEC ID read";
        case Cmd::Signature:
            return "signature read";
        case Cmd::Ids:
            return "ID read";
        case Cmd::Ignored:
            break;
    }
    return "command";
}

// The command and the address it acts on, for problem lines: "sector erase at 003000".
std::string SpiFlash::What() const {
    std::string what = CommandName();
    if (cmd_ != Cmd::AaiNext && !(HasAddress() && count_ >= 4)) return what;
    char at[16];
    std::snprintf(at, sizeof at, " at %06X", cmd_ == Cmd::AaiNext ? aaiAddress_ : Wrapped(address_));
    return what + at;
}

void SpiFlash::Problem(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    problems_.Add(fmt, ap);
    va_end(ap);
}

}  // namespace bench
