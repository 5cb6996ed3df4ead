// The SPI flash engine against the bench's SPI host and flash parts: identification from both
// lists, erase, program and read on every built-in part, the command sequences the parts see,
// and how failures and time-outs end an operation.
#include "flashtool/spi_engine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/harness/board.h"
#include "bench/harness/output_capture.h"
#include "bench/models/spi_flash.h"
#include "bench/models/spi_host.h"
#include "ecaccess/ec_connection.h"
#include "flashtool/flash_engine.h"
#include "flashtool/report_error.h"
#include "flashtool/zelflash_access.h"
#include "tests/support/temp_path.h"
#include "tests/support/pattern.h"

namespace {

constexpr uint16_t kChipId = 0x5D10;  // an EC without embedded flash

const bench::SpiFlashPart& Part(const char* name) {
    const bench::SpiFlashPart* part = bench::FindSpiFlashPart(name);
    if (!part) ADD_FAILURE() << "no bench part " << name;
    return part ? *part : bench::DefaultSpiFlashPart();
}

std::string TempPath(const std::string& name) {
    return test::TempPath("spi_engine", name);
}

// A board with an EC whose SPI host has `part` behind it (none: nothing answers), the
// connection the flash tool opens on it, and the engine once created.
class SpiBench {
  public:
    explicit SpiBench(const bench::SpiFlashPart* part) {
        ResetEcAccessState(kZelflashAccess);
        mute = false;
        chip_ = board_.AddIndexedEc(kChipId);
        std::unique_ptr<bench::SpiFlash> flash;
        if (part) flash = std::make_unique<bench::SpiFlash>(board_.Clock(), *part);
        host_ = &chip_->Keep(std::make_unique<bench::SpiHost>(
            board_.Clock(), bench::SpiHost::LayoutOf(kChipId), std::move(flash)));
        host_->AttachTo(*chip_);
        board_.Install();
        ConnConfig config{};
        config.indexBase = bench::IndexWindow::kDefaultBase;
        conn_ = OpenConnection(_CONN_IDX, config);
        EXPECT_NE(conn_, nullptr) << out.Text();
    }
    explicit SpiBench(const bench::SpiFlashPart& part) : SpiBench(&part) {}

    ~SpiBench() {
        if (engine_) engine_->destroy(engine_);
        if (conn_) CloseConnection(conn_);
        ResetEcAccessState(kZelflashAccess);
    }

    // The engine, or none; what creation printed is in `out`, alone.
    FlashEngine* Create(const char* flashListPath = nullptr) {
        out.Clear();
        engine_ = CreateSpiEngine(conn_, flashListPath);
        return engine_;
    }
    // The engine created with the flash list file `text`.
    FlashEngine* CreateWithList(const std::string& text) {
        std::string path = TempPath("FlashRom.def");
        std::ofstream(path, std::ios::binary) << text;
        FlashEngine* engine = Create(path.c_str());
        std::remove(path.c_str());
        return engine;
    }

    bench::Board& Board() { return board_; }
    bench::SpiHost& Host() { return *host_; }
    bench::SpiFlash& Flash() { return *host_->Flash(); }
    EcConnection* Conn() { return conn_; }
    FlashEngine* Engine() { return engine_; }
    std::vector<std::string> Problems() const { return board_.Problems(); }

  private:
    bench::Board board_;
    bench::EcChip* chip_ = nullptr;
    bench::SpiHost* host_ = nullptr;
    EcConnection* conn_ = nullptr;
    FlashEngine* engine_ = nullptr;

  public:
    bench::OutputCapture out;
};

// The transactions of the part's log whose opcode is one of `ops` (all when empty), as
// "opcode[@address][+bytes taken]".
std::vector<std::string> Commands(const bench::SpiFlash& flash, std::vector<uint8_t> ops = {}) {
    std::vector<std::string> lines;
    for (const bench::SpiTransaction& t : flash.Log()) {
        if (!ops.empty() && std::find(ops.begin(), ops.end(), t.opcode) == ops.end()) continue;
        char text[32];
        int n = std::snprintf(text, sizeof text, "%02X", t.opcode);
        if (t.address) n += std::snprintf(text + n, sizeof text - n, "@%06X", *t.address);
        if (t.bytesIn) std::snprintf(text + n, sizeof text - n, "+%u", t.bytesIn);
        lines.push_back(text);
    }
    return lines;
}

std::vector<uint8_t> ReadBack(FlashEngine* engine, uint32_t addr, uint32_t len) {
    std::vector<uint8_t> bytes(len);
    EXPECT_TRUE(engine->read(engine, addr, bytes.data(), len));
    return bytes;
}

std::vector<uint8_t> Contents(bench::SpiFlash& flash, uint32_t addr, uint32_t len) {
    return {flash.Contents().begin() + addr, flash.Contents().begin() + addr + len};
}

uint32_t Len(const std::vector<uint8_t>& bytes) {
    return static_cast<uint32_t>(bytes.size());
}

// ---- Every built-in part ----------------------------------------------------------------------

class EveryPart : public ::testing::TestWithParam<bench::SpiFlashPart> {};

std::string PartName(const ::testing::TestParamInfo<bench::SpiFlashPart>& info) {
    return info.param.name;
}

// Sector 1 holds old bytes; it is erased and programmed from an odd address across page and
// unit boundaries, and read back, while its neighbours keep theirs.
TEST_P(EveryPart, IdentifiesErasesProgramsAndReads) {
    const bench::SpiFlashPart& part = GetParam();
    SpiBench b(part);
    FlashEngine* engine = b.Create();
    ASSERT_NE(engine, nullptr) << b.out.Text();
    EXPECT_EQ(b.out.Text(), "");
    EXPECT_EQ(engine->flashSize(engine), part.Size());
    EXPECT_EQ(engine->sectorSize(engine), 4096u);

    b.Flash().Load(0x0000, std::vector<uint8_t>(0x3000, 0x00));
    ASSERT_TRUE(engine->sectorErase(engine, 1, 1)) << b.out.Text();
    std::vector<uint8_t> data = test::Pattern(0x203, 3);
    ASSERT_TRUE(engine->write(engine, 0x10FF, data.data(), Len(data))) << b.out.Text();

    std::vector<uint8_t> expected(0x1000, 0xFF);
    std::copy(data.begin(), data.end(), expected.begin() + 0xFF);
    EXPECT_EQ(ReadBack(engine, 0x1000, 0x1000), expected);
    EXPECT_EQ(Contents(b.Flash(), 0x1000, 0x1000), expected);
    EXPECT_EQ(Contents(b.Flash(), 0x0FFF, 1), std::vector<uint8_t>{0x00});
    EXPECT_EQ(Contents(b.Flash(), 0x2000, 1), std::vector<uint8_t>{0x00});

    const bench::SpiFlashCounters& n = b.Flash().Counters();
    switch (part.program) {
        case bench::SpiProgramKind::Page:
            EXPECT_EQ(n.pagePrograms, 4u);  // 0x10FF, 0x1100, 0x1200, 0x1300
            EXPECT_EQ(n.aaiUnits, 0u);
            break;
        case bench::SpiProgramKind::AaiByte:
            EXPECT_EQ(n.aaiUnits, 0x203u);
            EXPECT_EQ(n.bytePrograms, 0u);
            break;
        case bench::SpiProgramKind::AaiWord:
            EXPECT_EQ(n.aaiUnits, 0x101u);
            EXPECT_EQ(n.bytePrograms, 1u);  // the odd first byte; 0x202 bytes remain, all words
            break;
    }
    EXPECT_EQ(b.out.Text(), "");
    EXPECT_EQ(b.Problems(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, EveryPart, ::testing::ValuesIn(bench::BuiltInSpiFlashParts()),
                         PartName);

// A chip erase clears every byte, on a part that came protected too.
TEST(SpiEngine, ChipEraseClearsTheWholePart) {
    for (const char* name : {"Pm25LV010", "SST25LF080A"}) {
        SCOPED_TRACE(name);
        SpiBench b(Part(name));
        FlashEngine* engine = b.Create();
        ASSERT_NE(engine, nullptr) << b.out.Text();
        b.Flash().Fill(0x5A);
        ASSERT_TRUE(engine->chipErase(engine)) << b.out.Text();
        EXPECT_EQ(b.Flash().Contents(), std::vector<uint8_t>(b.Flash().Size(), 0xFF));
        EXPECT_EQ(b.Problems(), std::vector<std::string>{});
    }
}

// ---- Command sequences ----------------------------------------------------------------------

TEST(SpiEngine, TenBytesAcrossAPageEndAreTwoPagePrograms) {
    SpiBench b(Part("W25X80"));
    FlashEngine* engine = b.Create();
    ASSERT_NE(engine, nullptr) << b.out.Text();
    std::vector<uint8_t> data = test::Pattern(10, 3);
    ASSERT_TRUE(engine->write(engine, 0x1FE, data.data(), Len(data)));
    EXPECT_EQ(Commands(b.Flash(), {0x02}),
              (std::vector<std::string>{"02@0001FE+2", "02@000200+8"}));
    EXPECT_EQ(Contents(b.Flash(), 0x1FE, 10), data);
}

TEST(SpiEngine, AaiWordFromAnOddAddressProgramsBytesAroundTheWords) {
    SpiBench b(Part("SST25VF080B"));
    FlashEngine* engine = b.Create();
    ASSERT_NE(engine, nullptr) << b.out.Text();
    std::vector<uint8_t> data = test::Pattern(6, 3);
    ASSERT_TRUE(engine->write(engine, 0x101, data.data(), Len(data)));
    EXPECT_EQ(
        Commands(b.Flash(), {0x02, 0xAD, 0x04}),
        (std::vector<std::string>{"02@000101+1", "AD@000102+2", "AD+2", "04", "02@000106+1"}));
    EXPECT_EQ(Contents(b.Flash(), 0x101, 6), data);
    EXPECT_EQ(b.Problems(), std::vector<std::string>{});
}

TEST(SpiEngine, EachErasedSectorHasItsOwnUnprotect) {
    SpiBench b(Part("W25X80"));
    FlashEngine* engine = b.Create();
    ASSERT_NE(engine, nullptr) << b.out.Text();
    b.Flash().Load(0x2000, std::vector<uint8_t>(0x4000, 0x00));
    b.Flash().ClearLog();
    ASSERT_TRUE(engine->sectorErase(engine, 3, 2));
    // Status reads (05) left out: WREN, the status write, WREN, the erase.
    EXPECT_EQ(Commands(b.Flash(), {0x06, 0x01, 0x20}),
              (std::vector<std::string>{"06", "01+1", "06", "20@003000", "06", "01+1", "06",
                                        "20@004000"}));
    std::vector<uint8_t> expected(0x4000, 0x00);
    std::fill(expected.begin() + 0x1000, expected.begin() + 0x3000, 0xFF);
    EXPECT_EQ(Contents(b.Flash(), 0x2000, 0x4000), expected);
}

// The status write of a part that wants it follows EWSR directly.
TEST(SpiEngine, EwsrPartsGetEwsrBeforeTheStatusWrite) {
    SpiBench b(Part("TS25L020A"));
    FlashEngine* engine = b.Create();
    ASSERT_NE(engine, nullptr) << b.out.Text();
    b.Flash().ClearLog();
    ASSERT_TRUE(engine->sectorErase(engine, 0, 1));
    EXPECT_EQ(Commands(b.Flash(), {0x06, 0x50, 0x01, 0x20}),
              (std::vector<std::string>{"06", "50", "01+1", "06", "20@000000"}));
    EXPECT_EQ(b.Problems(), std::vector<std::string>{});
}

// A part clears WEL once it has carried an erase or a program out; one it ignored (a command a
// wrong list entry gave it) leaves WEL set, and the operation fails with the flash as it was.
TEST(SpiEngine, AnEraseOrProgramThePartIgnoredFails) {
    enum class Op { SectorErase, ChipErase, Write };
    struct Case {
        const char* part;
        std::string list;
        Op op;
        std::string message;
    };
    const std::string w25x80 = "[EF3014]\nFLASH_SIZE = 1024\nSECTOR_SIZE = 4096\n";
    const Case cases[] = {
        {"W25X80", w25x80 + "CMD_SECTOR_ERASE = 0xD8\n", Op::SectorErase,
         "sts.WEL=1 after SectorErase()\n"},
        {"W25X80", w25x80 + "CMD_CHIP_ERASE = 0x60\n", Op::ChipErase,
         "sts.WEL=1 after ChipErase()\n"},
        // 02 on an AAI part programs one byte and takes no more.
        {"SST25VF080B",
         "[BF258E]\nFLASH_SIZE = 1024\nSECTOR_SIZE = 4096\nCMD_PROG = 0x02\n"
         "CMD_WRITE_STAT_EN = 0x50\n",
         Op::Write, "sts.WEL=1 after PageProgram()\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        SpiBench b(Part(c.part));
        FlashEngine* engine = b.CreateWithList(c.list);
        ASSERT_NE(engine, nullptr) << b.out.Text();
        if (c.op != Op::Write) b.Flash().Fill(0x00);
        const std::vector<uint8_t> before = b.Flash().Contents();
        std::vector<uint8_t> data = test::Pattern(0x20, 3);
        b.out.Clear();
        int ok = c.op == Op::SectorErase ? engine->sectorErase(engine, 1, 1)
                 : c.op == Op::ChipErase ? engine->chipErase(engine)
                                         : engine->write(engine, 0x100, data.data(), Len(data));
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(b.out.Text(), c.message);
        EXPECT_TRUE(b.Flash().Contents() == before);
    }
}

// ---- Identification -------------------------------------------------------------------------

TEST(SpiEngine, APartWithoutJedecIdIsFoundThroughAB) {
    SpiBench b(Part("SST25LF080A"));
    FlashEngine* engine = b.Create();
    ASSERT_NE(engine, nullptr) << b.out.Text();
    EXPECT_EQ(b.out.Text(), "");
    EXPECT_EQ(Commands(b.Flash(), {0x9F, 0xAB, 0x90}),
              (std::vector<std::string>{"9F", "AB@000000"}));
    EXPECT_EQ(SpiState(engine)->desc.jedecId, 0x00BF80u);
    EXPECT_EQ(SpiState(engine)->desc.programMode, SpiProgramMode::AaiByte);
    EXPECT_EQ(SpiState(engine)->desc.opProgram, 0xAF);
    EXPECT_STREQ(SpiState(engine)->desc.model, "SST25LF080A");
}

TEST(SpiEngine, WithoutAMatchTheIdsOfAllThreeCommandsAreShown) {
    const char* kNoMatch =
        "No matching flash ID found in the (built-in) INI file, or bad INI path or format.\n";
    struct Case {
        const char* name;
        std::optional<bench::SpiFlashPart> part;
        std::string output;
    };
    const Case cases[] = {
        {"an unknown part",
         bench::PartFromDescription({.name = "X", .id = 0x123456, .sizeKiB = 64}),
         std::string("SPI flash ID = 0x123456, using 0x9F command\n"
                     "SPI flash ID = 0x001256, using 0xAB command\n"
                     "SPI flash ID = 0x001256, using 0x90 command\n") +
             kNoMatch},
        {"no part at all", std::nullopt,
         std::string("SPI flash ID = 0x000000, using 0x9F command\n"
                     "SPI flash ID = 0x000000, using 0xAB command\n"
                     "SPI flash ID = 0x000000, using 0x90 command\n") +
             kNoMatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpiBench b(c.part ? &*c.part : nullptr);
        EXPECT_EQ(b.Create(), nullptr);
        EXPECT_EQ(b.out.Text(), c.output);
    }
}

// What a flash list file does to identification: its entries come first, and an entry the engine
// cannot use stops the search of the file, after which the built-in list is still searched.
TEST(SpiEngine, TheFileListComesFirstAndARefusedEntryEndsItsSearch) {
    const bench::SpiFlashPart unknown =
        bench::PartFromDescription({.name = "X", .id = 0x123456, .sizeKiB = 64});
    struct Case {
        const char* name;
        const bench::SpiFlashPart& part;
        std::string list;
        std::string output;
        uint32_t flashSize;  // 0: no engine
    };
    const Case cases[] = {
        {"an entry of the file", Part("W25X80"),
         "[EF3014]\nFLASH = file\nFLASH_SIZE = 512\nSECTOR_SIZE = 4096\n", "", 0x80000},
        {"a part the built-in list does not know", unknown,
         "[123456]\nFLASH_SIZE = 64\nSECTOR_SIZE = 4096\n", "", 0x10000},
        {"AAI without Tbp", Part("SST25VF080B"),
         "[BF258E]\nFLASH_SIZE = 512\nSECTOR_SIZE = 4096\nCMD_PROG = 0xAD\n",
         "AAI or AAI-word specified without specifying Tbp.\n", 0x100000},
        {"a program command the engine lacks, and a later equal entry not tried", Part("W25X80"),
         "[EF3014]\nFLASH_SIZE = 512\nSECTOR_SIZE = 4096\nCMD_PROG = 0x03\n"
         "[EF3014]\nFLASH_SIZE = 256\nSECTOR_SIZE = 4096\n",
         "Unsupported program cmd: 0x03\n", 0x100000},
        {"no sizes", Part("W25X80"), "[EF3014]\nFLASH = W25X80\n",
         "FLASH_SIZE or SECTOR_SIZE of 0 specified for flash ID 0xEF3014.\n", 0x100000},
        {"no sector size", Part("W25X80"), "[EF3014]\nFLASH_SIZE = 512\n",
         "FLASH_SIZE or SECTOR_SIZE of 0 specified for flash ID 0xEF3014.\n", 0x100000},
        {"beyond three address bytes", Part("W25X80"),
         "[EF3014]\nFLASH_SIZE = 32768\nSECTOR_SIZE = 4096\n",
         "FLASH_SIZE of 32768 KiB specified for flash ID 0xEF3014 is beyond 3-byte addresses.\n",
         0x100000},
        {"a refused 9F entry, then the AB ID in the file", unknown,
         "[123456]\nCMD_PROG = 0x03\n[1256]\nFLASH_SIZE = 32\nSECTOR_SIZE = 4096\n",
         "Unsupported program cmd: 0x03\n", 0x8000},
        {"a section name that is no number hides the rest of the file", Part("W25X80"),
         "[W25X40]\n[EF3014]\nFLASH_SIZE = 512\nSECTOR_SIZE = 4096\n", "", 0x100000},
        {"an invalid file", Part("W25X80"), "FLASH_SIZE = 512\n[EF3014]\n", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpiBench b(c.part);
        FlashEngine* engine = b.CreateWithList(c.list);
        EXPECT_EQ(b.out.Text(), c.output);
        ASSERT_EQ(engine != nullptr, c.flashSize != 0);
        if (engine) {
            EXPECT_EQ(engine->flashSize(engine), c.flashSize);
        }
    }
}

TEST(SpiEngine, DestroyDetachesWithoutTouchingTheFlash) {
    SpiBench b(Part("W25X80"));
    FlashEngine* engine = b.Create();
    ASSERT_NE(engine, nullptr);
    size_t logged = b.Flash().Log().size();
    engine->destroy(engine);
    EXPECT_EQ(engine->conn, nullptr);
    EXPECT_EQ(SpiState(engine), nullptr);
    EXPECT_EQ(b.Flash().Log().size(), logged);
}

// ---- Failures ------------------------------------------------------------------------------

// A connection whose register accesses can fail, as those of an SMBus tunnel do: it passes every
// access on to the connection's own transport and fails the one numbered `failAt` (from 1).
class FailingBus {
  public:
    explicit FailingBus(EcConnection* conn) : conn_(conn), inner_(conn->bus) {
        bus_ = *inner_;
        bus_.ctx = this;
        bus_.ReadRegs = Read;
        bus_.WriteRegs = Write;
        conn_->bus = &bus_;
    }
    ~FailingBus() { conn_->bus = inner_; }

    void FailAt(uint64_t n) { failAt_ = n; }
    uint64_t Accesses() const { return accesses_; }

  private:
    static FailingBus& Of(void* ctx) { return *static_cast<FailingBus*>(ctx); }
    bool Fails() { return ++accesses_ == failAt_; }
    static int Read(void* ctx, uint32_t addr, uint8_t* buf, int32_t len) {
        FailingBus& f = Of(ctx);
        return f.Fails() ? 0 : f.inner_->ReadRegs(f.inner_->ctx, addr, buf, len);
    }
    static int Write(void* ctx, uint32_t addr, const uint8_t* buf, int32_t len) {
        FailingBus& f = Of(ctx);
        return f.Fails() ? 0 : f.inner_->WriteRegs(f.inner_->ctx, addr, buf, len);
    }

    EcConnection* conn_;
    EcBus* inner_;
    EcBus bus_{};
    uint64_t failAt_ = 0;
    uint64_t accesses_ = 0;
};

// Every register access of an operation, failed in turn, fails the operation; an operation that
// reports success has had every access succeed.
TEST(SpiEngine, AFailedRegisterAccessFailsTheOperation) {
    struct Op {
        const char* name;
        const char* part;
        int (*run)(FlashEngine* engine);
    };
    static const std::vector<uint8_t> data = test::Pattern(5, 3);
    static uint8_t buf[5];
    const Op ops[] = {
        {"page write", "W25X80",
         [](FlashEngine* e) { return e->write(e, 0xFE, data.data(), Len(data)); }},
        {"AAI word write", "SST25VF080B",
         [](FlashEngine* e) { return e->write(e, 0x101, data.data(), Len(data)); }},
        {"sector erase", "W25X80", [](FlashEngine* e) { return e->sectorErase(e, 1, 1); }},
        {"read", "W25X80", [](FlashEngine* e) { return e->read(e, 0, buf, sizeof buf); }},
    };
    for (const Op& op : ops) {
        SCOPED_TRACE(op.name);
        uint64_t accesses = 0;
        {
            SpiBench b(Part(op.part));
            FlashEngine* engine = b.Create();
            ASSERT_NE(engine, nullptr) << b.out.Text();
            FailingBus bus(b.Conn());
            ASSERT_TRUE(op.run(engine));
            accesses = bus.Accesses();
        }
        // Every access of the command sequences at both ends; the status polls between them
        // (thousands during an erase) at an even spread.
        const uint64_t stride = accesses > 256 ? accesses / 64 : 1;
        for (uint64_t n = 1; n <= accesses; n += (n < 96 || n + 96 > accesses) ? 1 : stride) {
            SCOPED_TRACE(n);
            SpiBench b(Part(op.part));
            FlashEngine* engine = b.Create();
            ASSERT_NE(engine, nullptr) << b.out.Text();
            FailingBus bus(b.Conn());
            bus.FailAt(n);
            EXPECT_FALSE(op.run(engine));
        }
    }
}

// The transport carries a failed access no further: the flash is let go after the failed
// transfer, so the next command starts cleanly.
TEST(SpiEngine, AFailedTransferStillDeselectsTheFlash) {
    SpiBench b(Part("W25X80"));
    FlashEngine* engine = b.Create();
    ASSERT_NE(engine, nullptr) << b.out.Text();
    {
        FailingBus bus(b.Conn());
        bus.FailAt(3);  // control read, chip select, then the opcode's transfer
        uint8_t byte = 0;
        EXPECT_FALSE(engine->read(engine, 0, &byte, 1));
    }
    EXPECT_FALSE(b.Host().Selected());
    std::vector<uint8_t> data = test::Pattern(4, 3);
    EXPECT_TRUE(engine->write(engine, 0, data.data(), Len(data)));
    EXPECT_EQ(Contents(b.Flash(), 0, 4), data);
}

// The EC stops answering in the middle of a write: the host's busy bit reads set for good, and
// the wait for it gives up instead of hanging.
TEST(SpiEngine, AHostThatStaysBusyEndsTheOperation) {
    SpiBench b(Part("W25X80"));
    FlashEngine* engine = b.Create();
    ASSERT_NE(engine, nullptr) << b.out.Text();
    b.Board().Bus().SetCycleUs(1000);  // a slow bus, so that the seconds pass in few polls
    uint16_t dataOut = b.Host().Layout().dataOut;
    b.Board().Faults().Add({.op = bench::OpClass::EcWrite,
                            .nth = 12,
                            .action = bench::FaultAction::StopAnswering,
                            .first = dataOut,
                            .last = dataOut});
    std::vector<uint8_t> data = test::Pattern(16, 3);
    uint64_t start = b.Board().Clock().NowUs();
    EXPECT_FALSE(engine->write(engine, 0, data.data(), Len(data)));
    EXPECT_EQ(b.out.Text(), "WaitSpiHostIdle() time out !\n");
    uint64_t waited = b.Board().Clock().NowUs() - start;
    EXPECT_GE(waited, kSpiHostIdleSeconds * 1000000);
    EXPECT_LE(waited, (kSpiHostIdleSeconds + 2) * 1000000);
}

TEST(SpiEngine, AFlashThatStaysBusyTimesOutAfterTwentySeconds) {
    SpiBench b(Part("W25X80"));
    FlashEngine* engine = b.Create();
    ASSERT_NE(engine, nullptr) << b.out.Text();
    b.Flash().Timing().sectorEraseUs = 3600ull * 1000000;
    b.Board().Bus().SetCycleUs(1000);
    uint64_t start = b.Board().Clock().NowUs();
    EXPECT_FALSE(engine->sectorErase(engine, 0, 2));
    EXPECT_EQ(b.out.Text(), "WaitFlashReady() time out !\n");
    uint64_t waited = b.Board().Clock().NowUs() - start;
    EXPECT_GT(waited, 20 * 1000000ull);
    EXPECT_LE(waited, 23 * 1000000ull);
    EXPECT_EQ(b.Flash().Counters().sectorErases, 1u);  // the second sector was never started
}

}  // namespace
