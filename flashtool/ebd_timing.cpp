#include "flashtool/ebd_timing.h"

#include "ecaccess/register_helpers.h"
#include "flashtool/ebd_engine.h"
#include "flashtool/report_error.h"

namespace {

// On the 4F70 family the miscB timing is set with bit 2 of 0xFF1D set and bits 1-0 clear (bit 2
// also hides the chip ID behind regMiscB's address). 0xFF1D is left so: the saved timing byte
// goes back to the register it was read from.
constexpr uint16_t kRegTimingSelect = 0xFF1D;
constexpr uint8_t kTimingSelectClear = 0x03;
constexpr uint8_t kTimingSelectSet = 0x04;

int16_t ValueFor(const TimingRow& row, EfMode mode) {
    return row[static_cast<size_t>(mode)];
}

// Reads `reg` (kept) and writes `value`.
SavedTiming SaveSet(EcConnection* conn, uint16_t reg, uint8_t value) {
    SavedTiming saved;
    saved.reg = reg;
    uint8_t old = 0;
    if (!ReadReg(conn, reg, &old)) {
        saved.ok = false;
        return saved;
    }
    saved.value = old;
    saved.ok = WriteReg(conn, reg, value) != 0;
    return saved;
}

// SaveSet, then the value read back: an erase or program with a timing value the register does
// not hold runs outside the part's margins, which no verify can see, so a value that did not
// arrive fails the step (the byte kept is still put back). Only for regXbiA and regXbiB, which
// read what was written; the 4F70 family's regMiscB shares its address with the chip ID.
SavedTiming SaveSetChecked(EcConnection* conn, uint16_t reg, uint8_t value) {
    SavedTiming saved = SaveSet(conn, reg, value);
    if (!saved.ok) return saved;
    uint8_t now = 0;
    saved.ok = ReadReg(conn, reg, &now) != 0;
    if (saved.ok && now != value) {
        ReportError("Timing register %04X holds %02X, not %02X.\n", reg, now, value);
        saved.ok = false;
    }
    return saved;
}

int SelectTimingRegister(EcConnection* conn) {
    uint8_t select = 0;
    if (!ReadReg(conn, kRegTimingSelect, &select)) return 0;
    select = static_cast<uint8_t>((select & ~kTimingSelectClear) | kTimingSelectSet);
    return WriteReg(conn, kRegTimingSelect, select);
}

SavedTiming Failed() {
    SavedTiming saved;
    saved.ok = false;
    return saved;
}

}  // namespace

SavedTiming SaveSetMiscB(FlashEngine* engine, EfMode mode) {
    EcConnection* conn = engine->conn;
    const EbdEngineState& state = EbdState(engine);
    int16_t value = ValueFor(state.family->miscB, mode);
    if (value == kNoTiming) return {};
    if (state.family->readsTimingMark) {
        if (!state.hasTimingMark) return {};
        if (!SelectTimingRegister(conn)) return Failed();
    }
    return SaveSet(conn, conn->map.regMiscB, static_cast<uint8_t>(value));
}

SavedTiming SaveSetXbiA(FlashEngine* engine, EfMode mode) {
    int16_t value = ValueFor(EbdState(engine).family->xbiA, mode);
    if (value == kNoTiming) return {};
    return SaveSetChecked(engine->conn, engine->conn->map.regXbiA, static_cast<uint8_t>(value));
}

SavedTiming SaveSetXbiB(FlashEngine* engine) {
    int16_t value = ValueFor(EbdState(engine).family->xbiB, EfMode::PageWrite);
    if (value == kNoTiming) return {};
    return SaveSetChecked(engine->conn, engine->conn->map.regXbiB, static_cast<uint8_t>(value));
}

int RestoreTiming(FlashEngine* engine, const SavedTiming& saved) {
    if (saved.value < 0) return 1;
    return WriteReg(engine->conn, saved.reg, static_cast<uint8_t>(saved.value));
}

TimingFrame SaveSetEraseTiming(FlashEngine* engine, EfMode mode) {
    TimingFrame frame;
    frame.first = SaveSetMiscB(engine, mode);
    if (frame.first.ok) frame.second = SaveSetXbiA(engine, mode);
    return frame;
}

TimingFrame SaveSetProgramTiming(FlashEngine* engine) {
    TimingFrame frame;
    frame.first = SaveSetMiscB(engine, EfMode::PageWrite);
    if (frame.first.ok) frame.second = SaveSetXbiB(engine);
    return frame;
}

void RestoreTimingFrame(FlashEngine* engine, const TimingFrame& frame) {
    RestoreTiming(engine, frame.second);
    RestoreTiming(engine, frame.first);
}
