// gorvi's command line: every error and its status, the '/' rule of Linux, the size values and
// the options that only set something. Errors end the run before any port is touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/harness/output_capture.h"
#include "eflash2/gorvi_args.h"
#include "eflash2/gorvi_options.h"
#include "eflash2/reserved_range.h"
#include "gorvi_bench.h"
#include "platform/platform.h"

namespace {

using gorvi_test::GorviBench;

// Owns the text of a command line and the argv pointers into it. The pointers aim at this object's
// own strings, so it has to outlive whatever uses argv(), and a copy of it would still point into
// the original.
struct Argv {
    explicit Argv(std::vector<std::string> args) : strings(std::move(args)) {
        // The program name goes in before any pointer is taken: inserting at the front moves the
        // other strings, and pointers taken earlier would no longer match them.
        strings.insert(strings.begin(), "gorvi");
        for (auto& s : strings)
            pointers.push_back(s.data());
    }
    int argc() const { return static_cast<int>(pointers.size()); }
    char** argv() { return pointers.data(); }
    std::vector<std::string> strings;
    std::vector<char*> pointers;
};

// The command line parsed on its own, its lines captured.
struct Parsed {
    explicit Parsed(std::vector<std::string> args) {
        // The argument strings are gone when the constructor returns. The tests read
        // options.fileName after that, so they depend on the options not pointing into argv.
        Argv a(std::move(args));
        result = gorvi::ParseArgs(a.argc(), a.argv(), &options);
    }
    bench::OutputCapture out;
    gorvi::GorviOptions options;
    gorvi::ParseResult result;
};

// Runs gorvi on a bench board: the status, and whether any port was touched.
struct Refusal {
    std::vector<std::string> args;
    // Only the start of the expected output; what the run prints after it is not compared.
    std::string message;
};

// Each case gets a bench of its own. The counters are not reset before the run, so the zero total
// covers the bench's set-up as well as gorvi's own traffic.
void ExpectRefusedBeforeThePorts(const Refusal& c) {
    GorviBench b;
    EXPECT_EQ(b.Run(c.args), 1) << c.message << "\n" << b.Output();
    // When the output is shorter than the message, substr returns what there is, and the
    // comparison fails with both texts shown.
    EXPECT_EQ(b.Output().substr(0, c.message.size()), c.message);
    EXPECT_EQ(b.Board().Bus().Counters().Total(), 0u) << c.message;
}

TEST(GorviArgs, ErrorsEndTheRunWithStatusOneBeforeThePortsAreTouched) {
    // Both endings begin with the quote that closes the parameter's name, so a case adds only the
    // option's text in front.
    const std::string tooBig = "\" Must Less than 256k . Aborting.\n";
    const std::string zero = "\" Must not equal to zero . Aborting.\n";
    // Forty nines do not fit in 64 bits. The value must still be reported as too big, not wrap
    // round to a small one that passes.
    const std::string longValue = "-lm" + std::string(40, '9') + "k";
    // 302 characters, of which the message is expected to show the first 255: "/u" and 253 times
    // x. It also shows that a word merely starting with /u is not taken as /u.
    const std::string longArg = "/u" + std::string(300, 'x');
    // 304 characters with the extension; unlike an unknown option, a file name that is too long is
    // reported uncut.
    const std::string longName = std::string(300, 'n') + ".bin";
    // The limit applies to the sum of a repeated option: 200 + 57 = 257 is over 256, and the
    // message names the option that crossed it. Options are echoed in lower case, so -SR0K comes
    // back as -sr0k, and -lmk, with no digits, counts as zero.
    const Refusal cases[] = {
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
        {{"/u", longName}, "\n ERROR: file name \"" + longName + "\" is too long. Aborting.\n"},
        {{"/u", "/sizelt", "a.bin"},
         "\n ERROR: /sizelt needs a size limit such as -lm128k . Aborting.\n"},
        {{"/u", "a.bin", "/d"},
         "\n ERROR: /u and /d both use the one file name, give only one of them . Aborting.\n"},
        // An error stops the parse: a later /h is not reached.
        {{"-lm999k", "/h"}, "\n ERROR: Please Check parameter \"-lm999k" + tooBig},
    };
    for (const auto& c : cases)
        ExpectRefusedBeforeThePorts(c);
}

// A mistyped option is never a file name: on Linux a word that begins with '/' names a file only
// when it holds a further '/'.
TEST(GorviArgs, SlashWordsAreOptionsUnlessTheyArePaths) {
    // The expected messages below hold only where a path can start with '/', so the test stops
    // here on any other platform.
    ASSERT_TRUE(plat::SlashStartsPaths()) << "these tests run on Linux";
    const Refusal typos[] = {
        {{"/dismiror", "/u", "img.bin"}, "\n ERROR: unrecognize parameter /dismiror . Aborting.\n"},
        {{"/u", "/sizlt", "-lm8k", "img.bin"},
         "\n ERROR: unrecognize parameter /sizlt . Aborting.\n"},
        {{"/d", "out.bin", "/detial"}, "\n ERROR: unrecognize parameter /detial . Aborting.\n"},
        {{"/er_eflsh"}, "\n ERROR: unrecognize parameter /er_eflsh . Aborting.\n"},
        {{"/u", "/img.bin"}, "\n ERROR: unrecognize parameter /img.bin . Aborting.\n"},
    };
    for (const auto& c : typos)
        ExpectRefusedBeforeThePorts(c);

    // Each has a second '/'. The upper-case path checks that a name keeps its case although
    // options ignore it.
    for (const char* path : {"/tmp/ec.bin", "//img.bin", "/./img.bin", "/TMP/EC.BIN"}) {
        Parsed p({"/u", path});
        ASSERT_EQ(p.result, gorvi::ParseResult::Run) << path << ": " << p.out.Text();
        EXPECT_STREQ(p.options.fileName, path);
    }
}

TEST(GorviArgs, SizeValuesAreDecimalKibibytesAndAddUp) {
    struct Case {
        std::vector<std::string> args;
        // In bytes, unlike the two reserved values, which stay in KiB: -lm128k gives 128 * 1024 =
        // 0x20000, while -sr2k gives 2.
        uint32_t sizeLimit;
        uint32_t reservedStart;
        uint32_t reservedSize;
    };
    // 256k is the largest value accepted, and leading zeros do no harm. Repeats add up for -sr as
    // for -lm: twice -sr1k gives 2.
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
        Parsed p(c.args);
        ASSERT_EQ(p.result, gorvi::ParseResult::Run) << p.out.Text();
        EXPECT_EQ(p.options.sizeLimit, c.sizeLimit);
        EXPECT_EQ(p.options.reservedStart, c.reservedStart);
        EXPECT_EQ(p.options.reservedSize, c.reservedSize);
    }
}

TEST(GorviArgs, OptionsMatchWithoutRegardToCaseAndTheLastPortPairWins) {
    Parsed p({"/686C", "/U", "/DeTaIl", "Image.BIN", "/WEXO", "/Debug", "/Kernel_EC"});
    ASSERT_EQ(p.result, gorvi::ParseResult::Run) << p.out.Text();
    // /686C puts status and command on 0x6C and data on 0x68.
    EXPECT_EQ(p.options.ports.statusPort, 0x6C);
    EXPECT_EQ(p.options.ports.commandPort, 0x6C);
    EXPECT_EQ(p.options.ports.dataPort, 0x68);
    EXPECT_TRUE(p.options.update);
    EXPECT_TRUE(p.options.detail);
    EXPECT_TRUE(p.options.wexo);
    EXPECT_TRUE(p.options.debug);
    EXPECT_TRUE(p.options.kernelEc);
    EXPECT_STREQ(p.options.fileName, "Image.BIN");

    // The last bare word wins as well: b.bin replaces a.bin.
    Parsed last({"/686c", "/6266", "a.bin", "b.bin"});
    EXPECT_EQ(last.options.ports.statusPort, 0x66);
    EXPECT_EQ(last.options.ports.dataPort, 0x62);
    EXPECT_STREQ(last.options.fileName, "b.bin");

    // The short forms match only the whole argument.
    Parsed whole({"/uu", "/dd"});
    EXPECT_EQ(whole.result, gorvi::ParseResult::Refused);
}

TEST(GorviArgs, NothingToDoShowsTheHelpWithoutTouchingThePorts) {
    // The first element spells out its type because the list's element type is deduced from it;
    // the bare braces after it cannot supply one. The last case shows that help wins over actions
    // given before it.
    for (auto args : {std::vector<std::string>{},
                      {"ec.bin"},
                      {"/686c", "-lm64k", "/wexo", "/kernel_ec"},
                      {"/u", "a.bin", "/r", "/HeLp"}}) {
        GorviBench b;
        EXPECT_EQ(b.Run(args), 0);
        // A run of /r prints this title too, so the zero port count below is what shows that no
        // run was started.
        EXPECT_NE(b.Output().find("QUN EC Flash Update Tools"), std::string::npos);
        EXPECT_EQ(b.Board().Bus().Counters().Total(), 0u);
    }
}

// The help of the Linux build names what only Linux has, inside the box.
TEST(GorviArgs, HelpOnLinuxNamesTheKernelOptionAndRootFolderFiles) {
    GorviBench b;
    ASSERT_EQ(b.Run({"/h"}), 0);
    const std::string rule(79, '=');
    const std::string kernel =
        "*  /kernel_ec      =>  go on although the kernel's EC driver holds the ports  *\n";
    const std::string root =
        "*  A file in the root folder: //img.bin or /./img.bin                         *\n";
    // Searched for as one string, so the two lines must be adjacent, in this order and directly
    // above the closing rule of 79 characters.
    EXPECT_NE(b.Output().find(kernel + root + rule + "\n"), std::string::npos) << b.Output();
}

TEST(GorviArgs, OnlyBothRangeValuesReserveBlocks) {
    struct Case {
        std::vector<std::string> args;
        std::vector<uint32_t> reserved;  // among blocks 0..5
    };
    // -sr counts blocks from 1, the range from 0: -sr2k -ps3k starts at block 1 and holds three
    // blocks, 1 to 3. One value without the other reserves nothing.
    const Case cases[] = {
        {{"-sr2k", "-ps3k"}, {1, 2, 3}},
        {{"-sr1k", "-ps1k"}, {0}},
        {{"-sr2k"}, {}},
        {{"-ps3k"}, {}},
    };
    for (const auto& c : cases) {
        Parsed p(c.args);
        const gorvi::ReservedRange range{p.options.reservedStart, p.options.reservedSize};
        std::vector<uint32_t> reserved;
        // Six blocks are enough to see both edges of the longest range: 0 before it, 4 and 5
        // behind it.
        for (uint32_t k = 0; k < 6; ++k) {
            if (range.Holds(k)) reserved.push_back(k);
        }
        EXPECT_EQ(reserved, c.reserved) << c.args[0];
    }
}

}  // namespace
