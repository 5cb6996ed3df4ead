// The command-port layer on a scripted port space: exact traffic of the waits, the frames, the
// end-of-run commands, the EC memory read, entering and leaving eflash mode with the interrupts
// held in between, and the start-up checks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bench/models/screen_model.h"
#include "eflash2/command_ports.h"
#include "eflash2/ec_memory.h"
#include "eflash2/eflash_frames.h"
#include "eflash2/eflash_mode.h"
#include "eflash2/eflash_size.h"
#include "eflash2/gorvi_state.h"
#include "platform/virtual_clock.h"
#include "scripted_ports.h"

namespace {

using gorvi_test::R;
using gorvi_test::W;
using Ops = std::vector<gorvi_test::PortOp>;

constexpr uint8_t kReady = 0x01;  // IBF clear, OBF set: every wait passes at its first read

// An interrupt service that only counts and tells: honouring does not end anything here.
struct CountedInterrupts {
    static void Honour(void* ctx) {
        auto* self = static_cast<CountedInterrupts*>(ctx);
        // Counted before the callback runs, so onHonour already sees the new count.
        ++self->honoured;
        if (self->onHonour) self->onHonour();
    }
    int honoured = 0;
    std::function<void()> onHonour;
    // Holds the address of this object, so a copy would still report to the original; the fixture
    // keeps the one instance in place.
    plat::InterruptOps ops{this, Honour};
};

// Clock, interrupt service and gorvi::state are global, so the constructor installs the fixture's
// own and starts from a fresh state. The idle status lets each wait pass at once unless a test
// scripts or idles a port otherwise.
class CommandPortsTest : public ::testing::Test {
  protected:
    CommandPortsTest() {
        plat::InstallClock(&clock_.Ops());
        plat::InstallInterrupts(&interrupts_.ops);
        plat::ResetInterrupts();
        gorvi::state = {};
        ports_.Idle(0x66, kReady);
        ports_.Idle(0x6C, kReady);
        ports_.Idle(0x64, kReady);
        screen_.Install();
    }
    ~CommandPortsTest() override {
        // The installed pointers lead into this fixture's members and must be gone before those
        // are destroyed.
        plat::ResetInterrupts();
        plat::InstallInterrupts(nullptr);
        plat::InstallClock(nullptr);
    }

    // Lets one test run several cases from a fresh state. It does not touch the idle values, so a
    // test that changes one has to put it back itself.
    void Reset() {
        gorvi::state = {};
        plat::ResetInterrupts();
        interrupts_.honoured = 0;
        ports_.ClearLog();
        ClearOutput();
    }
    // Enters eflash mode on the first reply byte and forgets the traffic.
    void Enter() {
        // The log is cleared afterwards, so callers do not see 0xDC in their traffic. The mode
        // stays entered and the interrupts held when this returns. A failed ASSERT here ends only
        // Enter(), not the calling test.
        ports_.Script(0x62, {gorvi::kEflashModeAck});
        ASSERT_TRUE(gorvi::EnterEflashMode(false));
        ports_.ClearLog();
    }

    // What was printed since the last ClearOutput().
    std::string Output() const { return screen_.Text().substr(mark_); }
    // The screen keeps its text; only the mark moves to its end, and Output() returns what follows
    // it.
    void ClearOutput() { mark_ = screen_.Text().size(); }

    plat::VirtualClock clock_;
    CountedInterrupts interrupts_;
    gorvi_test::ScriptedPorts ports_;
    bench::ScreenModel screen_;
    size_t mark_ = 0;
};

TEST_F(CommandPortsTest, EveryFrameByteWaitsForIbeAndGoesToTheCommandPort) {
    struct Case {
        const char* name;
        std::function<bool()> call;
        Ops traffic;
    };
    // Since kReady satisfies both kinds of wait, each one leaves exactly one status read in the
    // log, and a missing or extra wait breaks the comparison. A payload byte travels as its own
    // frame: address 0x012345 becomes three 0x03 frames carrying 0x01, 0x23 and 0x45. Shutdown
    // differs in sending its second byte to the data port 0x62.
    const Case cases[] = {
        {"select", [] { return gorvi::EfSelect(); }, {R(0x66, kReady), W(0x66, 0x01)}},
        {"opcode",
         [] { return gorvi::EfOpcode(0x9F); },
         {R(0x66, kReady), W(0x66, 0x02), R(0x66, kReady), W(0x66, 0x9F)}},
        {"write",
         [] { return gorvi::EfWrite(0x5A); },
         {R(0x66, kReady), W(0x66, 0x03), R(0x66, kReady), W(0x66, 0x5A)}},
        {"deselect", [] { return gorvi::EfDeselect(); }, {R(0x66, kReady), W(0x66, 0x05)}},
        {"address high byte first",
         [] { return gorvi::EfAddress(0x012345); },
         {R(0x66, kReady), W(0x66, 0x03), R(0x66, kReady), W(0x66, 0x01), R(0x66, kReady),
          W(0x66, 0x03), R(0x66, kReady), W(0x66, 0x23), R(0x66, kReady), W(0x66, 0x03),
          R(0x66, kReady), W(0x66, 0x45)}},
        {"read",
         [] {
             // The return value tells only that the waits passed, so the byte itself is compared
             // here too.
             uint8_t value = 0;
             return gorvi::EfRead(&value) && value == 0x42;
         },
         {R(0x66, kReady), W(0x66, 0x04), R(0x66, kReady), R(0x62, 0x42)}},
        {"shutdown",
         [] { return gorvi::SendShutdown(); },
         {R(0x66, kReady), W(0x66, 0x59), R(0x66, kReady), W(0x62, 0xF9)}},
        {"keyboard enable",
         [] { return gorvi::EnableKeyboardInterface(); },
         {R(0x64, kReady), W(0x64, 0xAE)}},
        {"pair 686C",
         [] {
             // Set inside the call because Reset() runs just before it and would undo an earlier
             // choice; the next Reset() takes it back.
             gorvi::state.ports = gorvi::kPorts686C;
             uint8_t value = 0;
             return gorvi::EfRead(&value) && value == 0x42;
         },
         {R(0x6C, kReady), W(0x6C, 0x04), R(0x6C, kReady), R(0x68, 0x42)}},
    };
    for (const auto& c : cases) {
        Reset();
        // Both data ports hold the same answer, so a read through the wrong pair still yields 0x42
        // and is caught by the traffic comparison alone.
        ports_.Script(0x62, {0x42});
        ports_.Script(0x68, {0x42});
        EXPECT_TRUE(c.call()) << c.name;
        EXPECT_EQ(ports_.Log(), c.traffic) << c.name << ": " << gorvi_test::Describe(ports_.Log());
    }
}

TEST_F(CommandPortsTest, WaitsGiveUpAfterTwentyThousandReadsWithTheirMessage) {
    struct Case {
        bool (*wait)();
        uint16_t port;
        uint8_t stuck;
        const char* message;
    };
    // Each stuck value withholds just the awaited state: 0x02 keeps IBF set, 0x00 keeps OBF clear.
    // The 0x03 at the keyboard controller has OBF set as well, which must not satisfy a wait for
    // IBE.
    const Case cases[] = {
        {gorvi::WaitIbe, 0x66, 0x02, "\nWait ACPI IBE time OUT, Please Check again!\n"},
        {gorvi::WaitObf, 0x66, 0x00, "\nWait ACPI OBF time OUT, Please Check again!\n"},
        {gorvi::WaitKbcIbe, 0x64, 0x03, "\nWait KBC IBE time OUT, Please Check again!\n"},
    };
    for (const auto& c : cases) {
        // The awaited state on the last allowed read still counts.
        Reset();
        // The script covers reads 1 to 19999; read 20000 falls back to the idle kReady and passes.
        ports_.Script(c.port, std::vector<uint8_t>(19999, c.stuck));
        EXPECT_TRUE(c.wait()) << c.message;
        EXPECT_EQ(ports_.Reads(c.port), 20000u);

        Reset();
        // One more stuck byte uses up the whole allowance. A read number 20001 would find kReady
        // and pass, so the failure and the count together pin the limit.
        ports_.Script(c.port, std::vector<uint8_t>(20000, c.stuck));
        EXPECT_FALSE(c.wait());
        EXPECT_EQ(ports_.Reads(c.port), 20000u) << c.message;
        EXPECT_EQ(Output(), c.message);
    }
}

TEST_F(CommandPortsTest, ReadEcByteSelectsTheAddressThroughTheConfigurationPorts) {
    ports_.Script(0x4F, {0x3A});
    EXPECT_EQ(gorvi::ReadEcByte(0x2002), 0x3A);
    // Each step picks a register through 0x2E and then reaches it through 0x2F. Register 0x11
    // takes the high address byte 0x20, 0x10 the low byte 0x02, and 0x12 gives the data, so the
    // last access is a read.
    const Ops expected = {W(0x4E, 0x2E), W(0x4F, 0x11), W(0x4E, 0x2F), W(0x4F, 0x20),
                          W(0x4E, 0x2E), W(0x4F, 0x10), W(0x4E, 0x2F), W(0x4F, 0x02),
                          W(0x4E, 0x2E), W(0x4F, 0x12), W(0x4E, 0x2F), R(0x4F, 0x3A)};
    EXPECT_EQ(ports_.Log(), expected) << gorvi_test::Describe(ports_.Log());
}

TEST_F(CommandPortsTest, EflashSizeFollowsTheChipIdBytes) {
    struct Case {
        std::vector<uint8_t> idBytes;  // reads of 0x2000, then 0x2002
        uint32_t size;
        uint32_t mirror;
        size_t reads;
    };
    // A first byte of 0x3A settles the answer after one read: the 0x80 behind it would otherwise
    // mean 256K. For other chips the upper bits of the second byte decide: 0x40 gives 192K, 0x8F
    // gives 256K whatever its low bits, and 0xC0, with both top bits set, falls back to 128K like
    // 0x0F and 0xFF.
    const Case cases[] = {
        {{0x3A, 0x80}, 0x20000, 0x4D, 1}, {{0x00, 0x40}, 0x30000, 0x8D, 2},
        {{0x3B, 0x8F}, 0x40000, 0x8D, 2}, {{0x00, 0x0F}, 0x20000, 0x8D, 2},
        {{0x00, 0xC0}, 0x20000, 0x8D, 2}, {{0xFF, 0xFF}, 0x20000, 0x8D, 2},
    };
    for (const auto& c : cases) {
        ports_.ClearLog();
        ports_.Script(0x4F, c.idBytes);
        const gorvi::EflashGeometry geometry = gorvi::DetectEflashSize();
        EXPECT_EQ(geometry.size, c.size) << int{c.idBytes[1]};
        EXPECT_EQ(geometry.mirrorOffset, c.mirror) << int{c.idBytes[0]};
        EXPECT_EQ(ports_.Reads(0x4F), c.reads);
    }
}

// An EC that answered the enter command without the acknowledge is still in normal mode, where
// the leave command would mean something else: it is owed nothing.
TEST_F(CommandPortsTest, EnterLooksForTheAcknowledgeInTenBytes) {
    struct Case {
        std::vector<uint8_t> reply;
        bool entered;
    };
    // Puts the acknowledge in the tenth byte, the last one that is looked at.
    std::vector<uint8_t> nineThenAck(9, 0x55);
    nineThenAck.push_back(gorvi::kEflashModeAck);
    const Case cases[] = {
        {{gorvi::kEflashModeAck}, true},
        {nineThenAck, true},
        {std::vector<uint8_t>(10, 0x55), false},
        {std::vector<uint8_t>(10, 0xFF), false},
    };
    for (const auto& c : cases) {
        Reset();
        ports_.Script(0x62, c.reply);
        EXPECT_EQ(gorvi::EnterEflashMode(false), c.entered);
        // One read for an immediate acknowledge, ten for the others: reading stops at the
        // acknowledge and never goes past ten bytes.
        EXPECT_EQ(ports_.Reads(0x62), c.reply.size());
        EXPECT_EQ(gorvi::InEflashMode(), c.entered);
        // Leaving succeeds in either case, since having nothing to send is no failure; the bytes
        // written at 0x66 tell whether 0xFC went out.
        EXPECT_TRUE(gorvi::LeaveEflashMode());
        const std::vector<uint8_t> written =
            c.entered ? std::vector<uint8_t>{0xDC, 0xFC} : std::vector<uint8_t>{0xDC};
        EXPECT_EQ(ports_.Written(0x66), written);
        EXPECT_EQ(Output(), c.entered ? "" : "\nEC ACK(0xFA) Fail. \n\n");
    }
}

TEST_F(CommandPortsTest, DebugTraceShowsTheAcknowledge) {
    // The same exchange without the trace flag prints nothing, as the test before this one checks.
    ports_.Script(0x62, {gorvi::kEflashModeAck});
    ASSERT_TRUE(gorvi::EnterEflashMode(true));
    EXPECT_EQ(Output(), "\nsend_EC_cmd(0xDC) ok\nRead_EC_data ok\nACK = 0xFA\n");
}

// The enter command may have been taken with its acknowledge lost: the leave command is owed.
TEST_F(CommandPortsTest, SilentEcAfterTheEnterCommandIsOwedTheLeave) {
    for (uint8_t leave : {gorvi::kCmdLeaveEflash, gorvi::kCmdLeaveEflashCustomer}) {
        Reset();
        // Has to follow Reset(), which clears the whole state including this choice of leave
        // command.
        gorvi::state.customerLeave = leave == gorvi::kCmdLeaveEflashCustomer;
        ports_.Idle(0x66, 0x00);  // IBE, and never OBF
        EXPECT_FALSE(gorvi::EnterEflashMode(false));
        EXPECT_EQ(Output(), "\nWait ACPI OBF time OUT, Please Check again!\n");
        // The mode counts as entered although the enter call failed. The leave command waits for
        // IBE only, so status 0x00 lets it through.
        EXPECT_TRUE(gorvi::InEflashMode());
        EXPECT_TRUE(gorvi::LeaveEflashMode());
        EXPECT_EQ(ports_.Written(0x66), (std::vector<uint8_t>{0xDC, leave}));
        EXPECT_FALSE(gorvi::InEflashMode());
        ports_.Idle(0x66, kReady);
    }
}

TEST_F(CommandPortsTest, NoLeaveWhenTheEnterCommandNeverWentOut) {
    // The wait before 0xDC runs out, so the command is never written and no leave is owed. The
    // single message expected below also shows that LeaveEflashMode() did not start a wait of its
    // own.
    ports_.Idle(0x66, 0x02);  // IBF stuck
    EXPECT_FALSE(gorvi::EnterEflashMode(false));
    EXPECT_FALSE(gorvi::InEflashMode());
    EXPECT_TRUE(gorvi::LeaveEflashMode());
    EXPECT_TRUE(ports_.Written(0x66).empty());
    EXPECT_EQ(Output(), "\nWait ACPI IBE time OUT, Please Check again!\n");
}

TEST_F(CommandPortsTest, LeaveCommandGoesOutOnce) {
    // The second leave call still reports success but writes nothing, because the first one
    // cleared the debt.
    Enter();
    EXPECT_TRUE(gorvi::LeaveEflashMode());
    EXPECT_TRUE(gorvi::LeaveEflashMode());
    EXPECT_EQ(ports_.Written(0x66), std::vector<uint8_t>{0xFC});

    // After the watchdog reset the EC is in normal mode: no leave command.
    Reset();
    Enter();
    gorvi::EflashModeEndedByReset();
    EXPECT_TRUE(gorvi::LeaveEflashMode());
    EXPECT_TRUE(ports_.Written(0x66).empty());
}

TEST_F(CommandPortsTest, TimeOutOnTheLeaveCommandIsNotTriedAgain) {
    Enter();
    ports_.Idle(0x66, 0x02);  // IBF stuck
    EXPECT_FALSE(gorvi::LeaveEflashMode());
    EXPECT_TRUE(gorvi::LeaveEflashMode());
    EXPECT_TRUE(ports_.Written(0x66).empty());
    // Exactly one full wait: the first leave call used all 20000 reads and gave up the mode, and
    // the second did not touch the port. Reads made while entering are not counted, as Enter()
    // clears the log.
    EXPECT_EQ(ports_.Reads(0x66), 20000u);
    EXPECT_EQ(Output(), "\nWait ACPI IBE time OUT, Please Check again!\n");
}

// Interrupts are held from just before the enter command until eflash mode is left, and an
// interrupt that came meanwhile is honoured right after the leave command.
TEST_F(CommandPortsTest, InterruptsWaitWhileTheEcMayBeInEflashMode) {
    struct Case {
        const char* name;
        std::vector<uint8_t> reply;                 // to the enter command
        std::function<void()> leave;                // how eflash mode ends
        std::vector<uint8_t> commandsBeforeHonour;  // at 0x66 when the interrupt is honoured
    };
    // The last case needs no leave step: EnterEflashMode() itself releases the interrupts when ten
    // bytes bring no acknowledge.
    const Case cases[] = {
        {"leave command", {gorvi::kEflashModeAck}, [] { gorvi::LeaveEflashMode(); }, {0xDC, 0xFC}},
        {"watchdog reset",
         {gorvi::kEflashModeAck},
         [] { gorvi::EflashModeEndedByReset(); },
         {0xDC}},
        {"no acknowledge", std::vector<uint8_t>(10, 0x55), [] {}, {0xDC}},
    };
    for (const auto& c : cases) {
        Reset();
        ports_.Script(0x62, c.reply);
        std::vector<uint8_t> atHonour;
        // Keeps what had been written by the moment of honouring, which proves the order: with the
        // leave command, 0xFC must already be out.
        interrupts_.onHonour = [&] { atHonour = ports_.Written(0x66); };
        bool raised = false;
        // Raises the interrupt once, at the very write of 0xDC, the earliest moment at which the
        // EC may be in eflash mode.
        ports_.OnWrite([&](uint16_t port, uint8_t value) {
            if (port != 0x66 || value != gorvi::kCmdEnterEflash || raised) return;
            raised = true;
            plat::RaiseInterrupt();
            EXPECT_EQ(interrupts_.honoured, 0) << c.name << ": honoured while held";
        });
        // The result is not checked because the case without an acknowledge is meant to fail here.
        gorvi::EnterEflashMode(false);
        c.leave();
        EXPECT_EQ(interrupts_.honoured, 1) << c.name;
        EXPECT_EQ(atHonour, c.commandsBeforeHonour) << c.name;
        // Both hooks refer to locals of this loop pass and must be removed before those go out of
        // scope.
        ports_.OnWrite(nullptr);
        interrupts_.onHonour = nullptr;
    }
}

TEST_F(CommandPortsTest, CheckPortsNamesThePairWhenNoEcAnswers) {
    struct Case {
        gorvi::PortSet pair;
        uint8_t data;
        uint8_t status;
        const char* message;  // null: the check passes quietly
    };
    // Only 0xFF from both ports counts as no EC, the value an unanswered port reads as. Any other
    // byte at either port is enough to pass.
    const Case cases[] = {
        {gorvi::kPorts6266, 0xFF, 0xFF, "Please Check IO port 6266 first!!!\n"},
        {gorvi::kPorts686C, 0xFF, 0xFF, "Please Check IO port 686C first!!!\n"},
        {gorvi::kPorts6266, 0xFF, 0x00, nullptr},
        {gorvi::kPorts6266, 0x00, 0xFF, nullptr},
    };
    for (const auto& c : cases) {
        Reset();
        // The screen counts characters over its whole life, so each case looks at the difference.
        int charsBefore = screen_.CharsRead();
        // A failing check reads one key after its message and finds this one; a passing check must
        // leave it unread.
        screen_.PushChar('x');
        gorvi::state.ports = c.pair;
        ports_.Script(c.pair.dataPort, {c.data});
        ports_.Script(c.pair.statusPort, {c.status});
        EXPECT_EQ(gorvi::CheckPorts(), c.message == nullptr);
        EXPECT_EQ(Output(), c.message ? c.message : "");
        EXPECT_EQ(screen_.CharsRead() - charsBefore, c.message ? 1 : 0);
    }
}

TEST_F(CommandPortsTest, DrainOutputDropsStaleBytesAndGivesUpOnAStuckBuffer) {
    // Three status bytes with OBF set allow three data reads, and the 0x00 ends the drain.
    ports_.Script(0x66, {0x01, 0x01, 0x01, 0x00});
    ports_.Script(0x62, {0x11, 0x22, 0x33});
    EXPECT_TRUE(gorvi::DrainOutput());
    EXPECT_EQ(ports_.Reads(0x62), 3u);

    // Without this the three reads above would count towards the limit checked below.
    ports_.ClearLog();
    // OBF now never clears, so only a bound inside DrainOutput() can end the loop; the test allows
    // at most 256 data reads.
    ports_.Idle(0x66, 0x01);
    EXPECT_FALSE(gorvi::DrainOutput());
    EXPECT_LE(ports_.Reads(0x62), 256u);
}

}  // namespace
