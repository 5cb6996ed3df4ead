// The rule every program applies on Linux to a word that begins with '/' and is none of its
// options: a file path when it holds a further '/' ("/tmp/a.bin", "//a.bin" for a file in the
// root folder), otherwise the program's unknown-option error with status 1, as on Windows and
// UEFI. Each program runs in-process on an empty bench board.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/harness/program_run.h"
#include "console/kavrin_main.h"
#include "eflash2/gorvi_main.h"
#include "flashtool/zelflash_main.h"
#include "platform/platform.h"

namespace {

using Main = int (*)(int, char**);

struct Program {
    const char* name;
    Main main;
    const char* unknownOption;  // the error's text, before the word
};

const Program kKavrin{"kavrin", KavrinMain, "Unknown option "};
const Program kZelflash{"zelflash", ZelflashMain, "Unknown option "};
const Program kGorvi{"gorvi", GorviMain, "unrecognize parameter "};

struct Case {
    const Program* program;
    std::vector<std::string> args;
    const char* unknown;  // the word refused, or null when no word is refused
};

TEST(SlashWords, AreOptionsOrPathsNeverTyposTakenForFiles) {
    ASSERT_TRUE(plat::SlashStartsPaths()) << "these tests run on Linux";
    const Case cases[] = {
        {&kKavrin, {"/fake", "/olb"}, "/olb"},
        {&kKavrin, {"/fake", "/sh", "/script.txt"}, "/script.txt"},
        {&kKavrin, {"/fake", "/s", "/"}, "/"},
        {&kKavrin, {"/fake", "/sh", "/tmp/no-such-script.txt"}, nullptr},
        {&kKavrin, {"/fake", "/sh", "//no-such-script.txt"}, nullptr},
        {&kKavrin, {"/FAKE", "/sh", "/./no-such-script.txt"}, nullptr},
        {&kZelflash, {"/idx", "ff2c", "/wirte", "a.bin"}, "/wirte"},
        {&kZelflash, {"/fake", "4f85", "/e", "/showecrv"}, "/showecrv"},
        {&kZelflash, {"/fake", "4f85", "/w", "/a.bin"}, "/a.bin"},
        {&kZelflash, {"/fake", "4f85", "/W", "/tmp/a.bin", "/SHOWECRW"}, nullptr},
        {&kZelflash, {"/fake", "4f85", "/d", "//a.bin"}, nullptr},
        // gorvi names what it refuses in lower case.
        {&kGorvi, {"/dismiror", "/u", "img.bin"}, "/dismiror"},
        {&kGorvi, {"/u", "/sizlt", "-lm8k", "img.bin"}, "/sizlt"},
        {&kGorvi, {"/d", "out.bin", "/detial"}, "/detial"},
        {&kGorvi, {"/er_eflsh"}, "/er_eflsh"},
        {&kGorvi, {"/u", "/img.bin"}, "/img.bin"},
        {&kGorvi, {"/u", "/tmp/no-such-image.bin"}, nullptr},
        {&kGorvi, {"/u", "//no-such-image.bin"}, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), c.program->name);
        std::string line;
        for (const std::string& arg : args)
            line += arg + " ";
        SCOPED_TRACE(line);
        bench::Board board;
        bench::RunResult result = bench::RunProgram(board, c.program->main, args);
        std::string error = std::string(c.program->unknownOption) + (c.unknown ? c.unknown : "");
        if (c.unknown) {
            EXPECT_EQ(result.status, 1);
            EXPECT_NE(result.output.find(error), std::string::npos) << result.output;
            continue;
        }
        EXPECT_EQ(result.output.find(error), std::string::npos) << result.output;
    }
}

}  // namespace
