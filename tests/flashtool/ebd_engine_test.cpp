// The embedded flash engine on bench boards: each family's chip behind an index window with its
// embedded-flash controller, the engine created over index I/O as the flash tool creates it, and
// the traffic read back from the port bus.
#include "flashtool/ebd_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/harness/board.h"
#include "bench/harness/fault_plan.h"
#include "bench/harness/output_capture.h"
#include "bench/models/ebd_flash_controller.h"
#include "ecaccess/access_profile.h"
#include "ecaccess/ec_connection.h"
#include "flashtool/ef_command.h"
#include "flashtool/flash_engine.h"
#include "flashtool/zelflash_access.h"
#include "tests/ecaccess/chip_debug_bus.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t size, uint8_t seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + seed + i / 256);
    return bytes;
}

// One EC register access through the index window.
struct EcAccess {
    bool write;
    uint16_t addr;
    uint8_t value;
};

// The EC register accesses the host makes through the window at the default base, read from
// the port bus's trace; with `withReads` false only the writes are kept (a long busy wait reads
// the status register millions of times).
class EcTraffic {
  public:
    explicit EcTraffic(bench::Board& board, bool withReads = true)
        : bus_(board.Bus()), withReads_(withReads) {
        bus_.SetTrace([this](const bench::PortEvent& event) { Record(event); });
    }
    ~EcTraffic() { bus_.SetTrace({}); }
    EcTraffic(const EcTraffic&) = delete;
    EcTraffic& operator=(const EcTraffic&) = delete;

    const std::vector<EcAccess>& Accesses() const { return accesses_; }
    void Clear() { accesses_.clear(); }

    Bytes WritesTo(uint16_t reg) const {
        Bytes values;
        for (const EcAccess& a : accesses_) {
            if (a.write && a.addr == reg) values.push_back(a.value);
        }
        return values;
    }

  private:
    static constexpr uint16_t kBase = bench::IndexWindow::kDefaultBase;

    void Record(const bench::PortEvent& event) {
        uint16_t offset = static_cast<uint16_t>(event.port - kBase);
        uint8_t value = static_cast<uint8_t>(event.value);
        if (event.write && offset == 1) high_ = value;
        if (event.write && offset == 2) low_ = value;
        if (offset != 3 || (!event.write && !withReads_)) return;
        accesses_.push_back({event.write, static_cast<uint16_t>(high_ << 8 | low_), value});
    }

    bench::PortBus& bus_;
    bool withReads_;
    uint8_t high_ = 0;
    uint8_t low_ = 0;
    std::vector<EcAccess> accesses_;
};

// The flash registers as the host writes them: every family but 7B5x, and 7B5x (no high
// address register; its byte to program sits where the others keep address bits 23-16).
struct FlashRegs {
    uint16_t ctrl, cmd, adrL, adrM, adrH, data2;
    bool hasAdrH;
};
constexpr FlashRegs kRegs{0xFEAD, 0xFEAC, 0xFEA8, 0xFEA9, 0xFEAA, 0xFEAB, true};
constexpr FlashRegs kRegs7B5x{0xFEA0, 0xFEA7, 0xFEA8, 0xFEA9, 0x0000, 0xFEAA, false};

const FlashRegs& RegsOf(uint16_t chipId) {
    return (chipId & 0xFFF0) == 0x7B50 ? kRegs7B5x : kRegs;
}

constexpr uint16_t kXbiA = 0x1030;
constexpr uint16_t kXbiB = 0x1031;

// A span of flash addresses the host named: programmed in one page load, or read in one run of
// consecutive EC addresses.
struct Span {
    uint32_t first;
    uint32_t count;
    bool operator==(const Span&) const = default;
};

void PrintTo(const Span& s, std::ostream* os) {
    *os << std::hex << "{0x" << s.first << ", 0x" << s.count << "}";
}

// The flash address the address registers held, followed through the writes.
class AddressFollower {
  public:
    explicit AddressFollower(const FlashRegs& regs) : regs_(regs) {}
    void See(const EcAccess& a) {
        if (!a.write) return;
        if (a.addr == regs_.adrL) low_ = a.value;
        if (a.addr == regs_.adrM) mid_ = a.value;
        if (regs_.hasAdrH && a.addr == regs_.adrH) high_ = a.value;
    }
    uint32_t Address() const { return uint32_t{high_} << 16 | uint32_t{mid_} << 8 | low_; }

  private:
    const FlashRegs& regs_;
    uint8_t low_ = 0, mid_ = 0, high_ = 0;
};

// The pages loaded and programmed (page load 0x80 ... program 0x70), each as the address the
// registers held at its first data byte (a stream starts where the address was set before it)
// and the number of data bytes loaded.
std::vector<Span> ProgrammedPieces(const EcTraffic& traffic, const FlashRegs& regs) {
    std::vector<Span> pieces;
    AddressFollower at(regs);
    bool loading = false;
    Span piece{};
    for (const EcAccess& a : traffic.Accesses()) {
        at.See(a);
        if (!a.write) continue;
        bool command = a.addr == regs.cmd;
        if (command && a.value == 0x80) {
            loading = true;
            piece = {0, 0};
        }
        if (loading && a.addr == regs.data2 && piece.count++ == 0) piece.first = at.Address();
        if (loading && command && a.value == 0x70) {
            pieces.push_back(piece);
            loading = false;
        }
    }
    return pieces;
}

// The addresses at which `cmd` was written to the command register.
std::vector<uint32_t> CommandsAt(const EcTraffic& traffic, const FlashRegs& regs, uint8_t cmd) {
    std::vector<uint32_t> at;
    AddressFollower address(regs);
    for (const EcAccess& a : traffic.Accesses()) {
        address.See(a);
        if (a.write && a.addr == regs.cmd && a.value == cmd) at.push_back(address.Address());
    }
    return at;
}

// Runs of reads of consecutive EC addresses in [first, last].
std::vector<Span> ReadRuns(const EcTraffic& traffic, uint16_t first, uint16_t last) {
    std::vector<Span> runs;
    for (const EcAccess& a : traffic.Accesses()) {
        if (a.write || a.addr < first || a.addr > last) continue;
        if (!runs.empty() && runs.back().first + runs.back().count == a.addr) {
            ++runs.back().count;
            continue;
        }
        runs.push_back({a.addr, 1});
    }
    return runs;
}

// A board with one chip behind the default window, a zelflash connection to it and the embedded
// flash engine on that connection.
struct EngineBoard {
    EngineBoard(uint16_t chipId, uint8_t rev)
        : chip(board.AddIndexedEc(std::make_unique<bench::EcChip>(chipId, rev))),
          flash(bench::AddEbdFlashController(*chip, board.Clock())),
          regs(RegsOf(chipId)) {
        board.Install();
        ResetEcAccessState(kZelflashAccess);
    }
    ~EngineBoard() { ResetEcAccessState(kZelflashAccess); }

    // Opens the connection and creates the engine; false (with the test failed) when either
    // fails.
    bool Start() {
        ConnConfig config{};
        config.indexBase = bench::IndexWindow::kDefaultBase;
        conn = OpenConnection(_CONN_IDX, config);
        if (!conn) return false;
        engine = CreateEbdEngine(conn);
        return engine != nullptr;
    }

    int Write(uint32_t addr, const Bytes& data) {
        return engine->write(engine, addr, data.data(), static_cast<uint32_t>(data.size()));
    }

    Bytes Read(uint32_t addr, uint32_t len) {
        Bytes bytes(len, 0x00);
        EXPECT_EQ(engine->read(engine, addr, bytes.data(), len), 1) << std::hex << addr;
        return bytes;
    }

    void ExpectNoProblems() const { EXPECT_EQ(board.Problems(), std::vector<std::string>{}); }

    bench::Board board;
    bench::EcChip* chip;
    bench::EbdFlashController* flash;  // none on a chip without an embedded flash
    const FlashRegs& regs;
    EcConnection* conn = nullptr;
    FlashEngine* engine = nullptr;
};

struct Family {
    const char* name;
    uint16_t chipId;
    uint8_t rev;
    uint32_t flashSize;
    uint32_t sectorSize;
};

const Family kFamilies[] = {
    {"4F70 A0", 0x4F70, 0xA0, 0x20000, 0},   {"4F70 A1", 0x4F70, 0xA1, 0x20000, 128},
    {"4F70 C0", 0x4F70, 0xC0, 0x20000, 128}, {"4F73 C2", 0x4F73, 0xC2, 0x20000, 128},
    {"4F85", 0x4F85, 0xA1, 0x20000, 128},    {"4F92", 0x4F92, 0xA0, 0x20000, 128},
    {"6E01", 0x6E01, 0xB0, 0x20000, 128},    {"7B52", 0x7B52, 0x10, 0x8000, 128},
};

// The timing registers a family sets around erase and program (7B5x's regMiscB, the others'
// regXbiA and regXbiB) hold this before and after.
constexpr uint16_t kTimingRegs[] = {0xF01F, kXbiA, kXbiB};
constexpr uint8_t kTimingBefore = 0x5B;

TEST(EbdEngine, EveryFamilyErasesWritesAndReadsBack) {
    // Across the end of bank 0 and several pages, starting inside a page.
    constexpr uint32_t kAt = 0x3F70;
    constexpr uint32_t kLen = 0x1A0;
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        EngineBoard eb(f.chipId, f.rev);
        for (uint16_t reg : kTimingRegs)
            eb.chip->Poke(reg, kTimingBefore);
        ASSERT_TRUE(eb.Start());
        FlashEngine* e = eb.engine;
        EXPECT_EQ(e->flashSize(e), f.flashSize);
        EXPECT_EQ(e->sectorSize(e), f.sectorSize);
        const Bytes data = Pattern(kLen, static_cast<uint8_t>(f.chipId));
        ASSERT_EQ(e->chipErase(e), 1);
        EXPECT_EQ(eb.Read(kAt - 0x10, kLen + 0x20), Bytes(kLen + 0x20, 0xFF));
        ASSERT_EQ(e->write(e, kAt, data.data(), kLen), 1);
        EXPECT_EQ(eb.Read(kAt, kLen), data);
        if (f.sectorSize != 0) {
            // The page of 0x4000 goes back to erased; its neighbours keep their bytes.
            ASSERT_EQ(e->sectorErase(e, 0x4000 / f.sectorSize, 1), 1);
            Bytes expected = data;
            std::fill(expected.begin() + (0x4000 - kAt), expected.begin() + (0x4080 - kAt), 0xFF);
            EXPECT_EQ(eb.Read(kAt, kLen), expected);
        }
        for (uint16_t reg : kTimingRegs)
            EXPECT_EQ(eb.chip->Peek(reg), kTimingBefore) << std::hex << reg;
        eb.ExpectNoProblems();
    }
}

TEST(EbdEngine, APageWriteLoadsEachPieceInsideItsPage) {
    // 200 bytes at 0x1F0: the rest of the page of 0x180, a whole page, and the start of the next.
    const std::vector<Span> pieces{{0x1F0, 0x10}, {0x200, 0x80}, {0x280, 0x38}};
    for (const Family& f : kFamilies) {
        if (f.sectorSize == 0) continue;
        SCOPED_TRACE(f.name);
        EngineBoard eb(f.chipId, f.rev);
        ASSERT_TRUE(eb.Start());
        const Bytes data = Pattern(200, 0x31);
        EcTraffic traffic(eb.board);
        ASSERT_EQ(eb.engine->write(eb.engine, 0x1F0, data.data(), 200), 1);
        EXPECT_EQ(ProgrammedPieces(traffic, eb.regs), pieces);
        // Set once at the start, then once more when the address reaches 0x200.
        EXPECT_EQ(traffic.WritesTo(eb.regs.adrM), (Bytes{0x01, 0x02}));
        EXPECT_EQ(eb.Read(0x1F0, 200), data);
        eb.ExpectNoProblems();
    }
}

TEST(EbdEngine, APageLoadStreamsOn4F8xAnd4F9xAndLatchesEachByteElsewhere) {
    struct Case {
        const char* name;
        uint16_t chipId;
        uint8_t rev;
        bool streams;
    };
    const Case cases[] = {{"4F85", 0x4F85, 0xA1, true},
                          {"4F92", 0x4F92, 0xA0, true},
                          {"6E01", 0x6E01, 0xB0, false},
                          {"4F70 C0", 0x4F70, 0xC0, false},
                          {"7B52", 0x7B52, 0x10, false}};
    const Bytes data = Pattern(8, 0x5C);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineBoard eb(c.chipId, c.rev);
        ASSERT_TRUE(eb.Start());
        EcTraffic traffic(eb.board);
        ASSERT_EQ(eb.Write(0x404, data), 1);
        Bytes streamed = c.streams ? Bytes{0x80, 0xA0, 0x70} : Bytes{};
        Bytes latched{0x80};
        latched.insert(latched.end(), data.size(), 0x02);
        latched.push_back(0x70);
        EXPECT_EQ(traffic.WritesTo(eb.regs.cmd), c.streams ? streamed : latched);
        EXPECT_EQ(traffic.WritesTo(0x102F), c.streams ? Bytes{0x01} : Bytes{});
        EXPECT_EQ(traffic.WritesTo(eb.regs.data2), data);
        eb.ExpectNoProblems();
    }
}

TEST(EbdEngine, AWindowReadOn6E0xReadsAcrossTwoBanks) {
    EngineBoard eb(0x6E01, 0xB0);
    ASSERT_TRUE(eb.Start());
    const Bytes data = Pattern(0x100, 0x77);
    ASSERT_EQ(eb.engine->write(eb.engine, 0x3F80, data.data(), 0x100), 1);
    EcTraffic traffic(eb.board);
    EXPECT_EQ(eb.Read(0x3F80, 0x100), data);
    EXPECT_EQ(ReadRuns(traffic, 0x8000, 0xBFFF),
              (std::vector<Span>{{0xBF80, 0x80}, {0x8000, 0x80}}));
    EXPECT_EQ(traffic.WritesTo(0x100B), (Bytes{0x00, 0x01}));
    EXPECT_EQ(traffic.WritesTo(0x100A), (Bytes{0x80, 0x00}));
    EXPECT_EQ(CommandsAt(traffic, eb.regs, 0x03), std::vector<uint32_t>{});
    eb.ExpectNoProblems();
}

TEST(EbdEngine, The4F70FamilyReadsThroughItsWindowFromRevisionC0) {
    struct Case {
        const char* name;
        uint16_t chipId;
        uint8_t rev;
        bool window;
    };
    const Case cases[] = {{"4F70 A0", 0x4F70, 0xA0, false},
                          {"4F70 A1", 0x4F70, 0xA1, false},
                          {"4F70 C0", 0x4F70, 0xC0, true},
                          {"4F7A D0", 0x4F7A, 0xD0, true}};
    constexpr uint16_t kBank = 0xFEA0, kGate = 0xFEA6;
    const Bytes data = Pattern(0x10, 0x4D);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineBoard eb(c.chipId, c.rev);
        ASSERT_TRUE(eb.Start());
        ASSERT_EQ(eb.Write(0, data), 1);
        // Bit 4 of the gate register shuts the window: it is opened for the read and shut again.
        eb.chip->Poke(kGate, 0x13);
        EcTraffic traffic(eb.board);
        EXPECT_EQ(eb.Read(0, 0x10), data);
        std::vector<Span> windowRuns = ReadRuns(traffic, 0x0000, 0x3FFF);
        EXPECT_EQ(windowRuns, c.window ? (std::vector<Span>{{0, 0x10}}) : std::vector<Span>{});
        EXPECT_EQ(traffic.WritesTo(kBank), c.window ? Bytes{0x80} : Bytes{});
        EXPECT_EQ(traffic.WritesTo(kGate), c.window ? (Bytes{0x03, 0x13}) : Bytes{});
        EXPECT_EQ(CommandsAt(traffic, eb.regs, 0x03).size(), c.window ? 0u : 0x10u);
        EXPECT_EQ(eb.chip->Peek(kGate), 0x13);
        eb.ExpectNoProblems();
    }
}

TEST(EbdEngine, ASectorEraseErasesEachPageAtItsAddress) {
    for (const Family& f : kFamilies) {
        if (f.sectorSize == 0) continue;
        SCOPED_TRACE(f.name);
        EngineBoard eb(f.chipId, f.rev);
        ASSERT_TRUE(eb.Start());
        const Bytes data = Pattern(0x200, 0x12);
        ASSERT_EQ(eb.Write(0x80, data), 1);
        EcTraffic traffic(eb.board);
        ASSERT_EQ(eb.engine->sectorErase(eb.engine, 2, 2), 1);
        EXPECT_EQ(CommandsAt(traffic, eb.regs, 0x20), (std::vector<uint32_t>{0x100, 0x180}));
        Bytes expected = data;
        std::fill(expected.begin() + 0x80, expected.begin() + 0x180, 0xFF);
        EXPECT_EQ(eb.Read(0x80, 0x200), expected);
        eb.ExpectNoProblems();
    }
}

// On 7B5x the high address byte's place holds the byte to program: it is written with data
// bytes only, never with an address.
TEST(EbdEngine, On7B5xTheHighAddressPlaceTakesOnlyDataBytes) {
    EngineBoard eb(0x7B52, 0x10);
    ASSERT_TRUE(eb.Start());
    EcTraffic traffic(eb.board);
    FlashEngine* e = eb.engine;
    ASSERT_EQ(e->chipErase(e), 1);
    ASSERT_EQ(e->sectorErase(e, 0xFF, 1), 1);
    eb.Read(0x7F00, 0x100);
    EXPECT_EQ(traffic.WritesTo(0xFEAA), Bytes{});
    const Bytes data = Pattern(0x90, 0x2E);
    ASSERT_EQ(eb.Write(0x7F70, data), 1);
    EXPECT_EQ(traffic.WritesTo(0xFEAA), data);
    eb.ExpectNoProblems();
}

TEST(EbdEngine, CreationUnlocksTheFlashBlockWithTheFamilysValue) {
    struct Case {
        const char* name;
        uint16_t chipId;
        uint8_t rev;
        std::vector<EcAccess> unlock;  // writes to 0x1000-0x1024, in order
    };
    auto sequence = [](uint8_t value) {
        return std::vector<EcAccess>{
            {true, 0x1021, 0x10}, {true, 0x1024, value}, {true, 0x1000, 0x80}, {true, 0x1001, 0}};
    };
    const Case cases[] = {{"4F85", 0x4F85, 0xA1, sequence(0x9C)},
                          {"4F92", 0x4F92, 0xA0, sequence(0x9C)},
                          {"6E01", 0x6E01, 0xB0, sequence(0xC9)},
                          {"4F70 C0", 0x4F70, 0xC0, {}},
                          {"7B52", 0x7B52, 0x10, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineBoard eb(c.chipId, c.rev);
        ConnConfig config{};
        config.indexBase = bench::IndexWindow::kDefaultBase;
        eb.conn = OpenConnection(_CONN_IDX, config);
        ASSERT_NE(eb.conn, nullptr);
        EcTraffic traffic(eb.board);
        ASSERT_NE(CreateEbdEngine(eb.conn), nullptr);
        std::vector<EcAccess> unlock;
        for (const EcAccess& a : traffic.Accesses()) {
            if (a.write && a.addr >= 0x1000 && a.addr <= 0x1024) unlock.push_back(a);
        }
        ASSERT_EQ(unlock.size(), c.unlock.size());
        for (size_t i = 0; i < unlock.size(); ++i) {
            EXPECT_EQ(unlock[i].addr, c.unlock[i].addr) << i;
            EXPECT_EQ(unlock[i].value, c.unlock[i].value) << i;
        }
        EXPECT_EQ(traffic.WritesTo(0xFE80), Bytes{0x48});
        eb.ExpectNoProblems();
    }
}

// An operation that fails after it set a timing value puts the value back: here the window
// stops answering at the operation's first command, so the controller reads busy until the wait
// gives up, and what the engine then writes is seen on the bus.
TEST(EbdEngine, TimingValuesArePutBackAfterAFailure) {
    enum class Op { ChipErase, SectorErase, Write };
    struct Case {
        const char* name;
        uint16_t chipId;
        uint8_t rev;
        Op op;
        uint16_t reg;
        uint8_t value;  // the value the operation sets
    };
    const Case cases[] = {
        {"4F85 chip erase", 0x4F85, 0xA1, Op::ChipErase, kXbiA, 0x12},
        {"6E01 chip erase", 0x6E01, 0xB0, Op::ChipErase, kXbiA, 0x0C},
        {"6E01 sector erase", 0x6E01, 0xB0, Op::SectorErase, kXbiA, 0x0D},
        {"4F92 write", 0x4F92, 0xA0, Op::Write, kXbiB, 0x07},
        {"6E01 write", 0x6E01, 0xB0, Op::Write, kXbiB, 0x09},
    };
    constexpr uint8_t kOld = 0x5B;
    const Bytes data = Pattern(0x40, 0x66);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineBoard eb(c.chipId, c.rev);
        ASSERT_TRUE(eb.Start());
        eb.chip->Poke(c.reg, kOld);
        bench::Fault silence;
        silence.op = bench::OpClass::EcWrite;
        silence.action = bench::FaultAction::StopAnswering;
        silence.first = silence.last = eb.regs.cmd;
        eb.board.Faults().Add(silence);
        EcTraffic writes(eb.board, false);
        bench::OutputCapture out;
        FlashEngine* e = eb.engine;
        int done = c.op == Op::ChipErase     ? e->chipErase(e)
                   : c.op == Op::SectorErase ? e->sectorErase(e, 4, 2)
                                             : eb.Write(0x100, data);
        EXPECT_EQ(done, 0);
        EXPECT_EQ(writes.WritesTo(c.reg), (Bytes{c.value, kOld}));
        EXPECT_EQ(out.Text(), "WaitEfReady() timeout! [FEAD] = FF\n");
    }
}

// A controller that never gets ready ends the operation after five to six seconds of the
// clock, with one line; the timing values set for it are back in place.
TEST(EbdEngine, AControllerThatStaysBusyEndsTheWaitWithItsLine) {
    struct Case {
        const char* name;
        uint16_t chipId;
        uint8_t rev;
        uint16_t timingReg;
        const char* message;
    };
    const Case cases[] = {
        {"4F85", 0x4F85, 0xA1, kXbiA, "WaitEfReady() timeout! [FEAD] = 0A\n"},
        {"7B52", 0x7B52, 0x10, 0xF01F, "WaitEfReady() timeout! [FEA0] = 10\n"},
    };
    constexpr uint8_t kOld = 0x4C;
    constexpr uint64_t kHourUs = 3'600'000'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineBoard eb(c.chipId, c.rev);
        ASSERT_TRUE(eb.Start());
        bench::EbdFlashTiming timing;
        timing.chipEraseUs = kHourUs;
        eb.flash->SetTiming(timing);
        eb.chip->Poke(c.timingReg, kOld);
        bench::OutputCapture out;
        uint64_t start = eb.board.Clock().NowUs();
        EXPECT_EQ(eb.engine->chipErase(eb.engine), 0);
        uint64_t waited = eb.board.Clock().NowUs() - start;
        EXPECT_GE(waited, kEfReadySeconds * 1'000'000u);
        EXPECT_LE(waited, (kEfReadySeconds + 1) * 1'000'000u + 100);
        EXPECT_EQ(out.Text(), c.message);
        EXPECT_EQ(eb.chip->Peek(c.timingReg), kOld);
    }
}

// The 4F70 family sets its miscB timing only when the information area carries the mark 0x3C
// at address 7 or 8: 0xFF1D gets bit 2 and loses bits 1-0 (and keeps them), and regMiscB gets
// 0x30 for an erase and 0x10 for a write, each put back afterwards.
TEST(EbdEngine, The4F70TimingMarkDecidesTheMiscBTiming) {
    struct Case {
        const char* name;
        uint8_t at7, at8;
        bool marked;
    };
    const Case cases[] = {{"mark at 7", 0x3C, 0xFF, true},
                          {"mark at 8", 0x00, 0x3C, true},
                          {"no mark", 0x3D, 0xC3, false}};
    constexpr uint16_t kSelect = 0xFF1D, kMiscB = 0xFF1E;
    const Bytes data = Pattern(4, 0x90);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineBoard eb(0x4F70, 0xC0);
        ASSERT_TRUE(eb.flash->SetInfoByte(0, 7, c.at7));
        ASSERT_TRUE(eb.flash->SetInfoByte(0, 8, c.at8));
        eb.chip->Poke(kSelect, 0x03);
        ASSERT_TRUE(eb.Start());
        FlashEngine* e = eb.engine;
        EcTraffic traffic(eb.board);
        ASSERT_EQ(e->chipErase(e), 1);
        ASSERT_EQ(e->sectorErase(e, 0, 1), 1);
        ASSERT_EQ(eb.Write(0, data), 1);
        Bytes select = traffic.WritesTo(kSelect);
        Bytes miscB = traffic.WritesTo(kMiscB);
        if (!c.marked) {
            EXPECT_EQ(select, Bytes{});
            EXPECT_EQ(miscB, Bytes{});
            continue;
        }
        EXPECT_EQ(select, (Bytes{0x04, 0x04, 0x04}));
        // Each setting is followed by the byte read before it.
        ASSERT_EQ(miscB.size(), 6u);
        EXPECT_EQ((Bytes{miscB[0], miscB[2], miscB[4]}), (Bytes{0x30, 0x30, 0x10}));
        eb.ExpectNoProblems();
    }
}

// The first 4F70 revision has no page stride and programs a byte at a time, as does a chip
// outside the embedded-flash families when the engine is forced on it; without a page stride a
// sector erase is refused before it touches the flash.
TEST(EbdEngine, WithoutAPageStrideBytesAreProgrammedOneByOne) {
    struct Case {
        const char* name;
        uint16_t chipId;
        uint8_t rev;
        uint32_t flashSize;
    };
    const Case cases[] = {{"4F70 A0", 0x4F70, 0xA0, 0x20000}, {"5D10", 0x5D10, 0xA2, 0}};
    const Bytes data = Pattern(5, 0xE1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineBoard eb(c.chipId, c.rev);
        ASSERT_TRUE(eb.Start());
        FlashEngine* e = eb.engine;
        EXPECT_EQ(e->flashSize(e), c.flashSize);
        EXPECT_EQ(e->sectorSize(e), 0u);
        EcTraffic traffic(eb.board);
        EXPECT_EQ(e->sectorErase(e, 1, 1), 0);
        EXPECT_EQ(traffic.Accesses().size(), 0u);
        ASSERT_EQ(eb.Write(0x1FE, data), 1);
        EXPECT_EQ(CommandsAt(traffic, eb.regs, 0x02),
                  (std::vector<uint32_t>{0x1FE, 0x1FF, 0x200, 0x201, 0x202}));
        EXPECT_EQ(traffic.WritesTo(eb.regs.cmd), Bytes(5, 0x02));
        EXPECT_EQ(traffic.WritesTo(eb.regs.data2), data);
        // Bits 15-8 are written again only where bits 7-0 wrapped.
        EXPECT_EQ(traffic.WritesTo(eb.regs.adrM), (Bytes{0x01, 0x02}));
        if (eb.flash) {
            EXPECT_EQ(eb.Read(0x1FE, static_cast<uint32_t>(data.size())), data);
        }
        eb.ExpectNoProblems();
    }
}

TEST(EbdEngine, ReadingOrWritingNothingTouchesNothing) {
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        EngineBoard eb(f.chipId, f.rev);
        ASSERT_TRUE(eb.Start());
        EcTraffic traffic(eb.board);
        uint8_t byte = 0x42;
        EXPECT_EQ(eb.engine->read(eb.engine, 0x100, &byte, 0), 1);
        EXPECT_EQ(eb.engine->write(eb.engine, 0x100, &byte, 0), 1);
        EXPECT_EQ(traffic.Accesses().size(), 0u);
    }
}

// Index I/O loads no trim, so the second trim phase of the creation is seen over the chip
// debug bus, which reaches the chip as a debug adapter would.
struct DebugBoard {
    DebugBoard()
        : chip(board.AddEc(std::make_unique<bench::EcChip>(0x4F85, 0xA1))),
          debug(chip, board.Clock()),
          profile(kZelflashAccess) {
        bench::AddEbdFlashController(chip, board.Clock())->LoadTrimmedPart();
        board.Install();
        ResetEcAccessState(profile.Profile());
        conn = OpenConnection(_CONN_VUX_FTSPI, ConnConfig{});
        debug.ClearLog();
    }
    ~DebugBoard() { ResetEcAccessState(kZelflashAccess); }

    bench::Board board;
    bench::EcChip& chip;
    ectest::ChipDebugBus debug;
    ectest::WithChipDebugBus profile;
    EcConnection* conn;
};

TEST(EbdEngine, CreationLoadsTheSecondTrimPhaseOnceTheBlockIsUnlocked) {
    DebugBoard db;
    ASSERT_NE(db.conn, nullptr);
    ASSERT_NE(CreateEbdEngine(db.conn), nullptr);
    std::string writes = db.debug.Writes();
    size_t unlocked = writes.find("W 1001 00\n");
    size_t trimmed = writes.find("W 1025 01\n");  // the phase's last step
    ASSERT_NE(unlocked, std::string::npos);
    ASSERT_NE(trimmed, std::string::npos);
    EXPECT_LT(unlocked, trimmed);
    EXPECT_EQ(db.board.Problems(), std::vector<std::string>{});
}

TEST(EbdEngine, AFailedTrimFailsTheCreation) {
    DebugBoard db;
    ASSERT_NE(db.conn, nullptr);
    db.debug.FailWriteTo(0x1025);
    bench::OutputCapture out;
    EXPECT_EQ(CreateEbdEngine(db.conn), nullptr);
    EXPECT_EQ(out.Text(), "EcLoadTrimData(1) failed.\n");
}

}  // namespace
