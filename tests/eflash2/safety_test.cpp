// What keeps gorvi from harming the EC, the files or the system around it: files that are not
// regular files, a save that fails half way, the kernel's own EC driver on the ports, Ctrl-C in
// the middle of a run, and a firmware that stalls while its eflash erases.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/harness/left_files.h"
#include "gorvi_bench.h"
#include "platform/platform.h"

namespace {

using gorvi_test::ExpectCleanTraffic;
using gorvi_test::GorviBench;
using gorvi_test::TestImage;
using Bytes = std::vector<uint8_t>;

bool Has(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
}

std::string MakeFolder(GorviBench& b) {
    std::filesystem::create_directory(b.Path("folder"));
    return b.Path("folder");
}

std::string MakeFifo(GorviBench& b) {
    ::mkfifo(b.Path("fifo").c_str(), 0600);
    return b.Path("fifo");
}

// An image or a download target that is a folder, a FIFO or a device is refused before the EC
// is asked into eflash mode: reading a FIFO would hang there, and a folder is never replaced.
TEST(GorviFiles, ThingsThatAreNotFilesAreRefusedBeforeEflashMode) {
    struct Case {
        const char* name;
        const char* option;
        std::string (*make)(GorviBench& b);
    };
    const Case cases[] = {
        {"image folder", "/u", MakeFolder},
        {"image FIFO", "/u", MakeFifo},
        {"image device", "/u", [](GorviBench&) { return std::string("/dev/zero"); }},
        {"download over a folder", "/d", MakeFolder},
        {"download into a FIFO", "/d", MakeFifo},
    };
    for (const auto& c : cases) {
        GorviBench b;
        const std::string path = c.make(b);
        EXPECT_EQ(b.Run({c.option, path}), 1) << c.name;
        EXPECT_TRUE(Has(b.Output(), "\n ERROR: " + path + " is not a regular file. Aborting.\n"))
            << c.name << "\n"
            << b.Output();
        EXPECT_EQ(b.Ec().EnterCount(), 0) << c.name;
        EXPECT_FALSE(std::filesystem::is_regular_file(path)) << c.name;
    }
}

// The download goes to a new file beside the target, which takes the target's place only once
// it is whole: a save that fails half way (here the file-size limit, as a full disk would) keeps
// the old file and leaves nothing behind.
TEST(GorviFiles, SaveReplacesTheOldFileOnlyWhenTheNewOneIsWhole) {
    const Bytes old(5000, 0x33);
    const auto eflash = TestImage(0x20000, 9);

    GorviBench whole;
    whole.Eflash().Load(0, eflash);
    whole.WriteFile("out.bin", old);
    ASSERT_EQ(whole.Run({"/d", whole.Path("out.bin")}), 0) << whole.Output();
    EXPECT_EQ(whole.ReadFile("out.bin"), eflash);
    EXPECT_TRUE(bench::NewFilesLeftBeside(whole.Path("out.bin")).empty());

    GorviBench full;
    full.Eflash().Load(0, eflash);
    full.WriteFile("out.bin", old);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 0x8000;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    const int status = full.Run({"/d", full.Path("out.bin")});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(Has(full.Output(), "\nSave data to " + full.Path("out.bin") + " Fail!\n"))
        << full.Output();
    EXPECT_EQ(full.ReadFile("out.bin"), old);
    EXPECT_TRUE(bench::NewFilesLeftBeside(full.Path("out.bin")).empty());
    ExpectCleanTraffic(full);
}

// A kernel that holds the EC ports, as Linux's ACPI EC driver does.
struct KernelEcDriver {
    static bool Holds(void* ctx, uint16_t first, uint16_t count, char* owner, size_t cap) {
        auto* self = static_cast<KernelEcDriver*>(ctx);
        for (uint16_t port : self->ports) {
            if (port < first || port >= first + count) continue;
            plat::CopyText(owner, cap, "EC data");
            return true;
        }
        return false;
    }
    std::vector<uint16_t> ports;
    plat::KernelPortsOps ops{this, Holds};
    explicit KernelEcDriver(std::vector<uint16_t> held) : ports(std::move(held)) {
        plat::InstallKernelPorts(&ops);
    }
    ~KernelEcDriver() { plat::InstallKernelPorts(nullptr); }
};

TEST(GorviKernelDriver, PortsTheKernelHoldsAreRefusedUnlessAskedToGoOn) {
    struct Case {
        const char* name;
        std::vector<uint16_t> held;
        std::vector<std::string> options;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"data port held",
         {0x62},
         {},
         1,
         "\n ERROR: port 62h is held by the kernel's driver \"EC data\", which talks to the EC on "
         "the\n same ports."},
        {"command port held", {0x66}, {}, 1, "\n ERROR: port 66h is held by the kernel's driver"},
        {"the other pair is free", {0x62, 0x66}, {"/686c"}, 0, "sucessfully!"},
        {"pair 686C held", {0x6C}, {"/686c"}, 1, "port 6Ch is held"},
        {"go on deliberately",
         {0x62, 0x66},
         {"/kernel_ec"},
         0,
         "\n The kernel's driver \"EC data\" holds port 62h; going on as /kernel_ec asks.\n"},
    };
    for (const auto& c : cases) {
        GorviBench b;
        KernelEcDriver driver(c.held);
        auto args = c.options;
        args.insert(args.begin(), {"/u", b.WriteFile("ec.bin", TestImage(1024))});
        EXPECT_EQ(b.Run(args), c.status) << c.name << "\n" << b.Output();
        EXPECT_TRUE(Has(b.Output(), c.message)) << c.name << "\n" << b.Output();
        if (c.status == 1) {
            EXPECT_TRUE(Has(b.Output(), "go ahead deliberately with /kernel_ec . Aborting.\n"));
            EXPECT_EQ(b.Board().Bus().Counters().Total(), 0u) << c.name;
        }
    }
}

// Without a hook the bench's ports are nobody's but the tool's, whatever the machine running
// the tests has in its own port table.
TEST(GorviKernelDriver, TheBenchsPortsAreNeverTheKernels) {
    GorviBench b;
    EXPECT_EQ(b.Run({"/u", b.WriteFile("ec.bin", TestImage(1024))}), 0) << b.Output();
    EXPECT_FALSE(Has(b.Output(), "kernel"));
}

// Ctrl-C in the middle of a run: the loop stops between blocks, eflash mode is left, a line says
// what was left undone, and the interrupt is honoured once the EC is back in normal mode.
TEST(GorviInterrupts, CtrlCStopsBetweenBlocksAndLeavesEflashModeFirst) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // "IMG": a 16 KiB image
        uint64_t atPortOp;
        std::string undone;
    };
    const Case cases[] = {
        {"update", {"/u", "IMG"}, 600000, " of the eflash were not programmed.\n"},
        {"final verify",
         {"/u", "IMG"},
         1700000,
         "\nInterrupted: the eflash is programmed but was not read back whole.\n"},
        {"erase", {"/er_eflash"}, 20000, " of the eflash were not erased.\n"},
        {"erase check", {"/er_eflash"}, 1300000, " of the eflash were not checked.\n"},
        {"download", {"/d", "OUT"}, 200000, "; nothing is saved.\n"},
        {"countdown", {"/u", "IMG", "/faildelay"}, 300, "the update was not tried again.\n"},
    };
    for (const auto& c : cases) {
        GorviBench b;
        if (c.args.back() == "/faildelay") b.Eflash().ProtectTail(127);
        auto args = c.args;
        for (auto& a : args) {
            if (a == "IMG") a = b.WriteFile("ec.bin", TestImage(16 * 1024));
            if (a == "OUT") a = b.Path("out.bin");
        }
        bench::InterruptAtPortOp(b.Board(), c.atPortOp);
        EXPECT_EQ(b.Run(args), 1) << c.name;
        EXPECT_TRUE(b.Result().interrupted) << c.name << "\n" << b.Output();
        EXPECT_TRUE(Has(b.Output(), c.undone)) << c.name << "\n" << b.Output();
        EXPECT_EQ(b.Ec().LeaveCount(), 1) << c.name;
        // Nothing is sent once the interrupt is honoured: the leave command is the last byte.
        EXPECT_EQ(b.Ec().LogBytes().back(), 0xFC) << c.name;
        EXPECT_FALSE(std::filesystem::exists(b.Path("out.bin"))) << c.name;
        ExpectCleanTraffic(b);
    }

    // Before eflash mode the interrupt is honoured where it comes: the EC is never entered.
    GorviBench early;
    bench::InterruptAtPortOp(early.Board(), 2);
    EXPECT_EQ(early.Run({"/u", early.WriteFile("ec.bin", TestImage(1024))}), 1);
    EXPECT_TRUE(early.Result().interrupted);
    EXPECT_EQ(early.Ec().EnterCount(), 0);
}

// A firmware that runs from its eflash takes no byte while a block erases; gorvi sends nothing
// to it until the erase is over.
TEST(GorviStall, NothingIsSentWhileTheFirmwareStallsForAnErase) {
    GorviBench b;
    b.Ec().SetStallsDuringErase(true);
    const auto image = TestImage(8 * 1024);
    ASSERT_EQ(b.Run({"/u", b.WriteFile("ec.bin", image)}), 0) << b.Output();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), b.Eflash().Contents().begin()));
    ExpectCleanTraffic(b);

    ASSERT_EQ(b.Run({"/er_eflash"}), 0) << b.Output();
    ExpectCleanTraffic(b);
}

}  // namespace
