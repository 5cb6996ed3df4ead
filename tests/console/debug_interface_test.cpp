// kavrin over the Vux debug interface on bench boards, end to end: /vuxspi and /vuxi2c save the
// register pages index I/O saves from the same chip, then the 8051's special function registers
// and internal RAM as the interface holds them; a script reads and writes registers through
// either bus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/harness/board.h"
#include "bench/harness/program_run.h"
#include "bench/harness/vux_adapter_board.h"
#include "console/kavrin_main.h"
#include "platform/platform.h"
#include "platform/virtual_clock.h"
#include "tests/console/pattern_board.h"
#include "tests/console/saved_pages.h"
#include "tests/support/temp_path.h"

namespace {

using Args = std::vector<std::string>;
using console_test::DebugBoard;
using console_test::kReg1437;
using console_test::kVuxLinks;
using console_test::ParseSavedPages;
using console_test::ReadWholeFile;
using console_test::SavedBlock;
using console_test::VuxLink;
using console_test::WriteWholeFile;

std::string TempPath(const std::string& name) {
    return test::TempPath("debug_interface", name);
}

// Writes `value` at `addr` of the interface's spaces as a host's write command does.
void WriteThroughInterface(bench::VuxTarget& target, uint32_t addr, uint8_t value) {
    const uint8_t command[] = {0x40, static_cast<uint8_t>(addr >> 16),
                               static_cast<uint8_t>(addr >> 8), static_cast<uint8_t>(addr), value};
    for (uint8_t byte : command)
        target.Receive(byte, 0);
    target.EndCommand();
}

constexpr uint32_t kSfrFirst = 0x10080;
constexpr uint32_t kIramFirst = 0x20000;

// The 8051's special function registers and internal RAM, each byte of its own.
void FillInterfaceSpaces(bench::VuxTarget& target) {
    for (uint32_t i = 0; i < 0x80; ++i)
        WriteThroughInterface(target, kSfrFirst + i, static_cast<uint8_t>(0x80 + i * 3));
    for (uint32_t i = 0; i < 0x100; ++i)
        WriteThroughInterface(target, kIramFirst + i, static_cast<uint8_t>(0xFF - i * 5));
}

std::vector<SavedBlock> SavedBlocks(const std::string& path) {
    std::string error;
    auto blocks = ParseSavedPages(ReadWholeFile(path), &error);
    EXPECT_TRUE(blocks.has_value()) << path << ": " << error;
    return blocks.value_or(std::vector<SavedBlock>{});
}

bench::RunResult Save(bench::Board& board, Args connection, const std::string& path) {
    Args args{"kavrin"};
    args.insert(args.end(), connection.begin(), connection.end());
    args.insert(args.end(), {"/s", path});
    std::filesystem::remove(path);
    return bench::RunProgram(board, KavrinMain, args);
}

// The register pages saved over index I/O as the link shows them: on 4F8x and 4F9x the I2C link
// has bit 0 of 0x1437 set while it is open, so its EC page shows it set.
std::vector<SavedBlock> AsTheLinkShows(std::vector<SavedBlock> blocks, uint16_t chipId,
                                       bench::VuxBus bus) {
    const uint16_t family = chipId & 0xFFF0;
    if (bus != bench::VuxBus::I2c || (family != 0x4F80 && family != 0x4F90)) return blocks;
    for (SavedBlock& block : blocks) {
        for (console_test::SavedRow& row : block.rows) {
            if (row.addr > kReg1437 || kReg1437 >= row.addr + row.cells.size()) continue;
            std::string& cell = row.cells[kReg1437 - row.addr];
            char text[3];
            std::snprintf(text, sizeof text, "%02X", std::stoi(cell, nullptr, 16) | 1);
            cell = text;
        }
    }
    return blocks;
}

// The block's bytes against the interface's space they were read from.
void ExpectSpace(const SavedBlock& block, const char* name, uint32_t first, size_t size,
                 const std::function<uint8_t(size_t)>& held) {
    EXPECT_EQ(block.name, name);
    ASSERT_FALSE(block.rows.empty());
    EXPECT_EQ(block.rows.front().addr, first);
    std::vector<uint8_t> bytes = block.Bytes().value_or(std::vector<uint8_t>{});
    ASSERT_EQ(bytes.size(), size);
    for (size_t i = 0; i < size; ++i)
        ASSERT_EQ(bytes[i], held(i)) << name << " " << i;
}

bool SameBlock(const SavedBlock& a, const SavedBlock& b) {
    if (a.name != b.name || a.rows.size() != b.rows.size()) return false;
    for (size_t i = 0; i < a.rows.size(); ++i) {
        if (a.rows[i].addr != b.rows[i].addr || a.rows[i].cells != b.rows[i].cells) return false;
    }
    return true;
}

// An adapter on an FT2232D, whose answer buffer holds 128 bytes.
const bench::FtdiChipSetup kFt2232d{bench::FtdiType::Ft2232C, "", "Tamsel Probe"};

// Over either bus, the file holds index I/O's pages of the same chip, then SFR and IRAM. The
// fifth case makes 0x0400-0x05FF and 0x0800-0x08FF of a 4F85 as slow as its other slow
// registers: the open reads 0x0508 and 0x0509 before it knows the family. The last ones save
// through an FT2232D.
TEST(DebugInterface, SavesTheIndexIoPagesThenTheSfrAndIram) {
    struct Case {
        uint16_t chipId;
        const VuxLink& link;
        bool slowLowBlock;
        bench::FtdiChipSetup chip = {};
    };
    const Case cases[] = {
        {0x4F85, kVuxLinks[0], false}, {0x4F85, kVuxLinks[1], false},
        {0x7B52, kVuxLinks[0], false}, {0x7B52, kVuxLinks[1], false},
        {0x4F85, kVuxLinks[0], true},  {0x4F85, kVuxLinks[0], false, kFt2232d},
        {0x4F85, kVuxLinks[1], false, kFt2232d},
    };
    const std::string idxPath = TempPath("idx.txt");
    const std::string vuxPath = TempPath("vux.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.chipId << " " << c.link.name
                                        << (c.slowLowBlock ? " slow low block" : "")
                                        << (c.chip.type == bench::FtdiType::Ft2232C ? " FT2232D" : ""));
        DebugBoard rig(c.chipId, c.link.bus, c.chip);
        bench::VuxTarget& target = *rig.adapter.target;
        FillInterfaceSpaces(target);
        if (c.slowLowBlock) {
            target.SetAnswerTimes(bench::VuxTarget::kAnswerTime, bench::VuxTarget::kSlowAnswerTime,
                                  bench::VuxTarget::kSlowAnswerTime);
        }
        bench::RunResult idx = Save(rig.board, {"/idx", "ff2c"}, idxPath);
        ASSERT_EQ(idx.status, 0) << idx.output;
        bench::RunResult vux = Save(rig.board, c.link.args, vuxPath);
        ASSERT_EQ(vux.status, 0) << vux.output;
        EXPECT_EQ(vux.output, "Save to " + vuxPath + "\n");
        EXPECT_EQ(rig.board.Problems(), std::vector<std::string>{});
        // The chip never held more answers than its buffer, and no write waited on it.
        const bench::UsbCounters& usb = rig.adapter.chip->Counters();
        EXPECT_LE(usb.peakRxFill, rig.adapter.chip->RxBufferSize());
        EXPECT_EQ(usb.writeTimeouts, 0u);

        const std::vector<SavedBlock> pages =
            AsTheLinkShows(SavedBlocks(idxPath), c.chipId, c.link.bus);
        const std::vector<SavedBlock> saved = SavedBlocks(vuxPath);
        ASSERT_EQ(saved.size(), pages.size() + 2);
        for (size_t i = 0; i < pages.size(); ++i)
            EXPECT_TRUE(SameBlock(saved[i], pages[i])) << "block " << saved[i].name;
        ExpectSpace(saved[pages.size()], "SFR", kSfrFirst, 0x80,
                    [&](size_t i) { return target.Sfr(static_cast<uint8_t>(0x80 + i)); });
        ExpectSpace(saved.back(), "IRAM", kIramFirst, 0x100,
                    [&](size_t i) { return target.Iram(static_cast<uint8_t>(i)); });
        // The link let go of 0x1437 again.
        EXPECT_EQ(rig.ec->Peek(kReg1437), console_test::kReg1437Value);
    }
    std::filesystem::remove(idxPath);
    std::filesystem::remove(vuxPath);
}

// A script's reads and writes go through the link: a plain register of each chip, and one of a
// 4F85's slow registers.
TEST(DebugInterface, AScriptReadsAndWritesRegisters) {
    struct Case {
        uint16_t chipId;
        uint16_t reg;
    };
    const Case cases[] = {{0x4F85, 0x1410}, {0x4F85, 0xFD10}, {0x7B52, 0xFE10}};
    const std::string script = TempPath("script.txt");
    for (const VuxLink& link : kVuxLinks) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << std::hex << c.chipId << " " << c.reg << " " << link.name);
            DebugBoard rig(c.chipId, link.bus);
            char text[128];
            std::snprintf(text, sizeof text, "w %04x 5a\nr %04x\nor %04x 81\nr %04x\n", c.reg,
                          c.reg, c.reg, c.reg);
            WriteWholeFile(script, text);
            Args args{"kavrin"};
            args.insert(args.end(), link.args.begin(), link.args.end());
            args.insert(args.end(), {"/sh", script});
            bench::RunResult result = bench::RunProgram(rig.board, KavrinMain, args);
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.output, "5A\nDB\n");
            EXPECT_EQ(rig.ec->Peek(c.reg), 0xDB);
            EXPECT_EQ(rig.board.Problems(), std::vector<std::string>{});
        }
    }
    std::filesystem::remove(script);
}

// A link that cannot put the EC back at its end fails the run, after the script did its work:
// over I2C a target that stops having answers ready just before the close keeps bit 0 of 0x1437
// set; over SPI a lost answer of the disable leaves the interface awake.
TEST(DebugInterface, ACloseThatCannotPutTheEcBackFailsTheRun) {
    const std::string script = TempPath("close.txt");
    WriteWholeFile(script, "w 1410 5a\necho written\n");
    struct Case {
        const VuxLink& link;
        const char* line;
    };
    const Case cases[] = {
        {kVuxLinks[0], "VUX-over-FT_SPI: Failed to disable VUX\n"},
        {kVuxLinks[1], "VUX-over-FT_I2C: bit 0 of 0x1437 could not be cleared\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.name);
        Args args{"kavrin"};
        args.insert(args.end(), c.link.args.begin(), c.link.args.end());
        args.insert(args.end(), {"/sh", script});
        // The clean run tells how many commands and answer bytes the close takes part in.
        DebugBoard clean(0x4F85, c.link.bus);
        ASSERT_EQ(bench::RunProgram(clean.board, KavrinMain, args).status, 0);
        const uint64_t commands = clean.adapter.target->Counters().commands;
        const uint64_t bytesIn = clean.board.Faults().Counts()[bench::OpClass::UsbIn];

        DebugBoard rig(0x4F85, c.link.bus);
        if (c.link.bus == bench::VuxBus::I2c) {
            rig.adapter.target->SetNeverReadyFrom(commands - 4);  // the clear's reads and write
        } else {
            rig.board.Faults().Add({bench::OpClass::UsbIn, bytesIn, bench::FaultAction::Corrupt,
                                    0x01, 0, 0xFFFF});  // the disable's answer
        }
        const bench::RunResult result = bench::RunProgram(rig.board, KavrinMain, args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(rig.ec->Peek(0x1410), 0x5A);
        EXPECT_TRUE(result.output.starts_with("written\n")) << result.output;
        EXPECT_TRUE(result.output.ends_with(c.line)) << result.output;
    }
    std::filesystem::remove(script);
}

// Ctrl-C while a script waits on a register over the link: the wait stops, the close puts the
// target back (0x1437 cleared over I2C, the interface disabled over SPI), and only then is the
// interrupt honoured, well before the wait's 5 seconds.
TEST(DebugInterface, AnInterruptWaitsForTheLinkToBePutBack) {
    const std::string quick = TempPath("quick.txt");
    const std::string waiting = TempPath("waiting.txt");
    WriteWholeFile(quick, "echo x\n");
    WriteWholeFile(waiting, "w 1410 5a\nwait 1410 ff 77 5000\necho never\n");
    for (const VuxLink& link : kVuxLinks) {
        SCOPED_TRACE(link.name);
        auto run = [&link](DebugBoard& rig, const std::string& script) {
            Args args{"kavrin"};
            args.insert(args.end(), link.args.begin(), link.args.end());
            args.insert(args.end(), {"/sh", script});
            return bench::RunProgram(rig.board, KavrinMain, args);
        };
        DebugBoard clean(0x4F85, link.bus);
        ASSERT_EQ(run(clean, quick).status, 0);
        const uint64_t openAndClose = clean.board.FtdiDevices().Calls();

        DebugBoard rig(0x4F85, link.bus);
        rig.board.FtdiDevices().InterruptAt(openAndClose + 40);  // inside the wait
        const uint64_t startUs = rig.board.Clock().NowUs();
        const bench::RunResult result = run(rig, waiting);
        EXPECT_TRUE(result.interrupted);
        EXPECT_EQ(result.status, bench::kInterruptedStatus);
        EXPECT_EQ(result.output.find("never"), std::string::npos) << result.output;
        EXPECT_LT(rig.board.Clock().NowUs() - startUs, 4000000u);
        EXPECT_EQ(rig.ec->Peek(0x1410), 0x5A);
        EXPECT_EQ(rig.ec->Peek(kReg1437), console_test::kReg1437Value);
        EXPECT_EQ(rig.board.Problems(), std::vector<std::string>{});
        if (link.bus == bench::VuxBus::Spi) {
            EXPECT_TRUE(rig.adapter.spi->Asleep());
        }
    }
    std::filesystem::remove(quick);
    std::filesystem::remove(waiting);
}

// A target whose ACK comes as the last byte of a read's field gives no data byte: the read fails
// with the framing's message, and nothing read from it is used or saved (on I2C from the open's
// first read; on SPI from the first read after the window was measured, the reads of the chip
// ID after the open).
TEST(DebugInterface, AnAckTooLateForItsDataFailsTheRead) {
    struct Case {
        const VuxLink& link;
        uint32_t late;
        uint64_t fromCommand;
        const char* output;
    };
    const Case cases[] = {
        {kVuxLinks[0], 4, 4, "VUX-over-FT_SPI: No 50(ACK) detected!\nFailed to read chip ID.\n"},
        {kVuxLinks[1], 1, 1, "VUX-over-FT_I2C: No 50(ACK) detected!\n"},
    };
    const std::string path = TempPath("late.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.name);
        DebugBoard rig(0x4F85, c.link.bus);
        rig.adapter.target->SetLateAck(c.late, c.fromCommand);
        const bench::RunResult result = Save(rig.board, c.link.args, path);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, c.output);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(rig.ec->Peek(kReg1437), console_test::kReg1437Value);
        EXPECT_FALSE(rig.adapter.target->Halted());
    }
}

// ---- An adapter that takes writes and never answers -------------------------------------------

// Every byte the adapter's chip would send to the host is lost: writes are taken, nothing ever
// comes back.
void NeverAnswers(bench::Board& board) {
    constexpr uint64_t kBytes = 4000;  // far more than an open clocks in
    for (uint64_t nth = 1; nth <= kBytes; ++nth)
        board.Faults().Add({bench::OpClass::UsbIn, nth, bench::FaultAction::Drop, 0, 0, 0xFFFF});
}

size_t Count(const std::string& text, const std::string& line) {
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++n;
    return n;
}

constexpr char kTimeoutLine[] = "ReadExact() timeout!\n";

// Over SPI the link is proved with reads the chip answers at once: with nothing answering, the
// tries of about a second and the last one take under two seconds of the virtual clock and a
// dozen short read time-outs. Over I2C the enable only sets the clock, and the ID byte's read
// waits out its 5 seconds once.
TEST(DebugInterface, AnAdapterThatNeverAnswersFailsTheOpenSoon) {
    struct Case {
        const VuxLink& link;
        uint64_t atLeastUs;
        uint64_t atMostUs;
        size_t timeouts;  // at most
        const char* last;
    };
    const Case cases[] = {
        {kVuxLinks[0], 1000000, 2000000, 12, "Failed to enalbe VUX\n"},
        {kVuxLinks[1], 5000000, 5200000, 1, "ReadId() of VUX failed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.name);
        DebugBoard rig(0x4F85, c.link.bus);
        NeverAnswers(rig.board);
        const uint64_t startUs = rig.board.Clock().NowUs();
        Args args{"kavrin"};
        args.insert(args.end(), c.link.args.begin(), c.link.args.end());
        const bench::RunResult result = bench::RunProgram(rig.board, KavrinMain, args);
        const uint64_t tookUs = rig.board.Clock().NowUs() - startUs;
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(result.output.ends_with(c.last)) << result.output;
        const size_t timeouts = Count(result.output, kTimeoutLine);
        EXPECT_GE(timeouts, 1u);
        EXPECT_LE(timeouts, c.timeouts) << result.output;
        EXPECT_GE(tookUs, c.atLeastUs);
        EXPECT_LE(tookUs, c.atMostUs);
        EXPECT_EQ(rig.ec->Peek(kReg1437), console_test::kReg1437Value);
    }
}

// The clock kavrin reads during a run, which interrupts it (as Ctrl-C does) at the first reading
// once the board's clock has reached `atUs`.
class InterruptAtTime {
  public:
    InterruptAtTime(plat::VirtualClock& clock, uint64_t atUs) : clock_(clock), atUs_(atUs) {}

    // kavrin on this clock.
    bench::ProgramMain Main() {
        return [this](int argc, char** argv) {
            plat::InstallClock(&ops_);
            return KavrinMain(argc, argv);
        };
    }
    bool Raised() const { return raisedUs_ != 0; }
    uint64_t RaisedUs() const { return raisedUs_; }

  private:
    static InterruptAtTime& Self(void* ctx) { return *static_cast<InterruptAtTime*>(ctx); }
    const plat::ClockOps& Board() const { return clock_.Ops(); }
    void Check() {
        if (raisedUs_ || clock_.NowUs() < atUs_) return;
        raisedUs_ = clock_.NowUs();
        plat::RaiseInterrupt();
    }
    static uint32_t Seconds(void* ctx) {
        const uint32_t s = Self(ctx).Board().seconds(Self(ctx).Board().ctx);
        Self(ctx).Check();
        return s;
    }
    static uint32_t TickMs(void* ctx) {
        const uint32_t t = Self(ctx).Board().tickMs(Self(ctx).Board().ctx);
        Self(ctx).Check();
        return t;
    }
    static void SleepMs(void* ctx, uint32_t ms) {
        Self(ctx).Board().sleepMs(Self(ctx).Board().ctx, ms);
        Self(ctx).Check();
    }
    static void StallUs(void* ctx, uint32_t us) {
        Self(ctx).Board().stallUs(Self(ctx).Board().ctx, us);
        Self(ctx).Check();
    }

    plat::VirtualClock& clock_;
    uint64_t atUs_;
    uint64_t raisedUs_ = 0;
    plat::ClockOps ops_{this, Seconds, TickMs, SleepMs, StallUs};
};

// Ctrl-C at any time of an open ends the program within a second, through the close: against an
// adapter that never answers, and against a live target, whose interface is put to sleep again
// (SPI) and whose 0x1437 is given back (I2C), the 8051 left running. The times are spread over
// the clean run; most fall inside the open (the script never ran), the rest in the close.
TEST(DebugInterface, AnInterruptDuringTheOpenEndsTheRunWithinASecond) {
    const std::string script = TempPath("open.txt");
    WriteWholeFile(script, "echo opened\n");
    constexpr int kTimes = 6;
    for (const bool deaf : {true, false}) {
        for (const VuxLink& link : kVuxLinks) {
            SCOPED_TRACE(std::string(link.name) + (deaf ? " never answering" : " live"));
            Args args{"kavrin"};
            args.insert(args.end(), link.args.begin(), link.args.end());
            args.insert(args.end(), {"/sh", script});
            DebugBoard clean(0x4F85, link.bus);
            if (deaf) NeverAnswers(clean.board);
            const uint64_t cleanStartUs = clean.board.Clock().NowUs();
            bench::RunProgram(clean.board, KavrinMain, args);
            const uint64_t openUs = clean.board.Clock().NowUs() - cleanStartUs;
            int duringOpen = 0;
            for (int i = 0; i < kTimes; ++i) {
                DebugBoard rig(0x4F85, link.bus);
                if (deaf) NeverAnswers(rig.board);
                const uint64_t atUs = rig.board.Clock().NowUs() + openUs * (2 * i + 1) / (2 * kTimes);
                SCOPED_TRACE(atUs);
                InterruptAtTime interrupt(rig.board.Clock(), atUs);
                const bench::RunResult result = bench::RunProgram(rig.board, interrupt.Main(), args);
                ASSERT_TRUE(interrupt.Raised());
                EXPECT_TRUE(result.interrupted) << result.output;
                if (result.output.find("opened") == std::string::npos) ++duringOpen;
                EXPECT_LE(rig.board.Clock().NowUs() - interrupt.RaisedUs(), 1000000u);
                EXPECT_EQ(rig.ec->Peek(kReg1437), console_test::kReg1437Value);
                EXPECT_FALSE(rig.adapter.target->Halted());
                if (deaf) continue;
                EXPECT_EQ(rig.board.Problems(), std::vector<std::string>{});
                if (link.bus == bench::VuxBus::Spi) {
                    EXPECT_TRUE(rig.adapter.spi->Asleep());
                }
            }
            EXPECT_GE(duringOpen, kTimes / 2);
        }
    }
    std::filesystem::remove(script);
}

}  // namespace
