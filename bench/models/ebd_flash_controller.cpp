#include "bench/models/ebd_flash_controller.h"

#include <cstdarg>
#include <memory>

namespace bench {
namespace {

constexpr uint16_t kNone = EbdFlashLayout::kNoRegister;

// One byte of the information area, placed by page and by offset within that page.
struct InfoEntry {
    uint8_t page;
    uint8_t offset;
    uint8_t value;
};

// A part from the factory: the page-1 marker, a trim byte at every page-1 and page-3 place the
// families read, each with its high and low nibble different so that a misplaced field shows, and
// a page-3 marker.
constexpr InfoEntry kTrimmedPart[] = {
    {1, 0x00, 0x5A}, {1, 0x01, 0xB6}, {1, 0x02, 0x9D}, {1, 0x03, 0x4E}, {1, 0x04, 0x01},
    {1, 0x05, 0x73}, {1, 0x06, 0x8A}, {1, 0x07, 0x52}, {1, 0x08, 0xC4}, {3, 0x70, 0x15},
    {3, 0x71, 0xE7}, {3, 0x72, 0x2B}, {3, 0x73, 0x9E}, {3, 0x74, 0x06}, {3, 0x75, 0x05},
    {3, 0x76, 0x1A}, {3, 0x7F, 0xC3},
};

std::string Line(const char* fmt, ...) BENCH_PRINTF(1, 2);

std::string Line(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string line = FormatLineV(fmt, ap);
    va_end(ap);
    return line;
}

}  // namespace

// The last column says whether a command may come inside an open page load. One marked false
// closes the load and drops its bytes.
const EbdFlashController::CommandRow EbdFlashController::kCommands[] = {
    {kCmdReadInfo, &EbdFlashController::ReadInfo, false},
    {kCmdReadByte, &EbdFlashController::ReadByte, false},
    {kCmdPageErase, &EbdFlashController::ErasePage, false},
    {kCmdChipErase, &EbdFlashController::EraseChip, false},
    {kCmdProgramByte, &EbdFlashController::ProgramByte, true},
    {kCmdOpenPageLoad, &EbdFlashController::OpenPageLoad, true},
    {kCmdStreamPage, &EbdFlashController::StreamPage, true},
    {kCmdProgramPage, &EbdFlashController::ProgramPage, true},
};

std::optional<EbdFlashLayout> EbdFlashController::LayoutOf(uint16_t chipId) {
    std::optional<EbdFlashFamily> family = EbdFlashFamilyOf(chipId);
    if (!family) return std::nullopt;
    return family->layout;
}

EbdFlashController::EbdFlashController(plat::VirtualClock& clock, EcChip& chip,
                                       const EbdFlashFamily& family)
    : clock_(clock),
      chip_(chip),
      family_(family),
      info_(kInfoSize, kErased),
      array_(family.arraySize),
      window_(family_, chip),
      unlock_(family.unlockValue) {
    ReadCtrl();  // the status bit of an idle controller, in the chip's memory too
}

void EbdFlashController::Attach() {
    const EbdFlashLayout& l = Layout();
    for (uint16_t reg : {l.ctrl, l.cmd, l.adrL, l.adrM, l.adrH, l.data, l.data2}) {
        // A family without one of these registers has kNone in its layout, which must not be
        // claimed as an address.
        if (reg != kNone) chip_.AttachRegisters(reg, 1, this);
    }
    if (family_.locked) {
        for (uint16_t reg : EbdUnlockSequence::kRegisters)
            chip_.AttachRegisters(reg, 1, this);
    }
    if (family_.streamsPageData) chip_.AttachRegisters(kRegStreamEnd, 1, this);
    if (window_.Present()) chip_.AttachRegisters(window_.Base(), EbdFlashWindow::kSize, this);
}

// ---- Fixture settings -------------------------------------------------------------------------

bool EbdFlashController::SetInfoByte(uint32_t page, uint32_t offset, uint8_t value) {
    // An offset past the page is refused, since it would land in the next page's bytes.
    if (page >= kInfoPages || offset >= kPageStride) return false;
    info_[page * kPageStride + offset] = value;
    return true;
}

uint8_t EbdFlashController::InfoByte(uint32_t page, uint32_t offset) const {
    if (page >= kInfoPages || offset >= kPageStride) return kErased;
    return info_[page * kPageStride + offset];
}

void EbdFlashController::LoadTrimmedPart() {
    // Places not in the table keep what they held, so values a fixture set there earlier survive.
    for (const InfoEntry& e : kTrimmedPart)
        SetInfoByte(e.page, e.offset, e.value);
}

// ---- What happened ----------------------------------------------------------------------------

uint32_t EbdFlashController::Address() const {
    // Without a high register the address has 16 bits. With one, the bytes 01, 20 and 80, high to
    // low, give 0x012080.
    const uint32_t high = Layout().adrH == kNone ? 0 : Mem(Layout().adrH);
    return high << 16 | uint32_t{Mem(Layout().adrM)} << 8 | Mem(Layout().adrL);
}

EbdFlashCounters EbdFlashController::Counters() const {
    EbdFlashCounters c = counters_;
    // This method is const and cannot call Finish, so a read whose time has passed is counted in
    // the copy. Finish counts it in `counters_` later, and it shows once either way.
    if (op_ == Op::InfoRead && !Busy()) ++c.readsDone;
    if (op_ == Op::ArrayRead && !Busy()) ++c.arrayReads;
    return c;
}

// ---- Register accesses ------------------------------------------------------------------------

// On families where one address is both data registers, a write means the byte to program and a
// read the byte read.
EbdFlashController::Reg EbdFlashController::Which(uint16_t addr, bool write) const {
    const EbdFlashLayout& l = Layout();
    if (addr == l.ctrl) return Reg::Ctrl;
    if (addr == l.cmd) return Reg::Cmd;
    if (addr == l.adrL) return Reg::AdrL;
    if (addr == l.adrM) return Reg::AdrM;
    if (l.adrH != kNone && addr == l.adrH) return Reg::AdrH;
    // For a write this test must come before the one for `data`. Where both share an address, the
    // byte to program would otherwise be taken for a write to the read result and be dropped.
    if (write && addr == l.data2) return Reg::Data2;
    if (addr == l.data) return Reg::Data;
    if (addr == l.data2) return Reg::Data2;
    if (family_.locked && EbdUnlockSequence::IsSequenceRegister(addr)) return Reg::Unlock;
    if (family_.streamsPageData && addr == kRegStreamEnd) return Reg::StreamEnd;
    if (window_.Covers(addr)) return Reg::Window;
    return Reg::None;
}

// An operation whose time has passed ends; a read puts its byte in the data register.
void EbdFlashController::Finish() {
    // Does nothing when idle or still busy, so it can be called before any access.
    if (op_ == Op::None || Busy()) return;
    if (op_ == Op::InfoRead) ++counters_.readsDone;
    if (op_ == Op::ArrayRead) ++counters_.arrayReads;
    // The byte was fetched when the read began but reaches the register only now; until then the
    // host sees the old one.
    if (op_ == Op::InfoRead || op_ == Op::ArrayRead) SetMem(Layout().data, readByte_);
    op_ = Op::None;
}

// Callers have already changed the cells or fetched the byte; this sets how long the controller
// stays busy. Clearing `windowBusyTold_` allows one window report for each operation. The closing
// Finish ends an operation of zero length at once.
void EbdFlashController::Start(Op op, uint32_t addr, uint64_t us) {
    op_ = op;
    opAddress_ = addr;
    doneAtUs_ = clock_.NowUs() + us;
    windowBusyTold_ = false;
    Finish();
}

std::string EbdFlashController::BusyWith() const {
    switch (op_) {
        case Op::InfoRead:
        case Op::ArrayRead:
            return Line("reading %06X", opAddress_);
        case Op::PageErase:
            return Line("erasing page %06X", opAddress_);
        case Op::ChipErase:
            return "erasing the chip";
        case Op::ByteProgram:
            return Line("programming %06X", opAddress_);
        case Op::PageProgram:
            return Line("programming page %06X", opAddress_);
        case Op::None:
            break;
    }
    return "";
}

uint8_t EbdFlashController::ReadRegister(uint16_t addr) {
    // Must come before the register is looked up: a read that is done puts its byte in the data
    // register here.
    Finish();
    switch (Which(addr, false)) {
        case Reg::Ctrl:
            return ReadCtrl();
        case Reg::Data:
            return ReadData(addr);
        case Reg::Window:
            return ReadWindow(addr);
        default:
            return Mem(addr);
    }
}

void EbdFlashController::WriteRegister(uint16_t addr, uint8_t value) {
    // An operation that is already over must not make this write count as one made while busy.
    Finish();
    switch (Which(addr, true)) {
        case Reg::Ctrl:
            return WriteCtrl(addr, value);
        case Reg::Cmd:
            return Command(value);
        case Reg::AdrL:
        case Reg::AdrM:
        case Reg::AdrH:
            return WriteLatch(addr, value, "address");
        case Reg::Data2:
            return WriteData2(addr, value);
        case Reg::Unlock:
            return WriteUnlock(addr, value);
        case Reg::StreamEnd:
            return WriteStreamEnd(value);
        case Reg::Data:  // the byte read: the host cannot set it
            return;
        case Reg::Window:  // the window only reads; the memory beneath takes the write
        case Reg::None:
            return SetMem(addr, value);
    }
}

// The host's bits as written, the status bit as the controller is; the chip's memory holds the
// same, so that a dump shows what a read gives.
uint8_t EbdFlashController::ReadCtrl() {
    const bool busy = Busy();
    // WriteCtrl and the constructor also come through here, but with the controller idle, so they
    // add no polls.
    if (busy) ++counters_.busyPolls;
    const uint8_t bit = Layout().statusBit;
    // With `setWhenReady` the bit is 1 when idle and 0 when busy; without it, 0 when idle and 1
    // when busy.
    const bool bitSet = busy != Layout().setWhenReady;
    const uint8_t value = static_cast<uint8_t>((Mem(Layout().ctrl) & ~bit) | (bitSet ? bit : 0));
    SetMem(Layout().ctrl, value);
    return value;
}

// While busy the data register still holds the byte of the read before.
uint8_t EbdFlashController::ReadData(uint16_t addr) {
    // Reported, but the read is still answered with the old byte.
    if (Busy()) Problem("data register %04X read while busy %s", addr, BusyWith().c_str());
    return Mem(addr);
}

// Reading the array while an erase or program runs gives what the cells hold at that moment.
uint8_t EbdFlashController::ReadWindow(uint16_t addr) {
    std::optional<uint32_t> at = window_.ArrayAddress(addr);
    // The window gives no array address here, so the memory beneath answers.
    if (!at) return Mem(addr);
    // Told once for each operation; a tool reading a whole block would otherwise fill the list
    // with the same line.
    if (Busy() && !windowBusyTold_) {
        windowBusyTold_ = true;
        Problem("window read at %04X while busy %s", addr, BusyWith().c_str());
    }
    if (!array_.Contains(*at)) {
        const uint32_t bank = *at / EbdFlashWindow::kSize;
        // Told again only when the bank differs from the last one reported.
        if (badBankTold_ != bank) {
            badBankTold_ = bank;
            Problem("window bank %02X is past the %u KiB array", static_cast<unsigned>(bank),
                    static_cast<unsigned>(array_.Size() / 1024));
        }
        return kErased;
    }
    // Reads past the array have returned above and are not counted.
    ++counters_.windowReads;
    return array_.At(*at);
}

void EbdFlashController::WriteCtrl(uint16_t addr, uint8_t value) {
    // The write is dropped, and the register keeps its earlier value.
    if (Busy()) {
        Problem("control register %04X written while busy %s", addr, BusyWith().c_str());
        return;
    }
    SetMem(addr, value);
    // Puts the true status bit over whatever the host wrote in its place.
    ReadCtrl();
}

void EbdFlashController::WriteLatch(uint16_t addr, uint8_t value, const char* what) {
    // Dropped while busy, so the address registers still hold what they held before.
    if (Busy()) {
        Problem("%s register %04X written while busy %s", what, addr, BusyWith().c_str());
        return;
    }
    SetMem(addr, value);
}

void EbdFlashController::WriteData2(uint16_t addr, uint8_t value) {
    if (Busy()) {
        Problem("data register %04X written while busy %s", addr, BusyWith().c_str());
        return;
    }
    SetMem(addr, value);
    // Outside a stream the byte waits in the register for a program command. Inside one, each
    // write is itself the next byte of the page load.
    if (!load_.Streaming()) return;
    load_.LatchNext(value);
    CheckLoadCrossing();
}

void EbdFlashController::WriteUnlock(uint16_t addr, uint8_t value) {
    // Stored without a busy test, unlike the other registers: the unlock sequence is followed even
    // while an operation runs.
    SetMem(addr, value);
    if (unlock_.Saw(addr, value)) Note("unlocked");
}

void EbdFlashController::WriteStreamEnd(uint8_t value) {
    SetMem(kRegStreamEnd, value);
    // Other values are stored and have no effect.
    if (value != kStreamEnd) return;
    if (!load_.Streaming()) {
        Problem("stream end (%04X) without a page stream", kRegStreamEnd);
        return;
    }
    // Ends the stream but not the page load: the bytes still wait for 0x70.
    load_.EndStream();
}

// The controller takes nothing while it is busy. A command that is not part of a page load ends
// an open one, whose bytes are lost.
void EbdFlashController::Command(uint8_t cmd) {
    // Counts refused and unknown commands too.
    ++counters_.commands;
    if (Busy()) {
        Problem("command %02X written while busy %s", cmd, BusyWith().c_str());
        return;
    }
    SetMem(Layout().cmd, cmd);
    const CommandRow* row = nullptr;
    for (const CommandRow& r : kCommands) {
        if (r.cmd == cmd) row = &r;
    }
    // Comes before the unknown-command test, so an unknown command also costs the loaded bytes.
    // 0xA0 on a family that does not stream is in the table as allowed inside a load: it is
    // reported as unknown below, but the load stays open.
    if (load_.IsOpen() && !(row && row->insidePageLoad)) {
        Problem("command %02X inside a page load: the loaded bytes are dropped", cmd);
        load_.Close();
    }
    if (!row || (cmd == kCmdStreamPage && !family_.streamsPageData)) {
        Problem("unknown command %02X", cmd);
        return;
    }
    (this->*row->run)();
}

// ---- Commands ---------------------------------------------------------------------------------

void EbdFlashController::ReadInfo() {
    const uint32_t addr = Address();
    // An address outside the area reads as erased and still takes the full read time.
    readByte_ = kErased;
    if (addr < kInfoSize) {
        readByte_ = info_[addr];
    } else {
        Problem("information read at %06X is outside the %u-byte information area", addr,
                static_cast<unsigned>(kInfoSize));
    }
    Start(Op::InfoRead, addr, timing_.readUs);
}

void EbdFlashController::ReadByte() {
    const uint32_t addr = Address();
    // The result is not needed: the call is there for its report, and the array gives 0xFF for
    // such an address.
    OutsideArray(addr, Line("byte read at %06X", addr));
    readByte_ = array_.At(addr);
    Start(Op::ArrayRead, addr, timing_.readUs);
}

void EbdFlashController::ErasePage() {
    const uint32_t page = EbdFlashArray::PageOf(Address());
    const std::string what = Line("page erase at %06X", page);
    if (OutsideArray(page, what) || Refused(what)) return;
    CheckTiming(family_.pageErase, what);
    Changing(page, EbdFlashArray::kPageSize, timing_.pageEraseUs);
    array_.ErasePage(page);
    ++counters_.pagesErased;
    Note("page erase %06X", page);
    Start(Op::PageErase, page, timing_.pageEraseUs);
}

void EbdFlashController::EraseChip() {
    const std::string what = "chip erase";
    if (Refused(what)) return;
    CheckTiming(family_.chipErase, what);
    Changing(0, array_.Size(), timing_.chipEraseUs);
    array_.EraseAll();
    ++counters_.chipErases;
    Note("chip erase");
    Start(Op::ChipErase, 0, timing_.chipEraseUs);
}

// Inside a page load 0x02 latches the byte for the address; outside it programs the byte.
void EbdFlashController::ProgramByte() {
    const uint32_t addr = Address();
    const uint8_t value = Mem(Layout().data2);
    if (load_.IsOpen()) {
        load_.Latch(addr, value);
        return CheckLoadCrossing();
    }
    const std::string what = Line("byte program at %06X", addr);
    if (OutsideArray(addr, what) || Refused(what)) return;
    CheckTiming(family_.program, what);
    const uint8_t old = array_.At(addr);
    Changing(addr, 1, timing_.byteProgramUs);
    if (!array_.Program(addr, value)) {
        Problem("%s: %02X over %02X, a byte not erased", what.c_str(), value, old);
    }
    ++counters_.bytePrograms;
    ++counters_.bytesProgrammed;
    LogByteProgram(addr);
    Start(Op::ByteProgram, addr, timing_.byteProgramUs);
}

void EbdFlashController::OpenPageLoad() {
    if (load_.IsOpen()) Problem("page load opened again before 70: the loaded bytes are dropped");
    load_.Open();
    // Each load may report one crossing of its page.
    crossingTold_ = false;
}

void EbdFlashController::StreamPage() {
    if (!load_.IsOpen()) {
        Problem("page stream (A0) without a page load");
        return;
    }
    // The stream begins at the address registers as they stand now; the bytes follow as writes to
    // the data register.
    load_.StartStream(Address());
}

void EbdFlashController::ProgramPage() {
    if (!load_.IsOpen()) {
        Problem("page program (70) without a page load");
        return;
    }
    if (load_.Streaming()) Problem("page program (70) while the page stream is still open");
    const EbdPageLoad load = load_;
    load_.Close();
    const uint32_t page = load.Empty() ? EbdFlashArray::PageOf(Address()) : load.Page();
    const std::string what = Line("page program at %06X", page);
    if (OutsideArray(page, what) || Refused(what)) return;
    CheckTiming(family_.program, what);
    Changing(page, EbdPageLoad::kPageSize, timing_.pageProgramUs);
    uint32_t notErased = 0;
    uint32_t firstNotErased = 0;
    for (uint32_t offset = 0; offset < EbdPageLoad::kPageSize; ++offset) {
        std::optional<uint8_t> byte = load.At(offset);
        if (!byte || array_.Program(page + offset, *byte)) continue;
        if (notErased++ == 0) firstNotErased = page + offset;
    }
    if (notErased) {
        Problem("%s over %u byte(s) not erased, the first at %06X", what.c_str(),
                static_cast<unsigned>(notErased), firstNotErased);
    }
    ++counters_.pagePrograms;
    counters_.bytesProgrammed += load.Count();
    if (load.Empty()) {
        Note("page program %06X with no byte loaded", page);
    } else {
        Note("page program %06X-%06X", load.First(), load.Last());
    }
    Start(Op::PageProgram, page, timing_.pageProgramUs);
}

// ---- Checks -----------------------------------------------------------------------------------

bool EbdFlashController::Refused(const std::string& what) {
    // True means refused, already counted and reported; the caller just returns.
    if (Unlocked()) return false;
    ++counters_.refused;
    Problem("%s refused: the array is locked", what.c_str());
    return true;
}

bool EbdFlashController::OutsideArray(uint32_t addr, const std::string& what) {
    if (array_.Contains(addr)) return false;
    Problem("%s is outside the %u KiB array", what.c_str(),
            static_cast<unsigned>(array_.Size() / 1024));
    return true;
}

void EbdFlashController::CheckTiming(const EbdTimingValue& expected, const std::string& what) {
    // The family has no register to check for this operation.
    if (expected.reg == kNone) return;
    const uint8_t value = Mem(expected.reg);
    if (value == expected.value) return;
    Problem("%s with %s (%04X) = %02X, not %02X: the part's programming margins are off",
            what.c_str(), expected.name, expected.reg, value, expected.value);
}

void EbdFlashController::CheckLoadCrossing() {
    // A stream that runs past its page would otherwise report again at each byte.
    if (crossingTold_ || !load_.Crossing()) return;
    crossingTold_ = true;
    Problem("page load of %06X crosses its page at %06X: the byte is not taken", load_.Page(),
            *load_.Crossing());
}

// ---- Records ----------------------------------------------------------------------------------

// A byte program right after the one before it lengthens that line.
void EbdFlashController::LogByteProgram(uint32_t addr) {
    // An empty `byteRunEnd_` equals no address, so the first program starts a new line. The log is
    // tested too, as there must be a line to take back.
    const bool goesOn = byteRunEnd_ == addr && !log_.empty();
    if (goesOn) log_.pop_back();
    // Programs at 0x1000 and 0x1001 log 001000-001000, then replace it with 001000-001001.
    const uint32_t first = goesOn ? byteRunStart_ : addr;
    Note("byte program %06X-%06X", first, addr);
    // Set after Note, which clears the end of the run.
    byteRunStart_ = first;
    byteRunEnd_ = addr + 1;
}

void EbdFlashController::Note(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    log_.push_back(FormatLineV(fmt, ap));
    va_end(ap);
    // Any other note ends the run, so a later byte program cannot remove that note from the log.
    byteRunEnd_.reset();
}

void EbdFlashController::Problem(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // Leaves the byte run alone, so a report between two programs does not split their line.
    problems_.push_back("embedded flash: " + FormatLineV(fmt, ap));
    va_end(ap);
}

void EbdFlashController::Changing(uint32_t first, uint32_t count, uint64_t us) {
    inProgress_.Begin(array_.Cells(), first, count, clock_.NowUs(), clock_.NowUs() + us);
}

EbdFlashController* AddEbdFlashController(EcChip& chip, plat::VirtualClock& clock) {
    // A second call for the same chip gives the controller it already has, with its cells and
    // counters.
    if (auto* present = chip.FindRegisters<EbdFlashController>()) return present;
    std::optional<EbdFlashFamily> family = EbdFlashFamilyOf(chip.ChipId());
    if (!family || chip.IsPlainMemory()) return nullptr;
    auto& controller = chip.Keep(std::make_unique<EbdFlashController>(clock, chip, *family));
    // Until this call the controller answers no register; the chip owns it by then.
    controller.Attach();
    return &controller;
}

}  // namespace bench
