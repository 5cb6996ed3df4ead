// gorvi's command line: every error and its status, the size values and the options that only
// set something. Errors end the run before any port is touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/harness/output_capture.h"
#include "eflash2/command_ports.h"
#include "eflash2/eflash_mode.h"
#include "eflash2/gorvi_args.h"
#include "eflash2/gorvi_main.h"
#include "eflash2/gorvi_options.h"
#include "eflash2/gorvi_state.h"
#include "eflash2/reserved_range.h"
#include "eflash2/tool_exit.h"
#include "platform/virtual_clock.h"
#include "scripted_ports.h"

namespace {

struct Argv {
    explicit Argv(std::vector<std::string> args) : strings(std::move(args)) {
        strings.insert(strings.begin(), "gorvi");
        for (auto& s : strings)
            pointers.push_back(s.data());
    }
    int argc() const { return static_cast<int>(pointers.size()); }
    char** argv() { return pointers.data(); }
    std::vector<std::string> strings;
    std::vector<char*> pointers;
};

class ArgsTest : public ::testing::Test {
  protected:
    ArgsTest() { plat::InstallClock(&clock_.Ops()); }
    ~ArgsTest() override { plat::InstallClock(nullptr); }

    bool Parse(std::vector<std::string> args) {
        gorvi::ResetGorviState();
        out_.Clear();
        Argv a(std::move(args));
        return gorvi::ParseArgs(a.argc(), a.argv());
    }
    int Run(std::vector<std::string> args) {
        out_.Clear();
        Argv a(std::move(args));
        return GorviMain(a.argc(), a.argv());
    }

    plat::VirtualClock clock_;
    gorvi_test::ScriptedPorts ports_;
    bench::OutputCapture out_;
};

TEST_F(ArgsTest, ErrorsEndTheRunWithStatusOneBeforeThePortsAreTouched) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string tooBig = "\" Must Less than 256k . Aborting.\n";
    const std::string zero = "\" Must not equal to zero . Aborting.\n";
    const std::string longValue = "-lm" + std::string(40, '9') + "k";
    const std::string longArg = "/u" + std::string(300, 'x');
    const Case cases[] = {
        {{"/u", "-lm257k"}, "\n ERROR: Please Check parameter \"-lm257k" + tooBig},
        {{"-lm200k", "-lm57k"}, "\n ERROR: Please Check parameter \"-lm57k" + tooBig},
        {{longValue}, "\n ERROR: Please Check parameter \"" + longValue + tooBig},
        {{"-ps300K"}, "\n ERROR: Please Check parameter \"-ps300k" + tooBig},
        {{"-lm0k"}, "\n ERROR: Please Check parameter \"-lm0k" + zero},
        {{"-lmk"}, "\n ERROR: Please Check parameter \"-lmk" + zero},
        {{"-SR0K"}, "\n ERROR: Please Check parameter \"-sr0k" + zero},
        {{"-lm12"}, "\n ERROR: unrecognize parameter \"-lm12\" . Aborting.\n"},
        {{"-lm1a2k"}, "\n ERROR: unrecognize parameter \"-lm1a2k\" . Aborting.\n"},
        {{"-lm"}, "\n ERROR: unrecognize parameter \"-lm\" . Aborting.\n"},
        {{"-xy5k"}, "\n ERROR: unrecognize parameter -xy5k . Aborting.\n"},
        {{"-"}, "\n ERROR: unrecognize parameter - . Aborting.\n"},
        {{"-L"}, "\n ERROR: unrecognize parameter -l . Aborting.\n"},
        {{longArg}, "\n ERROR: unrecognize parameter " + longArg.substr(0, 255) + " . Aborting.\n"},
        {{"/u", "/sizelt", "a.bin"},
         "\n ERROR: /sizelt needs a size limit such as -lm128k . Aborting.\n"},
        // An error stops the parse: a later /h is not reached.
        {{"-lm999k", "/h"}, "\n ERROR: Please Check parameter \"-lm999k" + tooBig},
    };
    for (const auto& c : cases) {
        ports_.ClearLog();
        EXPECT_EQ(Run(c.args), 1) << c.message;
        EXPECT_EQ(out_.Text().substr(0, c.message.size()), c.message);
        EXPECT_TRUE(ports_.Log().empty()) << c.message;
    }
}

TEST_F(ArgsTest, SizeValuesAreDecimalKibibytesAndAddUp) {
    struct Case {
        std::vector<std::string> args;
        uint32_t sizeLimit;
        uint32_t reservedStart;
        uint32_t reservedSize;
    };
    const Case cases[] = {
        {{"/sizelt", "-lm128k"}, 0x20000, 0, 0},
        {{"-lm256k"}, 0x40000, 0, 0},
        {{"-LM64K"}, 0x10000, 0, 0},
        {{"-lm10k", "-lm10k"}, 20 * 1024, 0, 0},
        {{"-lm007k"}, 7 * 1024, 0, 0},
        {{"-sr2k", "-ps3k"}, 0, 2, 3},
        {{"-sr1k", "-sr1k", "-PS256k"}, 0, 2, 256},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Parse(c.args)) << out_.Text();
        EXPECT_EQ(gorvi::options.sizeLimit, c.sizeLimit);
        EXPECT_EQ(gorvi::options.reservedStart, c.reservedStart);
        EXPECT_EQ(gorvi::options.reservedSize, c.reservedSize);
    }
}

TEST_F(ArgsTest, OptionsMatchWithoutRegardToCaseAndTheLastPortPairWins) {
    ASSERT_TRUE(Parse({"/686C", "/U", "/DeTaIl", "Image.BIN", "/WEXO", "/Debug"}));
    EXPECT_EQ(gorvi::ports.statusPort, 0x6C);
    EXPECT_EQ(gorvi::ports.commandPort, 0x6C);
    EXPECT_EQ(gorvi::ports.dataPort, 0x68);
    EXPECT_TRUE(gorvi::options.update);
    EXPECT_TRUE(gorvi::options.detail);
    EXPECT_EQ(gorvi::customerMode, 2);
    EXPECT_TRUE(gorvi::debugTrace);
    EXPECT_STREQ(gorvi::options.fileName, "Image.BIN");

    ASSERT_TRUE(Parse({"/686c", "/6266", "a.bin", "b.bin"}));
    EXPECT_EQ(gorvi::ports.statusPort, 0x66);
    EXPECT_EQ(gorvi::ports.dataPort, 0x62);
    EXPECT_STREQ(gorvi::options.fileName, "b.bin");

    // The short forms match only the whole argument.
    ASSERT_TRUE(Parse({"/uu", "/dd"}));
    EXPECT_FALSE(gorvi::options.update);
    EXPECT_FALSE(gorvi::options.download);
}

TEST_F(ArgsTest, UnknownSlashArgumentIsAnAbsolutePathOnLinux) {
    ASSERT_TRUE(Parse({"/u", "/tmp/ec.bin"}));
    EXPECT_STREQ(gorvi::options.fileName, "/tmp/ec.bin");
}

TEST_F(ArgsTest, NothingToDoShowsTheHelpWithoutTouchingThePorts) {
    for (auto args : {std::vector<std::string>{"ec.bin"},
                      {"/686c", "-lm64k", "/wexo"},
                      {"/u", "a.bin", "/r", "/HeLp"}}) {
        ports_.ClearLog();
        EXPECT_EQ(Run(args), 0);
        EXPECT_NE(out_.Text().find("QUN EC Flash Update Tools"), std::string::npos);
        EXPECT_TRUE(ports_.Log().empty());
    }
}

TEST_F(ArgsTest, OnlyBothRangeValuesReserveBlocks) {
    struct Case {
        std::vector<std::string> args;
        std::vector<uint32_t> reserved;  // among blocks 0..5
    };
    const Case cases[] = {
        {{"-sr2k", "-ps3k"}, {1, 2, 3}},
        {{"-sr1k", "-ps1k"}, {0}},
        {{"-sr2k"}, {}},
        {{"-ps3k"}, {}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Parse(c.args));
        std::vector<uint32_t> reserved;
        for (uint32_t k = 0; k < 6; ++k) {
            if (gorvi::IsReservedBlock(k)) reserved.push_back(k);
        }
        EXPECT_EQ(reserved, c.reserved) << c.args[0];
    }
}

}  // namespace
