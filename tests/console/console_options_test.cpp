// What the command line turns into: the connection, its wrapping and the paths.
#include "console/console_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

// Parses the arguments after the program's name, keeping what the parse printed; the strings
// must outlive the result.
struct Parsed {
    explicit Parsed(std::vector<std::string> args) : args_(std::move(args)) {
        args_.insert(args_.begin(), "kavrin");
        for (std::string& arg : args_)
            argv_.push_back(arg.data());
        plat::OutputSink sink{&out, Append, [](void*) {}};
        plat::InstallOutput(&sink);
        ok = ParseConsoleOptions(static_cast<int>(argv_.size()), argv_.data(), &options);
        plat::InstallOutput(nullptr);
    }
    char* Arg(size_t i) { return argv_.at(i + 1); }

    int ok = 0;
    ConsoleOptions options{};
    std::string out;

  private:
    static void Append(void* ctx, const char* text, size_t len) {
        static_cast<std::string*>(ctx)->append(text, len);
    }

    std::vector<std::string> args_;
    std::vector<char*> argv_;
};

TEST(ConsoleOptions, ChoosesOneConnection) {
    struct Case {
        std::vector<std::string> args;
        int32_t connType;
        uint16_t value;  // indexBase, i2cAdr or fakeChipId
    };
    const Case cases[] = {
        {{"/idx", "ff2c"}, _CONN_IDX, 0xFF2C},
        {{"/IDX", "0x2e"}, _CONN_IDX, 0x2E},
        {{"/idx", "ff2c", "/idx", "0"}, _CONN_IDX, 0xFF2C},  // only the first occurrence counts
        {{"/vuxspi"}, _CONN_VUX_FTSPI, 0},
        {{"/vuxi2c", "c8"}, _CONN_VUX_FTI2C, 0xC8},
        {{"/spb", "0"}, _CONN_SPB, 0},
        {{"/smbd", "ff"}, _CONN_SMBD_FTI2C, 0xFF},
        {{"/fake"}, _CONN_FAKE, 0xFFFF},
        {{"/fake", "xyz"}, _CONN_FAKE, 0xFFFF},
        {{"/fake", "7b52"}, _CONN_FAKE, 0x7B52},
        {{"/fake", "/old"}, _CONN_FAKE, 0xFFFF},
    };
    for (const Case& c : cases) {
        Parsed p(c.args);
        SCOPED_TRACE(c.args.front() + " " + (c.args.size() > 1 ? c.args[1] : ""));
        ASSERT_EQ(p.ok, 1);
        EXPECT_EQ(p.options.connType, c.connType);
        EXPECT_EQ(p.options.innerType, 0);
        uint16_t value = c.connType == _CONN_IDX    ? p.options.config.indexBase
                         : c.connType == _CONN_FAKE ? p.options.config.fakeChipId
                                                    : p.options.config.i2cAdr;
        EXPECT_EQ(value, c.value);
    }
}

// Linux's /spb names its i2c-dev adapter (decimal) and the device's address (hex, C0 when left
// out); anything else after it is refused with a line naming the value.
TEST(ConsoleOptions, SpbNamesItsAdapterAndAddress) {
    struct Case {
        std::vector<std::string> args;
        int32_t busNo;
        uint8_t slaveAdr;
        const char* message;  // empty: accepted
    };
    const Case cases[] = {
        {{"/spb", "0"}, 0, 0xC0, ""},
        {{"/spb", "12", "c8"}, 12, 0xC8, ""},
        {{"/spb", "3", "/s", "f.txt"}, 3, 0xC0, ""},
        {{"/s", "f.txt", "/spb", "1", "0x80"}, 1, 0x80, ""},
        {{"/spb"}, 0, 0, "Please specify valid i2c_bus for /spb.\n"},
        {{"/spb", "c0"}, 0, 0, "Please specify valid i2c_bus for /spb.\n"},
        {{"/spb", "256"}, 0, 0, "Please specify valid i2c_bus for /spb.\n"},
        {{"/spb", "/s", "f.txt"}, 0, 0, "Please specify valid i2c_bus for /spb.\n"},
        {{"/spb", "0", "100"}, 0, 0, "Please specify valid slave_adr for /spb.\n"},
        {{"/spb", "0", "f.txt"}, 0, 0, "Please specify valid slave_adr for /spb.\n"},
    };
    for (const Case& c : cases) {
        Parsed p(c.args);
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
        EXPECT_EQ(p.out, c.message);
        EXPECT_EQ(p.ok, *c.message ? 0 : 1);
        if (!p.ok) continue;
        EXPECT_EQ(p.options.connType, _CONN_SPB);
        EXPECT_EQ(p.options.config.busNo, c.busNo);
        EXPECT_EQ(p.options.config.slaveAdr, c.slaveAdr);
    }
}

TEST(ConsoleOptions, TunnelsWrapTheChosenConnection) {
    struct Case {
        const char* option;
        int32_t kind;
        uint16_t sramBase;
    };
    for (Case c : {Case{"/ecsmb", 2, 0xF900}, Case{"/ecsmb1", 1, 0}, Case{"/ecsmb4", 4, 0xF460}}) {
        SCOPED_TRACE(c.option);
        Parsed p({c.option, "3", "0xc0", "/idx", "ff2c"});
        ASSERT_EQ(p.ok, 1);
        EXPECT_EQ(p.options.connType, _CONN_ECSMB);
        EXPECT_EQ(p.options.config.ecsmbKind, c.kind);
        EXPECT_EQ(p.options.config.sramBase, c.sramBase);
        EXPECT_EQ(p.options.config.busNo, 3);
        EXPECT_EQ(p.options.config.slaveAdr, 0xC0);
        EXPECT_EQ(p.options.config.tunnelInner, nullptr);
        EXPECT_EQ(p.options.innerType, _CONN_IDX);
        EXPECT_EQ(p.options.innerConfig.indexBase, 0xFF2C);
    }
}

TEST(ConsoleOptions, BridgeChannel) {
    struct Case {
        std::vector<std::string> args;
        int32_t sop2;
    };
    const Case cases[] = {
        {{"/vuxi2c", "c8", "/bmc", "sop2"}, 1},
        {{"/vuxi2c", "c8", "/bmc", "SOP2"}, 1},
        {{"/vuxi2c", "c8", "/bmc"}, 0},  // SOP'
        {{"/bmc", "x", "/vuxi2c", "c8"}, 0},
    };
    for (const Case& c : cases) {
        Parsed p(c.args);
        ASSERT_EQ(p.ok, 1);
        EXPECT_EQ(p.options.connType, _CONN_VUX_BMC);
        EXPECT_EQ(p.options.config.sop2, c.sop2);
        EXPECT_EQ(p.options.innerType, _CONN_VUX_FTI2C);
        EXPECT_EQ(p.options.innerConfig.i2cAdr, 0xC8);
    }
}

TEST(ConsoleOptions, ActionsAndPaths) {
    Parsed p({"/idx", "ff2c", "/sh", "a.txt", "/s", "b.txt", "/OLD"});
    ASSERT_EQ(p.ok, 1);
    EXPECT_EQ(p.options.runScript, 1);
    EXPECT_STREQ(p.options.scriptPath, "a.txt");
    EXPECT_EQ(p.options.saveAll, 1);
    EXPECT_STREQ(p.options.savePath, "b.txt");
    EXPECT_EQ(p.options.oldLayout, 1);
    EXPECT_EQ(p.options.showHelp, 0);
}

TEST(ConsoleOptions, LongPathsAreKeptWhole) {
    std::string longPath = std::string(300, 'p') + ".txt";
    Parsed p({"/fake", "/sh", longPath, "/s", longPath + "2"});
    ASSERT_EQ(p.ok, 1);
    EXPECT_EQ(p.options.scriptPath, longPath);
    EXPECT_EQ(p.options.savePath, longPath + "2");
}

// A word that begins with '/' and is no option is a value only where the platform takes it for a
// path (on Linux: a further '/'); anything else is a mistyped option and fails the parse.
TEST(ConsoleOptions, SlashWordsArePathsOnlyWithAFurtherSlash) {
    struct Case {
        std::vector<std::string> args;
        const char* scriptPath;  // null: the parse fails
        const char* message;
    };
    const Case cases[] = {
        {{"/fake", "/sh", "/tmp/a.txt"}, "/tmp/a.txt", ""},
        {{"/fake", "/sh", "//a.txt"}, "//a.txt", ""},
        {{"/fake", "/sh", "/./a.txt"}, "/./a.txt", ""},
        {{"/fake", "/sh", "/a.txt"}, nullptr, "Unknown option /a.txt.\n"},
        {{"/fake", "/sh", "/"}, nullptr, "Unknown option /.\n"},
        // An option is never a value.
        {{"/fake", "/sh", "/OLD"}, nullptr, "Please specify script file.\n"},
        {{"/fake", "/sh", "a.txt", "/olb"}, nullptr, "Unknown option /olb.\n"},
        {{"/fake", "/sh", "a.txt", "/tmp/x"}, "a.txt", ""},
    };
    for (const Case& c : cases) {
        Parsed p(c.args);
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(p.ok, c.scriptPath ? 1 : 0);
        EXPECT_STREQ(p.ok ? p.options.scriptPath : nullptr, c.scriptPath);
        EXPECT_EQ(p.out, c.message);
    }
}

// On Linux a "--" word is an option: one kavrin does not know fails the parse, unless an option
// takes it as its value.
TEST(ConsoleOptions, UnknownLongOptionsFailOnLinux) {
    struct Case {
        std::vector<std::string> args;
        const char* scriptPath;  // null: the parse fails
        const char* message;
    };
    const Case cases[] = {
        {{"/fake", "--verison", "/sh", "a.txt"}, nullptr, "Unknown option --verison.\n"},
        {{"/fake", "/sh", "a.txt", "--"}, "a.txt", ""},
        {{"/fake", "/sh", "--a.txt"}, "--a.txt", ""},
        {{"/fake", "-v", "/sh", "a.txt"}, "a.txt", ""},
    };
    for (const Case& c : cases) {
        Parsed p(c.args);
        SCOPED_TRACE(c.args[1]);
        EXPECT_EQ(p.ok, c.scriptPath ? 1 : 0);
        EXPECT_STREQ(p.ok ? p.options.scriptPath : nullptr, c.scriptPath);
        EXPECT_EQ(p.out, c.message);
    }
}

TEST(ConsoleOptions, HelpWinsOverEverything) {
    for (auto args :
         {std::vector<std::string>{}, {"/idx", "ff2c", "/h"}, {"/idx", "0", "/?"}, {"/sh", "/H"}}) {
        Parsed p(args);
        EXPECT_EQ(p.ok, 1);
        EXPECT_EQ(p.options.showHelp, 1);
        EXPECT_EQ(p.options.connType, 0);
    }
}

}  // namespace
