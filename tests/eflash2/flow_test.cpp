// gorvi end to end on the bench: update, download and erase of each eflash size, the progress
// rows, the retries, the endings and what each leaves behind on the EC.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gorvi_bench.h"

namespace {

using gorvi_test::ExpectCleanTraffic;
using gorvi_test::GorviBench;
using gorvi_test::TestImage;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t k128K = 0x20000;

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

bool Has(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
}

// Fewer status polls per byte; timing is not the point.
void Quick(GorviBench& b) {
    b.Ec().Times().takeUs = 1;
    b.Ec().Times().replyUs = 1;
}

class EachEflashSize : public ::testing::TestWithParam<uint32_t> {};

TEST_P(EachEflashSize, UpdateDownloadAndEraseEndToEnd) {
    const uint32_t size = GetParam();
    GorviBench b(size);
    Quick(b);
    const auto image = TestImage(size);
    auto file = b.WriteFile("ec.bin", image);

    ASSERT_EQ(b.Run({"/u", file}), 0) << b.Output();
    EXPECT_EQ(b.Eflash().Contents(), image);
    EXPECT_TRUE(Has(b.Output(), "\n Update EC Rom sucessfully! \n\n"));
    EXPECT_EQ(b.Ec().LeaveCount(), 1);
    ExpectCleanTraffic(b);

    ASSERT_EQ(b.Run({"/d", b.Path("out.bin")}), 0) << b.Output();
    EXPECT_EQ(b.ReadFile("out.bin"), image);
    EXPECT_TRUE(Has(b.Output(), "Save data to " + b.Path("out.bin") + " OK!\n"));
    EXPECT_EQ(b.Ec().LeaveCount(), 2);

    ASSERT_EQ(b.Run({"/er_eflash"}), 0) << b.Output();
    EXPECT_EQ(b.Eflash().Contents(), Bytes(size, 0xFF));
    const std::string kib = std::to_string(size / 1024);
    // One asterisk per 9828 bytes behind each label.
    const std::string stars((size - 1) / 9828 + 1, '*');
    // Each block's erase draws its own asterisks on row 7 from column 1, over the label; the rows
    // of the larger sizes run past 80 columns, so there the text is checked as written.
    EXPECT_TRUE(Has(b.Output(), " -- Erase " + kib + "K eflash OK. \n\n"));
    EXPECT_TRUE(Has(b.Output(), "Erase Verify...  : " + stars + " -- Erase Verify " + kib +
                                    "K eflash OK. \n\n"));
    if (size == 0x20000) {
        EXPECT_TRUE(b.Screen().Row(7).ends_with("* -- Erase 128K eflash OK.")) << b.Screen().Row(7);
        EXPECT_EQ(b.Screen().Row(9),
                  " Erase Verify...  : " + stars + " -- Erase Verify 128K eflash OK.");
    }
    EXPECT_EQ(b.Ec().LeaveCount(), 3);
    ExpectCleanTraffic(b);
}

INSTANTIATE_TEST_SUITE_P(Gorvi, EachEflashSize, ::testing::Values(0x20000u, 0x30000u, 0x40000u));

TEST(GorviFlow, DownloadWithoutANameWritesQunecBinOfTheEflashSize) {
    GorviBench b(0x30000);
    const auto image = TestImage(0x30000, 7);
    b.Eflash().Load(0, image);
    auto saved = std::filesystem::current_path();
    std::filesystem::current_path(b.Path(""));
    int status = b.Run({"/D"});
    std::filesystem::current_path(saved);
    ASSERT_EQ(status, 0) << b.Output();
    EXPECT_EQ(b.ReadFile("QUNEC.BIN"), image);
    EXPECT_TRUE(Has(b.Output(), "Save data to QUNEC.BIN OK!\n"));
}

// A port service between gorvi and the board that watches the command-port bytes and may change
// one of them, or one byte a fast read brings back.
struct FrameMeddler {
    static uint8_t In8(void* ctx, uint16_t port) {
        auto* self = static_cast<FrameMeddler*>(ctx);
        uint8_t value = self->bus->In8(port);
        if (port != 0x62 || !self->readArmed || !self->readFrameSent) return value;
        self->readFrameSent = false;
        if (self->bytesRead++ != self->corruptOffset) return value;
        self->readArmed = false;
        return static_cast<uint8_t>(value ^ 0x01);
    }
    static void Out8(void* ctx, uint16_t port, uint8_t value) {
        auto* self = static_cast<FrameMeddler*>(ctx);
        if (port == 0x66) value = self->Command(value);
        self->bus->Out8(port, value);
    }
    // The bytes after an opcode frame 0x02: the opcode, then address bytes after each 0x03.
    uint8_t Command(uint8_t value) {
        const bool opcode = last == 0x02;
        const bool written = last == 0x03;
        last = (opcode || written) ? 0 : value;
        if (!opcode && !written && value == 0x04) readFrameSent = currentOp == 0x0B;
        if (opcode) {
            currentOp = value;
            written_ = 0;
            if (value == 0x0B && ++fastReads == corruptFastRead) {
                readArmed = true;
                bytesRead = 0;
            }
            if (value == 0xD7) ++erases;
            return value;
        }
        if (written && currentOp == 0xD7 && ++written_ == 2 && erases == redirectErase) {
            return redirectTo;  // the middle address byte of that erase
        }
        return value;
    }

    bench::PortBus* bus;
    int corruptFastRead = 0;     // the fast read one of whose bytes comes back wrong; 0: none
    uint32_t corruptOffset = 0;  // which byte of it
    int redirectErase = 0;       // the erase whose address is changed; 0: none
    uint8_t redirectTo = 0;
    int fastReads = 0;
    int erases = 0;
    uint8_t last = 0;
    uint8_t currentOp = 0;
    int written_ = 0;
    bool readArmed = false;
    bool readFrameSent = false;  // a read frame of the fast read is waiting for its byte
    uint32_t bytesRead = 0;

    plat::PortOps Ops() {
        plat::PortOps ops = bus->Ops();
        ops.ctx = this;
        ops.in8 = In8;
        ops.out8 = Out8;
        return ops;
    }
};

// A data byte garbled on its way from the EC, in the first read of the eflash or in the read
// that checks it: no file (the old one kept), a clear line, status 1, and eflash mode left.
TEST(GorviFlow, DownloadThatReadsADifferentByteTwiceSavesNothing) {
    const auto image = TestImage(k128K, 5);
    const Bytes old(100, 0x33);
    uint64_t dataReads = 0;
    {
        GorviBench b;
        Quick(b);
        b.Eflash().Load(0, image);
        b.Board().Faults().Add(
            {bench::OpClass::PortRead, UINT64_MAX, bench::FaultAction::Drop, 0, 0x62, 0x62});
        ASSERT_EQ(b.Run({"/d", b.Path("out.bin")}), 0) << b.Output();
        dataReads = b.Board().Faults().Seen(0);
    }
    for (uint64_t nth : {dataReads / 4, dataReads * 3 / 4}) {
        GorviBench b;
        Quick(b);
        b.Eflash().Load(0, image);
        b.WriteFile("out.bin", old);
        b.Board().Faults().Add(
            {bench::OpClass::PortRead, nth, bench::FaultAction::Corrupt, 0x10, 0x62, 0x62});
        EXPECT_EQ(b.Run({"/d", b.Path("out.bin")}), 1) << nth;
        EXPECT_TRUE(Has(b.Output(), " -- Read Verify Fail at ")) << b.Output();
        EXPECT_FALSE(Has(b.Output(), "Save data")) << b.Output();
        EXPECT_EQ(b.ReadFile("out.bin"), old) << nth;
        EXPECT_EQ(b.Ec().LeaveCount(), 1) << nth;
        ExpectCleanTraffic(b);
    }
}

// The same with the byte garbled where a check that skips a byte would look away: the last byte
// of a block, and the last byte of the eflash, in the first read or in the one that checks it.
TEST(GorviFlow, DownloadChecksEveryByteItSaves) {
    const auto image = TestImage(k128K, 6);
    struct Case {
        int fastRead;
        uint32_t offset;
    };
    for (const Case c : {Case{1, 1023}, Case{2, 0x1FFFF}, Case{2, 0x53FF}, Case{1, 0}}) {
        GorviBench b;
        Quick(b);
        b.Eflash().Load(0, image);
        FrameMeddler meddler{&b.Board().Bus(), c.fastRead, c.offset};
        const plat::PortOps ops = meddler.Ops();
        EXPECT_EQ(b.Run({"/d", b.Path("out.bin")}, &ops), 1) << c.fastRead << " " << c.offset;
        EXPECT_FALSE(std::filesystem::exists(b.Path("out.bin"))) << c.offset;
    }
}

TEST(GorviFlow, ProgressRowsShowEverySixthBlockOrEveryAddress) {
    GorviBench b;
    auto file = b.WriteFile("ec.bin", TestImage(7 * 1024));
    ASSERT_EQ(b.Run({"/u", file}), 0) << b.Output();
    EXPECT_EQ(b.Screen().Row(1), "   QUN Flash Utility Version : D.2.9");
    EXPECT_EQ(b.Screen().Row(4), " Device ID           : FF FF C9 FF");
    EXPECT_EQ(b.Screen().Row(5), " SPI Vendor          : QUN eflash");
    // Blocks 0 and 6 draw an asterisk.
    EXPECT_EQ(b.Screen().Row(7), " Eraseing...         : **");
    EXPECT_EQ(b.Screen().Row(9), " Erase verify...     : **");
    EXPECT_EQ(b.Screen().Row(11), " Programing...       : **");
    EXPECT_EQ(b.Screen().Row(13), " Programe verfiy...  : **");
    EXPECT_EQ(b.Screen().Row(15), " Final verify...     : **");
    EXPECT_EQ(b.Screen().Attribute(), 0x1E);

    ASSERT_EQ(b.Run({"/u", file, "/detail"}), 0) << b.Output();
    EXPECT_EQ(b.Screen().Row(7), " Eraseing...         : 007K Address : 00001800h");
    EXPECT_EQ(b.Screen().Row(9), " Erase verify...     : 007K Address : 00001BFFh");
    EXPECT_EQ(b.Screen().Row(11), " Programing...       : 007K Address : 00001BFFh");
    EXPECT_EQ(b.Screen().Row(13), " Programe verfiy...  : 007K Address : 00001BFFh");
}

// Standard output that is a log or a pipe: lines as they come, nothing painted over.
TEST(GorviFlow, OutputThatIsNotATerminalIsPlainLines) {
    GorviBench b(0x40000);
    Quick(b);
    b.Screen().SetTerminal(false);
    auto file = b.WriteFile("ec.bin", TestImage(0x40000));
    ASSERT_EQ(b.Run({"/u", file}), 0) << b.Output();
    const std::string& log = b.Output();
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    EXPECT_LT(log.size(), 1500u) << log;
    EXPECT_TRUE(Has(log, "Device ID           : FF FF C9 FF \nSPI Vendor          : QUN eflash \n"))
        << log;
    EXPECT_TRUE(Has(log, "Updating 256K: every block erased, checked, programmed and verified\n"));
    for (int tenth = 1; tenth <= 10; ++tenth) {
        const std::string line = std::to_string(tenth * 10) + "% : ";
        EXPECT_EQ(Count(log, line), 1u) << line << "\n" << log;
    }
    EXPECT_TRUE(Has(log, " 100% : 256K of 256K\n"));
    EXPECT_TRUE(Has(log, "\n Update EC Rom sucessfully! \n\n"));

    // With /detail a line a block, not a line a byte.
    ASSERT_EQ(b.Run({"/u", b.WriteFile("small.bin", TestImage(0x4000)), "/detail"}), 0);
    EXPECT_EQ(Count(b.Output(), " done\n"), 16u);
    EXPECT_TRUE(Has(b.Output(), "016K Address : 00003C00h done\n"));
    EXPECT_LT(b.Output().size(), 1500u);
}

TEST(GorviFlow, PartBlockIsPaddedAndTheLimitAndReservedRangeAreKept) {
    struct Case {
        std::vector<std::string> options;
        uint32_t fileSize;
        std::vector<uint32_t> programmed;  // blocks that must equal the image (padded with 0xFF)
        std::vector<uint32_t> untouched;   // blocks that keep the 0x5A they started with
    };
    const Case cases[] = {
        {{}, 1500, {0, 1}, {2}},
        {{"/sizelt", "-lm2k"}, 5 * 1024, {0, 1}, {2, 3, 4}},
        {{"-sr2k", "-ps3k"}, 6 * 1024, {0, 4, 5}, {1, 2, 3, 6}},
        {{"-sr2k"}, 3 * 1024, {0, 1, 2}, {3}},
    };
    for (const auto& c : cases) {
        GorviBench b;
        b.Eflash().Load(0, Bytes(8 * 1024, 0x5A));
        auto image = TestImage(c.fileSize);
        auto args = c.options;
        args.insert(args.begin(), {"/u", b.WriteFile("ec.bin", image)});
        ASSERT_EQ(b.Run(args), 0) << b.Output();
        image.resize(8 * 1024, 0xFF);
        const auto& flash = b.Eflash().Contents();
        for (uint32_t k : c.programmed) {
            EXPECT_TRUE(std::equal(image.begin() + k * 1024, image.begin() + (k + 1) * 1024,
                                   flash.begin() + k * 1024))
                << "block " << k << " of " << c.fileSize;
        }
        for (uint32_t k : c.untouched) {
            EXPECT_EQ(Bytes(flash.begin() + k * 1024, flash.begin() + (k + 1) * 1024),
                      Bytes(1024, 0x5A))
                << "block " << k << " of " << c.fileSize;
        }
        ExpectCleanTraffic(b);
    }
}

// The erase and its check leave the reserved blocks alone, and check everything else: also what
// lies behind the reserved range.
TEST(GorviFlow, EraseAndItsCheckLeaveTheReservedRange) {
    struct Case {
        const char* name;
        uint32_t stuckBlock;  // a block that refuses its erase and keeps 0x77; 0: none
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"reserved blocks hold data", 0, 0, " -- Erase Verify 128K eflash OK. \n\n"},
        {"a block behind the range stays written", 20, 1,
         " -- Erase Verify Fail. \n\nCheck Eflash Blank Error!\n"},
        {"only the last byte of a block stays written", 21, 1,
         " -- Erase Verify Fail. \n\nCheck Eflash Blank Error!\n"},
    };
    for (const auto& c : cases) {
        GorviBench b;
        b.Eflash().Load(0x400, Bytes(3 * 1024, 0x5A));
        if (c.stuckBlock) {
            b.Eflash().ProtectTail(c.stuckBlock);       // refuses erases from there on
            b.Eflash().Load(0x1FFF0, Bytes(16, 0xFF));  // without its marker
            Bytes stuck(1024, 0x77);
            if (c.stuckBlock == 21) stuck = Bytes(1023, 0xFF), stuck.push_back(0x77);
            b.Eflash().Load(c.stuckBlock * 1024, stuck);
        }
        // The refusing blocks carry a protection marker: /ncp lets the erase go on.
        EXPECT_EQ(b.Run({"/er_eflash", "-sr2k", "-ps3k", "/ncp"}), c.status) << c.name;
        EXPECT_TRUE(Has(b.Output(), c.message)) << c.name << "\n" << b.Output();
        EXPECT_EQ(
            Bytes(b.Eflash().Contents().begin() + 0x400, b.Eflash().Contents().begin() + 0x1000),
            Bytes(3 * 1024, 0x5A))
            << c.name;
        EXPECT_EQ(b.Eflash().Count().erases, (c.stuckBlock ? c.stuckBlock : 128u) - 3u) << c.name;
        EXPECT_EQ(b.Ec().LeaveCount(), 1) << c.name;
    }
}

// An update that would write nothing is refused, never reported as a success.
TEST(GorviFlow, NothingToProgramIsRefused) {
    struct Case {
        const char* name;
        uint32_t fileSize;
        std::vector<std::string> options;
        std::string message;
    };
    const Case cases[] = {
        {"empty image", 0, {}, "\nYour bin file is empty, there is nothing to program!\n"},
        {"every block reserved",
         3 * 1024,
         {"-sr1k", "-ps3k"},
         "\nEvery block of the image is reserved (-sr, -ps), there is nothing to program!\n"},
    };
    for (const auto& c : cases) {
        GorviBench b;
        auto args = c.options;
        args.insert(args.begin(), {"/u", b.WriteFile("ec.bin", TestImage(c.fileSize))});
        EXPECT_EQ(b.Run(args), 1) << c.name;
        EXPECT_TRUE(Has(b.Output(), c.message)) << c.name << "\n" << b.Output();
        EXPECT_FALSE(Has(b.Output(), "sucessfully")) << c.name;
        EXPECT_EQ(b.Eflash().Count().erases, 0u) << c.name;
        EXPECT_EQ(b.Ec().LeaveCount(), 1) << c.name;
        ExpectCleanTraffic(b);
    }
}

TEST(GorviFlow, DisMirrorClearsTheMirrorByteUnlessItIsAA) {
    for (uint32_t size : {0x20000u, 0x40000u}) {
        auto id = bench::SecondVendorEc::ChipIdFor(size);
        uint32_t offset = id.id == 0x3A ? 0x4D : 0x8D;
        for (uint8_t mirror : {uint8_t{0x55}, uint8_t{0xAA}}) {
            GorviBench b(size);
            auto image = TestImage(1024);
            image[offset] = mirror;
            auto file = b.WriteFile("ec.bin", image);
            ASSERT_EQ(b.Run({"/u", file, "/dismirror"}), 0) << b.Output();
            EXPECT_EQ(b.Eflash().Contents()[offset], mirror == 0xAA ? 0xAA : 0x00) << size;
            EXPECT_EQ(b.ReadFile("ec.bin"), image);  // the file stays as it was
        }
    }
}

TEST(GorviFlow, VerifyMismatchInTheLastBlockStartsTheNextAttemptFromBlockZero) {
    GorviBench b;
    // With a two-block image the fifth fast read of an update is the verify of its last block.
    FrameMeddler meddler{&b.Board().Bus(), 5, 0};
    const plat::PortOps ops = meddler.Ops();
    const auto image = TestImage(2048);
    ASSERT_EQ(b.Run({"/u", b.WriteFile("ec.bin", image)}, &ops), 0) << b.Output();
    EXPECT_EQ(Count(b.Output(), " -- Programe Verify Fail. \n"), 1u);
    EXPECT_EQ(Count(b.Output(), "\nVerify Eflash Error!\n\n"), 1u);
    EXPECT_EQ(b.Eflash().Count().erases, 4u);
    EXPECT_EQ(b.Eflash().Count().wordPrograms, 4u * 512u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), b.Eflash().Contents().begin()));
    EXPECT_EQ(b.Ec().LeaveCount(), 1);
}

// The erase of block 2 goes to block 0, already programmed and verified: only the read-back of
// the whole range after the last block sees the hole, and the next attempt mends it.
TEST(GorviFlow, FinalVerifyCatchesABlockSpoiledAfterItsOwnCheck) {
    GorviBench b;
    FrameMeddler meddler{&b.Board().Bus(), 0, 0, 3, 0x00};
    const plat::PortOps ops = meddler.Ops();
    const auto image = TestImage(3 * 1024);
    ASSERT_EQ(b.Run({"/u", b.WriteFile("ec.bin", image)}, &ops), 0) << b.Output();
    EXPECT_TRUE(Has(b.Output(), " -- Final Verify Fail at 00000000h. \n\nVerify Eflash Error!\n"))
        << b.Output();
    EXPECT_EQ(Count(b.Output(), "Final verify...     : "), 2u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), b.Eflash().Contents().begin()));
    EXPECT_EQ(b.Eflash().Count().erases, 6u);
    EXPECT_EQ(b.Ec().LeaveCount(), 1);
}

TEST(GorviFlow, FailDelayCountsDownThreeMinutesOfVirtualTime) {
    GorviBench b;
    b.Eflash().ProtectTail(127);
    auto file = b.WriteFile("ec.bin", TestImage(1024));
    uint64_t startUs = b.Board().Clock().NowUs();
    auto wallStart = std::chrono::steady_clock::now();
    EXPECT_EQ(b.Run({"/u", file, "/faildelay"}), 1);
    auto wall = std::chrono::steady_clock::now() - wallStart;
    EXPECT_GE(b.Board().Clock().NowUs() - startUs, 180'000'000u);
    EXPECT_LT(wall, std::chrono::seconds(5));
    EXPECT_EQ(Count(b.Output(), "Eflash has been protected, Please use Zantor tool update !"), 3u);
    EXPECT_EQ(Count(b.Output(), "Please Wait 60 seconds, and this will retry again!\n"), 3u);
    EXPECT_EQ(Count(b.Output(), "Please Wait 1 seconds, and this will retry again!\n"), 3u);
    EXPECT_EQ(b.Screen().Row(16), "");
    EXPECT_EQ(b.Ec().LeaveCount(), 1);
}

TEST(GorviFlow, EveryEndingSendsItsCommandsAndLeavesEflashModeOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // "IMG" is the image file, "BIG" one larger than the eflash
        Bytes record;                   // the EC's end-of-run record
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"update", {"/u", "IMG"}, {0xDC, 0xFC}, 0, "\n Update EC Rom sucessfully! \n\n"},
        {"wexo", {"/u", "IMG", "/wexo"}, {0xDC, 0xFD}, 0, "sucessfully!"},
        // The watchdog reset takes the EC out of eflash mode: nothing is owed after it.
        {"reset", {"/u", "IMG", "/r"}, {0xDC, 0xFE, 0xAE}, 0, "EC will reset!"},
        {"shutdown", {"/u", "IMG", "/s"}, {0xDC, 0xFC, 0x59, 0xF9}, 0, "System will shutdown!"},
        {"reset and shutdown",
         {"/u", "IMG", "/r", "/s"},
         {0xDC, 0xFE, 0x59, 0xF9},
         0,
         "EC will reset!"},
        {"swdt",
         {"/u", "IMG", "/swdt"},
         {0xDC, 0xFB, 0x59, 0xF9, 0xFC},
         0,
         "System will shutdown!"},
        {"only reset", {"/r"}, {0xDC, 0xFE, 0xAE}, 0, "QUN EC Flash Update Tools"},
        {"only shutdown", {"/s"}, {0xDC, 0xFC, 0x59, 0xF9}, 0, ""},
        {"missing file", {"/u", "nothing.bin"}, {0xDC, 0xFC}, 1, "\nCan't find nothing.bin !"},
        {"no file name", {"/u"}, {0xDC, 0xFC}, 1, "\nCan't find  !"},
        {"too big",
         {"/u", "BIG"},
         {0xDC, 0xFC},
         1,
         "\nYour bin file is bigger than chip eflash size, Please Check again!\n"},
        {"limit above file",
         {"/u", "IMG", "/sizelt", "-lm8k"},
         {0xDC, 0xFC},
         1,
         "\nYour limit size is larger than binfile size, Please Check again!\n"},
        {"unwritable download",
         {"/d", "/no/such/folder/out.bin"},
         {0xDC, 0xFC},
         1,
         "\nCan't create /no/such/folder/out.bin !\n"},
    };
    for (const auto& c : cases) {
        GorviBench b;
        auto image = b.WriteFile("ec.bin", TestImage(4096));
        auto big = b.WriteFile("big.bin", Bytes(k128K + 1, 0xFF));
        auto args = c.args;
        for (auto& a : args)
            a = a == "IMG" ? image : a == "BIG" ? big : a;
        EXPECT_EQ(b.Run(args), c.status) << c.name << "\n" << b.Output();
        EXPECT_EQ(b.Ec().LogBytes(), c.record) << c.name;
        EXPECT_TRUE(Has(b.Output(), c.message)) << c.name << "\n" << b.Output();
        ExpectCleanTraffic(b);
    }
}

// The watchdog reset of /r takes the EC a while; the commands after it wait, within a bound, for
// the EC to come back, and when it does not, the run says that the update itself is done.
TEST(GorviFlow, CommandsAfterTheWatchdogResetWaitForTheEc) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        uint64_t resetUs;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"update and reset", {"/u", "IMG", "/r"}, 800000, 0, "EC will reset!"},
        {"reset only", {"/r"}, 800000, 0, "QUN EC Flash Update Tools"},
        {"EC gone after the update",
         {"/u", "IMG", "/r"},
         60000000,
         1,
         "\nThe EC did not come back after its reset, Please Check again!\n"
         "\nThe update itself completed; the EC did not take what follows its reset.\n"},
        {"EC gone, no update",
         {"/r"},
         60000000,
         1,
         "\nThe EC did not come back after its reset, Please Check again!\n"},
    };
    for (const auto& c : cases) {
        GorviBench b;
        b.Ec().Times().resetUs = c.resetUs;
        auto args = c.args;
        for (auto& a : args)
            a = a == "IMG" ? b.WriteFile("ec.bin", TestImage(2048)) : a;
        const uint64_t startUs = b.Board().Clock().NowUs();
        EXPECT_EQ(b.Run(args), c.status) << c.name << "\n" << b.Output();
        EXPECT_TRUE(Has(b.Output(), c.message)) << c.name << "\n" << b.Output();
        EXPECT_EQ(b.Ec().ResetCount(), 1) << c.name;
        EXPECT_LT(b.Board().Clock().NowUs() - startUs, 20'000'000u) << c.name << ": unbounded";
        if (c.status == 0) ExpectCleanTraffic(b);
        const bool updated = c.args.front() == "/u";
        EXPECT_EQ(Has(b.Output(), "The update itself completed"), updated && c.status) << c.name;
    }
}

TEST(GorviFlow, HandshakeFailuresEndWithStatusOneAndLeaveOnlyAnEcThatMayBeInEflashMode) {
    // The acknowledge is the second byte read at 0x62 (the first is the port check).
    const bench::Fault garbledAck{
        bench::OpClass::PortRead, 2, bench::FaultAction::Corrupt, 0x01, 0x62, 0x62};
    struct Case {
        const char* name;
        Bytes enterReply;
        std::optional<bench::Fault> fault;
        std::vector<std::string> args;
        std::string message;
        int status;
        Bytes record;
    };
    const Case cases[] = {
        // The EC answered without the acknowledge: still in normal mode, no leave command.
        {"no acknowledge", Bytes(10, 0x55), {}, {"/r"}, "\nEC ACK(0xFA) Fail. \n\n", 1, {0xDC}},
        {"no acknowledge, wexo",
         Bytes(10, 0x55),
         {},
         {"/r", "/wexo"},
         "EC ACK(0xFA) Fail.",
         1,
         {0xDC}},
        // The EC took 0xDC and entered eflash mode; the tool never saw its acknowledge.
        {"garbled acknowledge",
         {0xFA},
         garbledAck,
         {"/u", "x.bin"},
         "\nWait ACPI OBF time OUT, Please Check again!\n",
         1,
         {0xDC, 0xFC}},
        {"acknowledge tenth",
         {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0xFA},
         {},
         {"/r"},
         "Device ID",
         0,
         {0xDC, 0xFE, 0xAE}},
    };
    for (const auto& c : cases) {
        GorviBench b;
        b.Ec().SetEnterReply(c.enterReply);
        if (c.fault) b.Board().Faults().Add(*c.fault);
        EXPECT_EQ(b.Run(c.args), c.status) << c.name;
        EXPECT_TRUE(Has(b.Output(), c.message)) << c.name << b.Output();
        EXPECT_EQ(b.Ec().LogBytes(), c.record) << c.name;
        ExpectCleanTraffic(b);
    }

    // No EC at the pair: the message, one key, status 1.
    GorviBench none(k128K, false);
    none.Screen().PushChar('\n');
    EXPECT_EQ(none.Run({"/u", "x.bin", "/686c"}), 1);
    EXPECT_TRUE(Has(none.Output(), "Please Check IO port 686C first!!!\n"));
    EXPECT_EQ(none.Screen().CharsRead(), 1);
}

}  // namespace
