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

using gorvi_test::GorviBench;
using gorvi_test::TestImage;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t k128K = 0x20000;

void ExpectCleanTraffic(GorviBench& b) {
    for (const auto& e : b.Ec().Errors())
        ADD_FAILURE() << "EC: " << e;
    for (const auto& e : b.Eflash().Errors())
        ADD_FAILURE() << "eflash: " << e;
    EXPECT_FALSE(b.Ec().InEflashMode());
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class EachEflashSize : public ::testing::TestWithParam<uint32_t> {};

TEST_P(EachEflashSize, UpdateDownloadAndEraseEndToEnd) {
    const uint32_t size = GetParam();
    GorviBench b(size);
    const auto image = TestImage(size);
    auto file = b.WriteFile("ec.bin", image);

    ASSERT_EQ(b.Run({"/u", file}), 0) << b.Output();
    EXPECT_EQ(b.Eflash().Contents(), image);
    EXPECT_NE(b.Output().find("\n Update EC Rom sucessfully! \n\n"), std::string::npos);
    EXPECT_EQ(b.Ec().LeaveCount(), 1);
    ExpectCleanTraffic(b);

    ASSERT_EQ(b.Run({"/d", b.Path("out.bin")}), 0) << b.Output();
    EXPECT_EQ(b.ReadFile("out.bin"), image);
    EXPECT_NE(b.Output().find("Save data to " + b.Path("out.bin") + " OK!\n"), std::string::npos);
    EXPECT_EQ(b.Ec().LeaveCount(), 2);

    ASSERT_EQ(b.Run({"/er_eflash"}), 0) << b.Output();
    EXPECT_EQ(b.Eflash().Contents(), Bytes(size, 0xFF));
    const std::string kib = std::to_string(size / 1024);
    // One asterisk per 9828 bytes behind each label.
    const std::string stars((size - 1) / 9828 + 1, '*');
    // Each block's erase draws its own asterisks on row 7 from column 1, over the label; the rows
    // of the larger sizes run past 80 columns, so there the text is checked as written.
    EXPECT_NE(b.Output().find(" -- Erase " + kib + "K eflash OK. \n\n"), std::string::npos);
    EXPECT_NE(b.Output().find("Erase Verify...  : " + stars + " -- Erase Verify " + kib +
                              "K eflash OK. \n\n"),
              std::string::npos);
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
    EXPECT_NE(b.Output().find("Save data to QUNEC.BIN OK!\n"), std::string::npos);
}

// A data byte garbled on its way from the EC, in the first read of the eflash or in the read
// that checks it: no file, a clear line, status 1, and eflash mode left.
TEST(GorviFlow, DownloadThatReadsADifferentByteTwiceSavesNothing) {
    const auto image = TestImage(k128K, 5);
    auto quick = [](GorviBench& b) {  // fewer status polls per byte; timing is not the point
        b.Ec().Times().takeUs = 1;
        b.Ec().Times().replyUs = 1;
    };
    uint64_t dataReads = 0;
    {
        GorviBench b;
        quick(b);
        b.Eflash().Load(0, image);
        b.Board().Faults().Add(
            {bench::OpClass::PortRead, UINT64_MAX, bench::FaultAction::Drop, 0, 0x62, 0x62});
        ASSERT_EQ(b.Run({"/d", b.Path("out.bin")}), 0) << b.Output();
        dataReads = b.Board().Faults().Seen(0);
    }
    for (uint64_t nth : {dataReads / 4, dataReads * 3 / 4}) {
        GorviBench b;
        quick(b);
        b.Eflash().Load(0, image);
        b.Board().Faults().Add(
            {bench::OpClass::PortRead, nth, bench::FaultAction::Corrupt, 0x10, 0x62, 0x62});
        EXPECT_EQ(b.Run({"/d", b.Path("out.bin")}), 1) << nth;
        EXPECT_NE(b.Output().find(" -- Read Verify Fail at "), std::string::npos) << b.Output();
        EXPECT_EQ(b.Output().find("Save data"), std::string::npos) << b.Output();
        EXPECT_FALSE(std::filesystem::exists(b.Path("out.bin"))) << nth;
        EXPECT_EQ(b.Ec().LeaveCount(), 1) << nth;
        ExpectCleanTraffic(b);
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
    EXPECT_EQ(b.Screen().Attribute(), 0x1E);

    ASSERT_EQ(b.Run({"/u", file, "/detail"}), 0) << b.Output();
    EXPECT_EQ(b.Screen().Row(7), " Eraseing...         : 007K Address : 00001800h");
    EXPECT_EQ(b.Screen().Row(9), " Erase verify...     : 007K Address : 00001BFFh");
    EXPECT_EQ(b.Screen().Row(11), " Programing...       : 007K Address : 00001BFFh");
    EXPECT_EQ(b.Screen().Row(13), " Programe verfiy...  : 007K Address : 00001BFFh");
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

TEST(GorviFlow, EraseLeavesTheReservedRangeAndThenFailsItsBlankCheck) {
    GorviBench b;
    b.Eflash().Load(0x400, Bytes(3 * 1024, 0x5A));
    EXPECT_EQ(b.Run({"/er_eflash", "-sr2k", "-ps3k"}), 1);
    EXPECT_EQ(b.Eflash().Contents()[0x400], 0x5A);
    EXPECT_EQ(b.Eflash().Contents()[0xFFF], 0x5A);
    EXPECT_EQ(b.Eflash().Count().erases, 128u - 3u);
    EXPECT_NE(b.Output().find(" -- Erase Verify Fail. \n\nCheck Eflash Blank Error!\n"),
              std::string::npos);
    EXPECT_EQ(b.Ec().LeaveCount(), 1);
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

// Corrupts the first byte read back after the nth fast-read opcode: with a two-block image the
// fifth fast read of an update is the verify of its last block.
struct VerifyCorrupter {
    static uint8_t In8(void* ctx, uint16_t port) {
        auto* self = static_cast<VerifyCorrupter*>(ctx);
        uint8_t value = self->bus->In8(port);
        if (port == 0x62 && self->armed) {
            self->armed = false;
            return static_cast<uint8_t>(value ^ 0x01);
        }
        return value;
    }
    static void Out8(void* ctx, uint16_t port, uint8_t value) {
        auto* self = static_cast<VerifyCorrupter*>(ctx);
        if (port == 0x66 && self->last == 0x02 && value == 0x0B) self->armed = ++self->seen == 5;
        self->last = port == 0x66 ? value : self->last;
        self->bus->Out8(port, value);
    }
    bench::PortBus* bus;
    int seen = 0;
    uint8_t last = 0;
    bool armed = false;
};

TEST(GorviFlow, VerifyMismatchInTheLastBlockStartsTheNextAttemptFromBlockZero) {
    GorviBench b;
    VerifyCorrupter corrupter{&b.Board().Bus()};
    const plat::PortOps& bus = b.Board().Bus().Ops();
    plat::PortOps ops = bus;
    ops.ctx = &corrupter;
    ops.in8 = VerifyCorrupter::In8;
    ops.out8 = VerifyCorrupter::Out8;
    const auto image = TestImage(2048);
    ASSERT_EQ(b.Run({"/u", b.WriteFile("ec.bin", image)}, &ops), 0) << b.Output();
    EXPECT_EQ(Count(b.Output(), " -- Programe Verify Fail. \n"), 1u);
    EXPECT_EQ(Count(b.Output(), "\nVerify Eflash Error!\n\n"), 1u);
    EXPECT_EQ(b.Eflash().Count().erases, 4u);
    EXPECT_EQ(b.Eflash().Count().wordPrograms, 4u * 512u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), b.Eflash().Contents().begin()));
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
        {"reset", {"/u", "IMG", "/r"}, {0xDC, 0xFE, 0xFE, 0xAE, 0xFC}, 0, "EC will reset!"},
        {"shutdown", {"/u", "IMG", "/s"}, {0xDC, 0xFC, 0x59, 0xF9}, 0, "System will shutdown!"},
        {"reset and shutdown",
         {"/u", "IMG", "/r", "/s"},
         {0xDC, 0xFE, 0xFC, 0x59, 0xF9},
         0,
         "EC will reset!"},
        {"swdt",
         {"/u", "IMG", "/swdt"},
         {0xDC, 0xFB, 0x59, 0xF9, 0xFC},
         0,
         "System will shutdown!"},
        {"only reset", {"/r"}, {0xDC, 0xFE, 0xAE, 0xFC}, 0, "QUN EC Flash Update Tools"},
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
        EXPECT_NE(b.Output().find(c.message), std::string::npos) << c.name << "\n" << b.Output();
        ExpectCleanTraffic(b);
    }
}

TEST(GorviFlow, HandshakeFailuresLeaveEflashModeAndEndWithStatusOne) {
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
        {"no acknowledge",
         Bytes(10, 0x55),
         {},
         {"/r"},
         "\nEC ACK(0xFA) Fail. \n\n",
         1,
         {0xDC, 0xFC}},
        {"no acknowledge, wexo",
         Bytes(10, 0x55),
         {},
         {"/r", "/wexo"},
         "EC ACK(0xFA) Fail.",
         1,
         {0xDC, 0xFD}},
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
         {0xDC, 0xFE, 0xAE, 0xFC}},
    };
    for (const auto& c : cases) {
        GorviBench b;
        b.Ec().SetEnterReply(c.enterReply);
        if (c.fault) b.Board().Faults().Add(*c.fault);
        EXPECT_EQ(b.Run(c.args), c.status) << c.name;
        EXPECT_NE(b.Output().find(c.message), std::string::npos) << c.name << b.Output();
        EXPECT_EQ(b.Ec().LogBytes(), c.record) << c.name;
        EXPECT_FALSE(b.Ec().InEflashMode()) << c.name;
    }

    // No EC at the pair: the message, one key, status 1.
    GorviBench none(k128K, false);
    none.Screen().PushChar('\n');
    EXPECT_EQ(none.Run({"/u", "x.bin", "/686c"}), 1);
    EXPECT_NE(none.Output().find("Please Check IO port 686C first!!!\n"), std::string::npos);
    EXPECT_EQ(none.Screen().CharsRead(), 1);
}

}  // namespace
