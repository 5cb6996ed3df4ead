// The second-vendor EC on a port bus, driven by a host that follows the port protocol: wait for
// IBE before every byte written, for OBF before every byte read.
#include "bench/models/second_vendor_ec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/harness/board.h"
#include "bench/harness/board_catalog.h"

namespace bench {
namespace {

using Ec = SecondVendorEc;

// Host side of the command ports.
struct Host {
    // The bus is held by reference and must outlive the host. The two ports start as the 0x62/0x66
    // pair and can be reassigned to drive the other pair.
    PortBus& bus;
    uint16_t data = Ec::kDataPort62;
    uint16_t command = Ec::kCommandPort66;

    // Each status read costs a microsecond of virtual time, so polling is also what moves the EC
    // forward. The limit of 20000 reads makes a time-out about 20 ms on that clock.
    bool Wait(uint16_t port, uint8_t mask, uint8_t want) {
        for (int i = 0; i < 20000; ++i) {
            if ((bus.In8(port) & mask) == want) return true;
        }
        return false;
    }
    // The wait comes before the byte, not after it, so on return the EC may not have taken the
    // byte yet. A test that looks at the result of its last byte waits for IBE once more. After a
    // time-out the byte is written all the same, since the expectation does not stop the function.
    void Send(uint8_t b) {
        // The unary plus turns the byte into an int, so the message shows a hex number and not a
        // character.
        EXPECT_TRUE(Wait(command, Ec::kStatusIbf, 0)) << "IBE time-out before 0x" << std::hex << +b;
        bus.Out8(command, b);
    }
    uint8_t Read() {
        EXPECT_TRUE(Wait(command, Ec::kStatusObf, Ec::kStatusObf)) << "OBF time-out";
        return bus.In8(data);
    }
    void Drain() {
        // Each read can bring up the next queued byte, so OBF is checked again after every one.
        // There is no limit on the loop: it relies on the EC running out of bytes.
        while (bus.In8(command) & Ec::kStatusObf)
            bus.In8(data);
    }
    void Select() { Send(Ec::kFrameSelect); }
    // The frame byte and its payload both go to the command port; the EC tells them apart by order
    // alone.
    void Opcode(uint8_t op) {
        Send(Ec::kFrameOpcode);
        Send(op);
    }
    void Write(uint8_t b) {
        Send(Ec::kFrameWrite);
        Send(b);
    }
    uint8_t ReadFlash() {
        Send(Ec::kFrameRead);
        return Read();
    }
    void Deselect() { Send(Ec::kFrameDeselect); }
    // The address goes out as 24 bits, high byte first: 0x3FFFE is sent as 0x03, 0xFF, 0xFE.
    void Address(uint32_t a) {
        Write(static_cast<uint8_t>(a >> 16));
        Write(static_cast<uint8_t>(a >> 8));
        Write(static_cast<uint8_t>(a));
    }
    // The whole poll is one transaction: the opcode is sent once and each further read frame
    // returns the status anew. It starts with its own Select, so it may be called with a
    // transaction still open, as the AAI programming sequences do. The loop has no time-out.
    void WaitStatus(uint8_t mask, uint8_t want) {
        Select();
        Opcode(EflashModel::kOpReadStatus);
        while ((ReadFlash() & mask) != want) {
        }
        Deselect();
    }
    void WaitReady() { WaitStatus(EflashModel::kStatusBusy, 0); }
    // The enable needs a transaction of its own, and the flash must be idle before it. The last
    // wait compares both bits of mask 0x03, so it ends when the write-enable bit is set and the
    // other bit is clear.
    void WriteEnable() {
        WaitReady();
        Select();
        Opcode(EflashModel::kOpWriteEnable);
        Deselect();
        WaitStatus(0x03, EflashModel::kStatusWriteEnable);
    }
};

// An EC of its own on a bus of its own, for the cases of a table that each want a fresh one.
struct FreshEc {
    // Members are built in this order and each one uses those above it: the bus, flash and EC take
    // the clock, the EC takes the flash, and the host takes the bus.
    plat::VirtualClock clock;
    PortBus bus{clock};
    EflashModel flash{clock, EflashModel::k128K};
    Ec ec{clock, flash};
    Host host{bus};
    FreshEc() { ec.AttachTo(bus); }
};

class SecondVendorEcTest : public ::testing::Test {
  protected:
    // The bus, flash and EC share one clock, so the time spent on port accesses also runs down
    // firmware delays and erase times. The order of the members matters, as later ones hold
    // references to earlier ones.
    plat::VirtualClock clock;
    PortBus bus{clock};
    EflashModel flash{clock, EflashModel::k128K};
    Ec ec{clock, flash};
    Host host{bus};

    void SetUp() override { ec.AttachTo(bus); }
    // A failed ASSERT here returns from Enter() and not from the test that called it, so the test
    // goes on after the failure is recorded.
    void Enter() {
        host.Send(Ec::kCmdEnterEflash);
        ASSERT_EQ(host.Read(), Ec::kEflashAck);
        ASSERT_TRUE(ec.InEflashMode());
    }
    std::vector<uint8_t> ReadFlash(uint32_t address, size_t n) {
        host.Select();
        host.Opcode(EflashModel::kOpFastRead);
        host.Address(address);
        // A fast read takes one dummy byte after the address before data comes out.
        host.Write(0x00);
        std::vector<uint8_t> out;
        for (size_t i = 0; i < n; ++i)
            out.push_back(host.ReadFlash());
        host.Deselect();
        return out;
    }
    // Problems() also counts an EC still in eflash mode, which Mistakes() leaves out. The empty
    // string for no problem lets callers search or print the result without a check.
    std::string FirstProblem() const {
        std::vector<std::string> p = ec.Problems();
        return p.empty() ? std::string() : p.front();
    }
    // What the EC and its eflash could not use so far, while the EC may still be in eflash mode.
    std::vector<std::string> Mistakes() const {
        std::vector<std::string> all = ec.Errors();
        for (const std::string& e : flash.Errors())
            all.push_back(e);
        return all;
    }
};

TEST_F(SecondVendorEcTest, InputAndOutputBufferBitsFollowTheFirmwareTiming) {
    EXPECT_EQ(bus.In8(Ec::kCommandPort66), 0) << "idle EC: nothing either way";
    bus.Out8(Ec::kCommandPort66, Ec::kCmdEnterEflash);
    // Taken after the write, whose own access time is therefore not part of the delays measured
    // below. Polls of one microsecond each can then hit the firmware times exactly.
    const uint64_t written = clock.NowUs();
    EXPECT_EQ(bus.In8(Ec::kCommandPort66), Ec::kStatusIbf | Ec::kStatusCmd);

    ASSERT_TRUE(host.Wait(Ec::kCommandPort66, Ec::kStatusIbf, 0));
    EXPECT_EQ(clock.NowUs() - written, ec.Times().takeUs);
    EXPECT_EQ(bus.In8(Ec::kCommandPort66) & Ec::kStatusObf, 0) << "the reply is not ready yet";

    ASSERT_TRUE(host.Wait(Ec::kCommandPort66, Ec::kStatusObf, Ec::kStatusObf));
    // Both delays count from the write: the reply time starts when the byte is taken, not when the
    // host begins to look for OBF.
    EXPECT_EQ(clock.NowUs() - written, ec.Times().takeUs + ec.Times().replyUs);
    EXPECT_EQ(bus.In8(Ec::kDataPort62), Ec::kEflashAck);
    EXPECT_EQ(bus.In8(Ec::kCommandPort66) & Ec::kStatusObf, 0) << "reading empties the buffer";
    EXPECT_EQ(bus.In8(Ec::kDataPort62), Ec::kEflashAck) << "the data register keeps its byte";
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(Mistakes().empty()) << Mistakes().front();
}

TEST_F(SecondVendorEcTest, AByteWrittenBeforeIbeClearsOverwritesTheOneNotTaken) {
    bus.Out8(Ec::kCommandPort66, Ec::kCmdEnterEflash);
    // The input buffer holds one byte. This write comes before 0xDC is taken, so the enter command
    // is lost and the EC acts on the second byte alone.
    bus.Out8(Ec::kCommandPort66, Ec::kCmdWatchdogReset);
    clock.AdvanceUs(100);
    bus.In8(Ec::kCommandPort66);
    EXPECT_EQ(ec.EnterCount(), 0);
    EXPECT_EQ(ec.ResetCount(), 1);
    EXPECT_NE(FirstProblem().find("while the input buffer still held 0xDC"), std::string::npos)
        << FirstProblem();
}

TEST_F(SecondVendorEcTest, StaleOutputMustBeDrainedBeforeTheFirstCommand) {
    ec.QueueStaleOutput(Ec::kDataPort62, {0x11, 0x22, 0x33});
    EXPECT_EQ(bus.In8(Ec::kCommandPort66) & Ec::kStatusObf, Ec::kStatusObf) << "OBF at power-up";
    host.Drain();
    // Draining clears OBF but leaves the last byte, 0x33, in the data register. A host that
    // ignored OBF would take it for a fresh reply.
    EXPECT_EQ(bus.In8(Ec::kDataPort62), 0x33);
    Enter();
    EXPECT_TRUE(Mistakes().empty()) << Mistakes().front();

    SecondVendorEc undrained(clock, flash);
    PortBus other(clock);
    undrained.AttachTo(other);
    undrained.QueueStaleOutput(Ec::kDataPort62, {0x11, 0x22});
    Host careless{other};
    // Send() checks just the input side, so the command goes out although two output bytes are
    // still waiting. The following Read() then gets the older of them.
    careless.Send(Ec::kCmdEnterEflash);
    EXPECT_EQ(careless.Read(), 0x11) << "the stale bytes come before the acknowledge";
    ASSERT_TRUE(careless.Wait(Ec::kCommandPort66, Ec::kStatusIbf, 0));
    ASSERT_FALSE(undrained.Errors().empty());
    EXPECT_NE(undrained.Errors().front().find("stale output bytes still unread"),
              std::string::npos);
}

TEST_F(SecondVendorEcTest, EnterReplies) {
    struct Case {
        std::vector<uint8_t> reply;
        bool enters;
    };
    // Nine 0x00 bytes come first, so the acknowledge is the tenth byte read and the EC still
    // enters. The last case is as long but holds no acknowledge, and there the EC stays in normal
    // mode.
    std::vector<uint8_t> ninthNoise(9, 0x00);
    ninthNoise.push_back(Ec::kEflashAck);
    const Case cases[] = {
        {{Ec::kEflashAck}, true},
        {ninthNoise, true},
        {std::vector<uint8_t>(10, 0x00), false},
    };
    for (const Case& c : cases) {
        // Eflash mode outlasts a case, so a shared EC would enter the third case already in it and
        // hide the missing acknowledge.
        FreshEc t;
        t.ec.SetEnterReply(c.reply);
        t.host.Send(Ec::kCmdEnterEflash);
        std::vector<uint8_t> got;
        for (size_t i = 0; i < c.reply.size(); ++i)
            got.push_back(t.host.Read());
        EXPECT_EQ(got, c.reply);
        EXPECT_EQ(t.ec.InEflashMode(), c.enters);
        EXPECT_EQ(t.bus.In8(Ec::kCommandPort66) & Ec::kStatusObf, 0) << "nothing after the reply";
    }
}

TEST_F(SecondVendorEcTest, LeaveCommandsEndEflashModeOnce) {
    for (uint8_t leave : {Ec::kCmdLeaveEflash, Ec::kCmdLeaveEflashCustomer}) {
        // Entering again on the second pass also shows that a leave puts the EC back in a state
        // that accepts the enter command.
        Enter();
        host.Send(leave);
        host.Send(leave);
        // The host's last byte, with no port access after it, is taken all the same.
        EXPECT_FALSE(ec.InEflashMode());
    }
    EXPECT_EQ(ec.LeaveCount(), 2) << "a leave outside eflash mode leaves nothing";
    EXPECT_EQ(ec.Sent(Ec::kCmdLeaveEflash), 2) << "but it is in the record";
    EXPECT_EQ(ec.LogBytes(), (std::vector<uint8_t>{0xDC, 0xFC, 0xFC, 0xDC, 0xFD, 0xFD}));
}

TEST_F(SecondVendorEcTest, EachPairAnswersOnItsOwnDataPort) {
    // Enter() goes through this same host, so from here on the enter command and its acknowledge
    // use the second pair as well.
    host.data = Ec::kDataPort68;
    host.command = Ec::kCommandPort6C;
    Enter();
    EXPECT_EQ(bus.In8(Ec::kCommandPort66) & Ec::kStatusObf, 0);
    // No transaction is open, so the EC reports this frame, which the test does not check. It
    // serves to put a byte in the output buffer and see on which pair OBF shows.
    host.Send(Ec::kFrameRead);
    ASSERT_TRUE(host.Wait(Ec::kCommandPort6C, Ec::kStatusObf, Ec::kStatusObf));
    EXPECT_EQ(bus.In8(Ec::kCommandPort66) & Ec::kStatusObf, 0) << "0x62 does not see 0x68's byte";
    EXPECT_EQ(ec.Log().front().port, Ec::kCommandPort6C);

    PortBus onlyFirst(clock);
    Ec ec2(clock, flash);
    ec2.AttachTo(onlyFirst, true, false);
    EXPECT_EQ(onlyFirst.In8(Ec::kDataPort68), 0xFF);
    EXPECT_EQ(onlyFirst.In8(Ec::kCommandPort6C), 0xFF) << "a pair not wired reads 0xFF";
    EXPECT_NE(onlyFirst.In8(Ec::kDataPort62), 0xFF);
}

TEST_F(SecondVendorEcTest, FramesEraseProgramAndReadTheEflash) {
    // Starting from 0x00 makes the erase visible, as erased bytes read 0xFF. It is also needed:
    // programming can clear bits but not set them.
    flash.Fill(0x00);
    Enter();
    host.WriteEnable();
    host.Select();
    host.Opcode(EflashModel::kOpBlockErase);
    host.Address(0x800);
    // The erase starts when the flash is deselected, so the wait for ready has to come after this.
    host.Deselect();
    host.WaitReady();

    // The erase used up the first write enable, so programming needs another.
    host.WriteEnable();
    host.Select();
    host.Opcode(EflashModel::kOpAaiProgram);
    host.Address(0x800);
    host.Write(0xDE);
    host.Write(0xAD);
    host.WaitReady();
    host.Select();
    host.Opcode(EflashModel::kOpAaiProgram);
    // AAI programming goes on from the address it has reached, so this pair follows without one
    // and lands at 0x802 and 0x803.
    host.Write(0xBE);
    host.Write(0xEF);
    host.WaitReady();
    host.Select();
    // AAI mode lasts until a write disable ends it; the reads below need it ended.
    host.Opcode(EflashModel::kOpWriteDisable);
    host.Deselect();

    // The six bytes run from 0x7FF to 0x804: one just below the erased block that keeps its 0x00,
    // the four programmed ones, and one erased but not programmed.
    EXPECT_EQ(ReadFlash(0x7FF, 6), (std::vector<uint8_t>{0x00, 0xDE, 0xAD, 0xBE, 0xEF, 0xFF}));
    host.Select();
    host.Opcode(EflashModel::kOpReadId);
    std::vector<uint8_t> id;
    for (int i = 0; i < 4; ++i)
        id.push_back(host.ReadFlash());
    host.Deselect();
    EXPECT_EQ(id, (std::vector<uint8_t>{0xFF, 0xFF, 0xC9, 0xFF}));
    EXPECT_TRUE(Mistakes().empty()) << Mistakes().front();
}

// Frames the firmware cannot use: each is dropped and reported, and the flash is not touched.
TEST_F(SecondVendorEcTest, MisframedBytesAreDroppedAndReported) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    // In these bytes 0x01 selects, 0x02 frames an opcode, 0x03 a write, 0x04 a read, and 0x05
    // deselects. A value after a frame byte is payload: in the second case the first 0x05 is the
    // read-status opcode and the last one the deselect. The payload 0x06 is the write enable, so a
    // frame that got through would show in WriteEnabled().
    const Case cases[] = {
        {"address byte before the opcode", {0x01, 0x03, 0x06, 0x05}, "before the transaction's"},
        {"two opcodes in one transaction",
         {0x01, 0x02, 0x05, 0x02, 0x06, 0x05},
         "second opcode 0x06"},
        {"opcode without a select", {0x02, 0x06}, "framed with the flash not selected"},
        {"read without a select", {0x04}, "read frame with the flash not selected"},
        {"unknown eflash-mode command", {0x07}, "not known in eflash mode"},
    };
    for (const Case& c : cases) {
        FreshEc t;
        t.host.Send(Ec::kCmdEnterEflash);
        t.host.Read();
        for (uint8_t byte : c.bytes)
            t.host.Send(byte);
        // A frame may have left an output byte, which is emptied first. The wait after it makes
        // sure the last byte sent has been taken before the errors are read.
        t.host.Drain();
        t.host.Wait(Ec::kCommandPort66, Ec::kStatusIbf, 0);
        ASSERT_FALSE(t.ec.Errors().empty()) << c.what;
        EXPECT_NE(t.ec.Errors().front().find(c.error), std::string::npos)
            << c.what << ": " << t.ec.Errors().front();
        EXPECT_FALSE(t.flash.WriteEnabled()) << c.what << ": the write enable must not get through";
    }
}

TEST_F(SecondVendorEcTest, FramesOutsideEflashModeAreNotCommands) {
    host.Send(Ec::kFrameSelect);
    host.Send(Ec::kFrameOpcode);
    ASSERT_TRUE(host.Wait(Ec::kCommandPort66, Ec::kStatusIbf, 0));
    ASSERT_EQ(ec.Errors().size(), 2u);
    EXPECT_NE(ec.Errors()[0].find("0x01 is not known outside eflash mode"), std::string::npos);
}

TEST_F(SecondVendorEcTest, EndOfRunCommandsAreRecordedInOrder) {
    Enter();
    host.Send(Ec::kCmdWatchdogShutdown);
    host.Send(Ec::kCmdShutdown);
    ASSERT_TRUE(host.Wait(Ec::kCommandPort66, Ec::kStatusIbf, 0));
    // The confirm byte belongs on the data port, which Send() does not write, so the wait for IBE
    // is done by hand on the line before.
    bus.Out8(Ec::kDataPort62, Ec::kShutdownConfirm);
    host.Send(Ec::kCmdLeaveEflash);
    ASSERT_TRUE(host.Wait(Ec::kKbcCommandPort, Ec::kStatusIbf, 0));
    bus.Out8(Ec::kKbcCommandPort, Ec::kKbcEnableKeyboard);
    ASSERT_TRUE(host.Wait(Ec::kKbcCommandPort, Ec::kStatusIbf, 0));

    struct Expect {
        uint16_t port;
        uint8_t value;
        bool inEflashMode;
    };
    // The flag holds the mode in force when the byte arrived, before it took effect: the enter
    // command 0xDC is logged with false and the leave 0xFC with true.
    const Expect want[] = {{0x66, 0xDC, false}, {0x66, 0xFB, true}, {0x66, 0x59, true},
                           {0x62, 0xF9, true},  {0x66, 0xFC, true}, {0x64, 0xAE, false}};
    ASSERT_EQ(ec.Log().size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(ec.Log()[i].port, want[i].port) << i;
        EXPECT_EQ(ec.Log()[i].value, want[i].value) << i;
        EXPECT_EQ(ec.Log()[i].inEflashMode, want[i].inEflashMode) << i;
    }
    EXPECT_TRUE(ec.ShutDown());
    EXPECT_TRUE(ec.KeyboardEnabled());
    EXPECT_EQ(ec.LeaveCount(), 1);
    EXPECT_TRUE(ec.Problems().empty()) << FirstProblem();
}

TEST_F(SecondVendorEcTest, ShutdownNeedsItsCommandAndTheWaitBeforeTheDataByte) {
    // With no 0x59 before it, this confirm byte is reported and dropped, and it does not count
    // toward the later shutdown command.
    bus.Out8(Ec::kDataPort62, Ec::kShutdownConfirm);
    clock.AdvanceUs(100);
    host.Send(Ec::kCmdShutdown);
    bus.Out8(Ec::kDataPort62, Ec::kShutdownConfirm);  // no IBE wait: overwrites 0x59
    clock.AdvanceUs(100);
    bus.In8(Ec::kCommandPort66);
    EXPECT_FALSE(ec.ShutDown());
    ASSERT_EQ(ec.Errors().size(), 3u);
    EXPECT_NE(ec.Errors()[0].find("no command waiting"), std::string::npos);
    EXPECT_NE(ec.Errors()[1].find("still held 0x59"), std::string::npos);
}

TEST_F(SecondVendorEcTest, WatchdogResetEndsEflashModeAndEmptiesTheOutput) {
    Enter();
    host.WriteEnable();
    host.Send(Ec::kFrameSelect);
    host.Send(Ec::kFrameOpcode);
    host.Send(EflashModel::kOpReadStatus);
    // The read frame leaves a status byte in the output buffer and the transaction open, so the
    // reset hits the EC in the middle of its work. Send() still gets the reset through because it
    // does not look at OBF.
    host.Send(Ec::kFrameRead);
    host.Send(Ec::kCmdWatchdogReset);
    // Moves the clock to the moment the reset command is taken, so that resetAt marks the start of
    // the reset time.
    clock.AdvanceUs(ec.Times().takeUs);
    const uint64_t resetAt = clock.NowUs();
    // The restarting EC does not answer: its ports read 0xFF, a byte written to them is lost.
    EXPECT_TRUE(ec.Resetting());
    EXPECT_EQ(bus.In8(Ec::kCommandPort66), 0xFF);
    EXPECT_EQ(bus.In8(Ec::kDataPort62), 0xFF);
    EXPECT_EQ(bus.In8(Ec::kKbcCommandPort), 0xFF);
    bus.Out8(Ec::kKbcCommandPort, Ec::kKbcEnableKeyboard);
    // A port reading 0xFF has the IBF bit set, so the wait sees a full input buffer until it gives
    // up, well before the reset is over.
    EXPECT_FALSE(host.Wait(Ec::kCommandPort66, Ec::kStatusIbf, 0)) << "hundreds of milliseconds";
    // Adds just what is left of the reset time after the polls above, to land on its end. The
    // subtraction is unsigned and needs the present time to be no later than that end.
    clock.AdvanceUs(resetAt + ec.Times().resetUs - clock.NowUs());
    EXPECT_FALSE(ec.Resetting());
    EXPECT_EQ(bus.In8(Ec::kCommandPort66) & (Ec::kStatusObf | Ec::kStatusIbf), 0);
    EXPECT_FALSE(ec.InEflashMode());
    EXPECT_FALSE(flash.WriteEnabled());
    EXPECT_EQ(ec.ResetCount(), 1);
    EXPECT_FALSE(ec.KeyboardEnabled());
    // The one error is the lost keyboard byte: neither the open transaction nor the unread status
    // byte is reported.
    ASSERT_EQ(ec.Errors().size(), 1u);
    EXPECT_EQ(ec.Errors()[0], "0xAE written to port 0x64 while the EC was resetting: lost");
}

// The leave, watchdog reset and watchdog shutdown commands mean something only in eflash mode;
// sent in normal mode (after a reset, or to an EC that never acknowledged) they are reported and
// do nothing. The shutdown command is known in both modes.
TEST_F(SecondVendorEcTest, EflashModeCommandsInNormalModeAreReported) {
    for (uint8_t command : {Ec::kCmdLeaveEflash, Ec::kCmdLeaveEflashCustomer, Ec::kCmdWatchdogReset,
                            Ec::kCmdWatchdogShutdown}) {
        // Each command must produce exactly one problem, so no case may inherit a report from the
        // one before.
        FreshEc t;
        t.host.Send(command);
        ASSERT_TRUE(t.host.Wait(Ec::kCommandPort66, Ec::kStatusIbf, 0));
        EXPECT_FALSE(t.ec.Resetting()) << int{command};
        EXPECT_EQ(t.ec.LogBytes(), std::vector<uint8_t>{command});
        ASSERT_EQ(t.ec.Problems().size(), 1u) << int{command};
        char want[80];
        std::snprintf(want, sizeof want,
                      "eflash-mode command 0x%02X sent while the EC is in normal mode", command);
        EXPECT_EQ(t.ec.Problems()[0], want);
    }
    // The fixture's own EC has not been used by the loop, so it is still in normal mode with no
    // problems recorded.
    host.Send(Ec::kCmdShutdown);
    ASSERT_TRUE(host.Wait(Ec::kCommandPort66, Ec::kStatusIbf, 0));
    bus.Out8(Ec::kDataPort62, Ec::kShutdownConfirm);
    EXPECT_TRUE(ec.ShutDown());
    EXPECT_TRUE(ec.Problems().empty()) << FirstProblem();
}

// A run that ends with the EC still in eflash mode has left it unusable: a problem of the run.
TEST_F(SecondVendorEcTest, AnEcLeftInEflashModeIsAProblem) {
    Enter();
    EXPECT_TRUE(Mistakes().empty());
    EXPECT_EQ(ec.Problems(), std::vector<std::string>{"the EC was left in eflash mode"});
    // The problem describes the present mode and is not stored, so it goes away once the EC leaves
    // eflash mode.
    host.Send(Ec::kCmdLeaveEflash);
    EXPECT_TRUE(ec.Problems().empty()) << FirstProblem();
}

// A firmware that runs from its eflash stops while a block erases: it takes nothing, and a byte
// the host writes meanwhile is reported.
TEST_F(SecondVendorEcTest, AFirmwareStalledByAnEraseTakesNothing) {
    ec.SetStallsDuringErase(true);
    Enter();
    host.WriteEnable();
    host.Select();
    host.Opcode(EflashModel::kOpBlockErase);
    host.Address(0);
    host.Deselect();
    // The erase begins once the deselect is taken, so this wait has to succeed before the time is
    // noted and the flash is found busy.
    ASSERT_TRUE(host.Wait(Ec::kCommandPort66, Ec::kStatusIbf, 0));
    const uint64_t erasedAt = clock.NowUs();
    ASSERT_TRUE(flash.Busy());
    EXPECT_TRUE(Mistakes().empty()) << Mistakes().front();

    // IBE was just seen, so writing is allowed by the port protocol; the report comes from the
    // stall alone. The byte is held in the buffer, not lost.
    bus.Out8(Ec::kCommandPort66, Ec::kFrameSelect);
    clock.AdvanceUs(flash.Times().blockEraseUs / 2);
    EXPECT_EQ(bus.In8(Ec::kCommandPort66) & Ec::kStatusIbf, Ec::kStatusIbf)
        << "not taken while it stalls";
    ASSERT_EQ(ec.Errors().size(), 1u);
    EXPECT_EQ(ec.Errors()[0],
              "0x01 written to port 0x66 while the firmware was stalled by an erase");
    // Goes to one full erase time after the noted start. That start was read no earlier than the
    // real one, so the erase is surely over.
    clock.AdvanceUs(erasedAt + flash.Times().blockEraseUs - clock.NowUs());
    EXPECT_TRUE(host.Wait(Ec::kCommandPort66, Ec::kStatusIbf, 0)) << "taken once the erase ends";
    EXPECT_FALSE(flash.Busy());
}

TEST_F(SecondVendorEcTest, AHungFirmwareNeverTakesItsInput) {
    ec.SetHung(true);
    bus.Out8(Ec::kCommandPort66, Ec::kCmdEnterEflash);
    EXPECT_FALSE(host.Wait(Ec::kCommandPort66, Ec::kStatusIbf, 0));
    // The write itself costs the one extra microsecond.
    EXPECT_EQ(clock.NowUs(), 20001u) << "20000 reads of a microsecond each";
}

// The configuration-port sequence that reads EC memory: select internal register, give its value.
uint8_t ReadEcByte(PortBus& bus, uint16_t address) {
    // Each call makes four port writes: choose the select function, name the register, choose the
    // value function, give the value. Two calls set the address, and the same steps with a read in
    // place of the last write fetch the byte, twelve accesses in all.
    auto set = [&bus](uint8_t reg, uint8_t value) {
        bus.Out8(Ec::kConfigIndexPort, Ec::kConfigSelect);
        bus.Out8(Ec::kConfigDataPort, reg);
        bus.Out8(Ec::kConfigIndexPort, Ec::kConfigValue);
        bus.Out8(Ec::kConfigDataPort, value);
    };
    set(Ec::kInternalAddressHigh, static_cast<uint8_t>(address >> 8));
    set(Ec::kInternalAddressLow, static_cast<uint8_t>(address));
    bus.Out8(Ec::kConfigIndexPort, Ec::kConfigSelect);
    bus.Out8(Ec::kConfigDataPort, Ec::kInternalMemoryData);
    bus.Out8(Ec::kConfigIndexPort, Ec::kConfigValue);
    return bus.In8(Ec::kConfigDataPort);
}

TEST(SecondVendorChipId, ConfigurationPortsShowTheSizePattern) {
    struct Case {
        uint32_t size;
        uint8_t id;
        uint8_t sizeNibble;
    };
    const Case cases[] = {
        {EflashModel::k128K, 0x3A, 0x0},
        {EflashModel::k192K, 0x5A, 0x4},
        {EflashModel::k256K, 0x5A, 0x8},
    };
    for (const Case& c : cases) {
        plat::VirtualClock clock;
        PortBus bus(clock);
        EflashModel flash(clock, c.size);
        Ec ec(clock, flash);
        ec.AttachTo(bus);
        EXPECT_EQ(ReadEcByte(bus, Ec::kChipIdAddress), c.id) << c.size;
        // The size is in the high four bits. It is needed because the 192K and 256K parts share
        // the chip id 0x5A.
        EXPECT_EQ(ReadEcByte(bus, Ec::kChipSizeAddress) >> 4, c.sizeNibble) << c.size;
        EXPECT_EQ(ec.MemoryReads(), 2);
        EXPECT_EQ(bus.Counters().Total(), 24u) << "twelve port accesses a byte, no waits";
    }
}

// What one run programs, the next run reads: the eflash lives in the board's state folder.
TEST(SecondVendorBoard, AnUpdateInOneRunIsSeenByTheNext) {
    const std::string folder = ::testing::TempDir() + "second_vendor_state";
    // Clears what an earlier run that stopped halfway may have left, so the first board does not
    // load old contents.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    {
        // The inner block ends this board's life before the next one opens the same folder. The EC
        // pointer is not used past it.
        Board board;
        board.SetStateFolder(folder);
        Ec* ec = AddSecondVendorEc(board, EflashModel::k256K);
        ASSERT_NE(ec, nullptr);
        Host host{board.Bus()};
        host.Send(Ec::kCmdEnterEflash);
        ASSERT_EQ(host.Read(), Ec::kEflashAck);
        host.WriteEnable();
        host.Select();
        host.Opcode(EflashModel::kOpAaiProgram);
        // The last two bytes of the 256K part, 0x3FFFE and 0x3FFFF, so the saved file has to cover
        // the eflash to its very end.
        host.Address(0x3FFFE);
        host.Write(0x12);
        host.Write(0x34);
        host.WaitReady();
        host.Select();
        host.Opcode(EflashModel::kOpWriteDisable);
        host.Deselect();
        host.Send(Ec::kCmdLeaveEflash);
        // Without this wait the leave might still be in the input buffer when the problems are
        // read.
        ASSERT_TRUE(host.Wait(Ec::kCommandPort66, Ec::kStatusIbf, 0));
        EXPECT_TRUE(ec->Problems().empty());
    }
    EXPECT_TRUE(std::filesystem::exists(folder + "/qun256.bin"));
    Board next;
    next.SetStateFolder(folder);
    Ec* ec = AddSecondVendorEc(next, EflashModel::k256K);
    ASSERT_NE(ec, nullptr);
    EXPECT_EQ(ec->Eflash().Contents()[0x3FFFE], 0x12);
    EXPECT_EQ(ec->Eflash().Contents()[0x3FFFF], 0x34);
    std::filesystem::remove_all(folder);
}

TEST(SecondVendorBoard, CatalogParts) {
    struct Case {
        const char* part;
        bool ok;
        uint32_t size;
        bool pair6266;
        bool pair686C;
    };
    // A suffix @62 or @68 wires that pair alone and no suffix wires both, while any case of
    // letters is accepted in the name. The suffix @70 names no known pair and is refused.
    const Case cases[] = {
        {"qun128", true, EflashModel::k128K, true, true},
        {"QUN192@68", true, EflashModel::k192K, false, true},
        {"qun256@62", true, EflashModel::k256K, true, false},
        {"qun256@70", false, 0, false, false},
    };
    for (const Case& c : cases) {
        Board board;
        std::string error;
        ASSERT_EQ(AddBoardPart(board, c.part, error), c.ok) << c.part << ": " << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        Ec* ec = board.Find<Ec>();
        ASSERT_NE(ec, nullptr) << c.part;
        EXPECT_EQ(ec->Eflash().Size(), c.size) << c.part;
        EXPECT_EQ(board.Bus().In8(Ec::kCommandPort66) != 0xFF, c.pair6266) << c.part;
        EXPECT_EQ(board.Bus().In8(Ec::kCommandPort6C) != 0xFF, c.pair686C) << c.part;
        // The status must come from a wired pair: an unwired port reads 0xFF, which has the OBF
        // bit set and would pass the check without any stale output.
        const uint16_t status = c.pair6266 ? Ec::kCommandPort66 : Ec::kCommandPort6C;
        EXPECT_EQ(board.Bus().In8(status) & Ec::kStatusObf, Ec::kStatusObf)
            << c.part << ": a catalog board starts with stale output";
    }
    Board taken;
    std::string error;
    // The first part wires both pairs, so the second finds its ports taken and is refused.
    ASSERT_TRUE(AddBoardPart(taken, "qun128", error));
    EXPECT_FALSE(AddBoardPart(taken, "qun128", error)) << "one EC on the ports";
}

}  // namespace
}  // namespace bench
