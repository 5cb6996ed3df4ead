// The SMBus device of an EC, driven through an SMBus segment with transactions written out by
// hand: the register-access protocol as a host on the bus speaks it, the device's address, and
// the EC's own device on its bus 2.
#include "bench/models/smbd_device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/harness/bench_mode.h"
#include "bench/harness/second_ec_board.h"
#include "bench/models/ebd_flash_controller.h"
#include "bench/models/ec_programs.h"
#include "bench/models/ec_smbus.h"
#include "bench/models/index_window.h"
#include "bench/models/port_bus.h"
#include "bench/models/smbus_mailbox_firmware.h"
#include "tests/bench/window_access.h"

namespace bench {
namespace {

constexpr uint8_t kAt = 0xC0;
constexpr uint8_t kMoved = 0xC8;

// A host on one segment: each transaction is performed and waited for, as a host controller
// does, so that time passes on the board's clock as on the wire.
class SmbusHost {
  public:
    SmbusHost(Board& board, SmbusSegment& segment) : board_(board), segment_(segment) {}

    SmbusOutcome Perform(const SmbusRequest& request) {
        SmbusOutcome outcome = segment_.Perform(request);
        board_.Clock().AdvanceUs(outcome.durationUs);
        return outcome;
    }

    // Command 0x00 with the address's high byte first.
    SmbusStatus SetAdr(uint8_t at, uint16_t addr) {
        SmbusRequest r{SmbusProtocol::WriteWord, at, 0x00};
        r.data[0] = static_cast<uint8_t>(addr >> 8);
        r.data[1] = static_cast<uint8_t>(addr);
        return Perform(r).status;
    }

    // Command 0x01, 0x02 or 0x03 with write byte, word or block by the size of `bytes`.
    SmbusStatus Write(uint8_t at, std::vector<uint8_t> bytes) {
        const auto n = static_cast<uint8_t>(bytes.size());
        SmbusRequest r{n == 1   ? SmbusProtocol::WriteByte
                       : n == 2 ? SmbusProtocol::WriteWord
                                : SmbusProtocol::WriteBlock,
                       at, static_cast<uint8_t>(n < 3 ? n : 3)};
        std::copy(bytes.begin(), bytes.end(), r.data.begin());
        r.count = n;
        return Perform(r).status;
    }

    // Command 0x80 + (n mod 32) with read byte, word or block by n.
    SmbusOutcome Read(uint8_t at, uint8_t n) {
        SmbusRequest r{n == 1   ? SmbusProtocol::ReadByte
                       : n == 2 ? SmbusProtocol::ReadWord
                                : SmbusProtocol::ReadBlock,
                       at, static_cast<uint8_t>(0x80 | (n & 0x1F))};
        return Perform(r);
    }

    uint8_t ReadByteAt(uint8_t at, uint16_t addr) {
        EXPECT_EQ(SetAdr(at, addr), SmbusStatus::Ok);
        SmbusOutcome o = Read(at, 1);
        EXPECT_EQ(o.status, SmbusStatus::Ok);
        return o.data[0];
    }

    void WriteByteAt(uint8_t at, uint16_t addr, uint8_t value) {
        EXPECT_EQ(SetAdr(at, addr), SmbusStatus::Ok);
        EXPECT_EQ(Write(at, {value}), SmbusStatus::Ok);
    }

  private:
    Board& board_;
    SmbusSegment& segment_;
};

// A first EC behind its window with a second EC on its bus `bus` at `at`.
struct TwoEcs {
    explicit TwoEcs(uint16_t ec2Id = 0x4F85, uint8_t bus = 0, uint8_t at = kAt,
                    uint16_t firstId = 0x4F85)
        : first(*board.AddIndexedEc(firstId)),
          ec2(*Add(board, first, {bus, at}, ec2Id)),
          host(board, EcSmbusOf(first)->Segment(bus)),
          device(*SmbdDeviceOf(ec2)) {}

    static EcChip* Add(Board& board, EcChip& first, SecondEcPlace place, uint16_t id) {
        std::string error;
        EcChip* ec = AddSecondEc(board, first, place, EcChip::FromChipId(id), error);
        EXPECT_NE(ec, nullptr) << error;
        return ec;
    }

    Board board;
    EcChip& first;
    EcChip& ec2;
    SmbusHost host;
    SmbdDevice& device;
};

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(seed + 7 * i);
    return bytes;
}

// Every length a read command names, 1 to 32: the bytes from the pointer, each fetched from the
// EC once as it crosses the wire, and the pointer past them.
TEST(SmbdDeviceTest, ReadsOneTo32BytesFromThePointer) {
    TwoEcs b;
    const std::vector<uint8_t> ram = Pattern(32, 0x31);
    for (size_t i = 0; i < ram.size(); ++i)
        b.ec2.Poke(static_cast<uint16_t>(0x2000 + i), ram[i]);
    for (uint8_t n = 1; n <= 32; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(b.host.SetAdr(kAt, 0x2000), SmbusStatus::Ok);
        const uint64_t readsBefore = b.ec2.Counters().reads;
        SmbusOutcome o = b.host.Read(kAt, n);
        ASSERT_EQ(o.status, SmbusStatus::Ok);
        ASSERT_EQ(o.count, n);
        EXPECT_TRUE(std::equal(o.data.begin(), o.data.begin() + n, ram.begin()));
        EXPECT_EQ(b.ec2.Counters().reads - readsBefore, n);
        EXPECT_EQ(b.device.Pointer(), 0x2000 + n);
    }
    EXPECT_TRUE(b.ec2.Problems().empty()) << b.ec2.Problems()[0];
}

// The write commands by the bytes they carry; the pointer runs on from one write to the next, so
// a 33-byte write is a 32-byte block and a byte after it.
TEST(SmbdDeviceTest, WritesAtThePointerWhichRunsOn) {
    struct Case {
        std::vector<size_t> chunks;
    };
    const Case cases[] = {{{1}}, {{2}}, {{3}}, {{32}}, {{32, 1}}, {{32, 2}}, {{8, 8, 4}}};
    for (const Case& c : cases) {
        std::string label;
        for (size_t n : c.chunks)
            label += std::to_string(n) + " ";
        SCOPED_TRACE(label);
        TwoEcs b;
        ASSERT_EQ(b.host.SetAdr(kAt, 0x3000), SmbusStatus::Ok);
        std::vector<uint8_t> all;
        for (size_t n : c.chunks) {
            std::vector<uint8_t> bytes = Pattern(n, static_cast<uint8_t>(all.size() + 1));
            ASSERT_EQ(b.host.Write(kAt, bytes), SmbusStatus::Ok);
            all.insert(all.end(), bytes.begin(), bytes.end());
        }
        for (size_t i = 0; i < all.size(); ++i)
            EXPECT_EQ(b.ec2.Peek(static_cast<uint16_t>(0x3000 + i)), all[i]) << i;
        EXPECT_EQ(b.ec2.Peek(static_cast<uint16_t>(0x3000 + all.size())), 0x00);
        EXPECT_EQ(b.device.Pointer(), 0x3000 + all.size());
        EXPECT_EQ(b.ec2.Counters().writes, all.size());
        EXPECT_TRUE(b.ec2.Problems().empty()) << b.ec2.Problems()[0];
    }
}

// The device reaches the chip as any host does: its ID registers, a read-only register that
// keeps its value, the 8051's reset bit, and the device keeps answering while the 8051 is held.
TEST(SmbdDeviceTest, ReachesTheWholeChip) {
    TwoEcs b;
    ASSERT_EQ(b.host.SetAdr(kAt, 0xFF1E), SmbusStatus::Ok);
    SmbusOutcome id = b.host.Read(kAt, 2);
    ASSERT_EQ(id.status, SmbusStatus::Ok);
    EXPECT_EQ(id.data[0], 0x4F);
    EXPECT_EQ(id.data[1], 0x85);

    b.host.WriteByteAt(kAt, 0xFF00, 0x5A);
    EXPECT_EQ(b.host.ReadByteAt(kAt, 0xFF00), b.ec2.Revision());

    b.host.WriteByteAt(kAt, 0xFF14, static_cast<uint8_t>(b.ec2.Peek(0xFF14) | 1));
    EXPECT_TRUE(McuHeld(b.ec2));
    EXPECT_EQ(b.host.ReadByteAt(kAt, 0xFF1F), 0x85);
    b.host.WriteByteAt(kAt, 0xFF14, static_cast<uint8_t>(b.ec2.Peek(0xFF14) & ~1));
    EXPECT_FALSE(McuHeld(b.ec2));
    EXPECT_TRUE(LeftSafe(b.ec2)) << UnsafeState(b.ec2)[0];
}

// The embedded-flash controller through the device: unlocked, a page erased and a byte read
// back through the command, address and data registers of 4F8x, with the controller's busy bit
// polled over the bus.
TEST(SmbdDeviceTest, DrivesTheEmbeddedFlashController) {
    TwoEcs b;
    EbdFlashController& flash = *b.ec2.FindRegisters<EbdFlashController>();
    flash.Array().Cells()[0x1234] = 0x5A;
    flash.Array().Cells()[0x1300] = 0xA5;
    auto waitReady = [&] {
        for (int i = 0; i < 100; ++i) {
            if (!(b.host.ReadByteAt(kAt, 0xFEAD) & 0x02)) return true;
        }
        return false;
    };
    auto readArray = [&](uint32_t addr) {
        b.host.WriteByteAt(kAt, 0xFEA8, static_cast<uint8_t>(addr));
        b.host.WriteByteAt(kAt, 0xFEA9, static_cast<uint8_t>(addr >> 8));
        b.host.WriteByteAt(kAt, 0xFEAA, static_cast<uint8_t>(addr >> 16));
        b.host.WriteByteAt(kAt, 0xFEAC, 0x03);
        EXPECT_TRUE(waitReady());
        return b.host.ReadByteAt(kAt, 0xFEAB);
    };
    EXPECT_EQ(readArray(0x1234), 0x5A);

    for (auto [reg, value] : {std::pair<uint16_t, uint8_t>{0x1021, 0x10},
                              {0x1024, 0x9C}, {0x1000, 0x80}, {0x1001, 0x00}, {0x1030, 0x12}}) {
        b.host.WriteByteAt(kAt, reg, value);
    }
    b.host.WriteByteAt(kAt, 0xFEA8, 0x00);
    b.host.WriteByteAt(kAt, 0xFEA9, 0x12);
    b.host.WriteByteAt(kAt, 0xFEAA, 0x00);
    b.host.WriteByteAt(kAt, 0xFEAC, 0x20);
    ASSERT_TRUE(waitReady());
    EXPECT_EQ(readArray(0x1234), 0xFF);
    EXPECT_EQ(readArray(0x1300), 0xA5);
    EXPECT_EQ(flash.Log(), (std::vector<std::string>{"unlocked", "page erase 001200"}));
    EXPECT_TRUE(b.ec2.Problems().empty()) << b.ec2.Problems()[0];
}

// SMBDADR written through the device: the write finishes at the old address, and from the next
// start the device answers at the new one only. 7B5x keeps the register at 0xFD14, where 0x1B14
// is plain memory.
TEST(SmbdDeviceTest, SmbdAdrMovesTheDeviceFromTheNextStart) {
    struct Case {
        uint16_t id;
        uint16_t smbdAdr;
        uint16_t otherReg;
    };
    for (const Case& c : {Case{0x4F85, 0x1B14, 0xFD14}, Case{0x7B52, 0xFD14, 0x1B14},
                          Case{0x5D10, 0x1B14, 0xFD14}}) {
        SCOPED_TRACE(c.id);
        TwoEcs b(c.id);
        EXPECT_EQ(b.ec2.Peek(c.smbdAdr), kAt);
        b.host.WriteByteAt(kAt, c.otherReg, kMoved);
        EXPECT_EQ(b.host.SetAdr(kAt, 0), SmbusStatus::Ok);

        b.host.WriteByteAt(kAt, c.smbdAdr, kMoved);
        EXPECT_EQ(b.host.SetAdr(kAt, 0), SmbusStatus::AddressNack);
        EXPECT_EQ(b.host.SetAdr(kMoved, c.smbdAdr), SmbusStatus::Ok);
        SmbusOutcome back = b.host.Read(kMoved, 1);
        EXPECT_EQ(back.status, SmbusStatus::Ok);
        EXPECT_EQ(back.data[0], kMoved);
        EXPECT_EQ(b.device.AnswersAt(), kMoved);
        EXPECT_TRUE(b.ec2.Problems().empty()) << b.ec2.Problems()[0];
    }
}

// At power-up the device answers at 0xC0 and nowhere else; bit 0 of the address is the R/W bit.
// During the chip's watchdog reset it answers nothing, and after it at the address it had.
TEST(SmbdDeviceTest, AnswersAtC0AfterPowerUpAndNotInAWatchdogReset) {
    TwoEcs b;
    EXPECT_EQ(b.host.SetAdr(kMoved, 0), SmbusStatus::AddressNack);
    EXPECT_EQ(b.host.SetAdr(0xC1, 0x2000), SmbusStatus::Ok);
    EXPECT_EQ(b.device.Pointer(), 0x2000);
    EXPECT_EQ(b.host.SetAdr(kAt, 0), SmbusStatus::Ok);

    b.host.WriteByteAt(kAt, 0x1B14, kMoved);
    b.host.WriteByteAt(kMoved, 0xFF14, static_cast<uint8_t>(b.ec2.Peek(0xFF14) | 1));
    b.host.WriteByteAt(kMoved, 0xFE83, 0xC0);
    b.host.WriteByteAt(kMoved, 0xFE80, 0x01);
    EXPECT_EQ(b.host.SetAdr(kMoved, 0), SmbusStatus::AddressNack);
    b.board.Clock().AdvanceUs(McuCore::kWatchdogResetUs);
    EXPECT_EQ(b.host.SetAdr(kMoved, 0), SmbusStatus::Ok);
    EXPECT_TRUE(LeftSafe(b.ec2)) << UnsafeState(b.ec2)[0];
    EXPECT_TRUE(b.ec2.Problems().empty()) << b.ec2.Problems()[0];
}

// What the device does not acknowledge, and the framings it gets wrong on purpose because the
// command byte, not the host's protocol, decides them.
TEST(SmbdDeviceTest, RefusesWhatTheProtocolDoesNotTake) {
    struct Case {
        const char* what;
        SmbusRequest request;
        SmbusStatus status;
        const char* problem;  // the start of the device's problem line
        uint64_t writes;      // bytes written into the EC before the refusal
    };
    auto block = [](uint8_t cmd, std::vector<uint8_t> bytes) {
        SmbusRequest r{SmbusProtocol::WriteBlock, kAt, cmd};
        std::copy(bytes.begin(), bytes.end(), r.data.begin());
        r.count = static_cast<uint8_t>(bytes.size());
        return r;
    };
    const Case cases[] = {
        {"an unknown command", {SmbusProtocol::WriteByte, kAt, 0x04}, SmbusStatus::CommandNack,
         "command 04 is none", 0},
        {"a command above the reads", {SmbusProtocol::ReadByte, kAt, 0xA1},
         SmbusStatus::CommandNack, "command A1 is none", 0},
        {"SetAdr as a block (its count taken for the high byte)", block(0x00, {0x20, 0x00}),
         SmbusStatus::DataNack, "command 00 takes 2 data bytes", 0},
        {"a second byte after command 0x01", {SmbusProtocol::WriteWord, kAt, 0x01},
         SmbusStatus::DataNack, "command 01 takes 1 data bytes", 1},
        {"data after a read command", {SmbusProtocol::WriteByte, kAt, 0x81},
         SmbusStatus::DataNack, "data byte 00 written after read command 81", 0},
        {"SetAdr with one byte", {SmbusProtocol::WriteByte, kAt, 0x00}, SmbusStatus::Ok,
         "SetAdr ended after 1 of its 2 address bytes", 0},
        {"a read word of command 0x81", {SmbusProtocol::ReadWord, kAt, 0x81}, SmbusStatus::Ok,
         "byte 2 read past the 1 of command 81", 0},
        {"a receive byte, with no command", {SmbusProtocol::ReceiveByte, kAt}, SmbusStatus::Ok,
         "a byte read with no read command before it", 0},
        {"a read after a write command", {SmbusProtocol::ReadByte, kAt, 0x01}, SmbusStatus::Ok,
         "a byte read with no read command before it", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoEcs b;
        ASSERT_EQ(b.host.SetAdr(kAt, 0x2000), SmbusStatus::Ok);
        EXPECT_EQ(b.host.Perform(c.request).status, c.status);
        const std::vector<std::string> problems = b.ec2.Problems();
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].find(std::string("EC 4F85: SMBus device: ") + c.problem), 0u)
            << problems[0];
        EXPECT_EQ(b.ec2.Counters().writes, c.writes);
    }
}

// The first EC's own device on its bus 2: the EC answers itself at its SMBDADR, and its own
// index window moves it at once. A family whose device is not on bus 2 leaves the bus empty.
TEST(SmbdDeviceTest, AFirstEcAnswersItselfOnItsBus2) {
    Board board;
    EcChip& first = *board.AddIndexedEc(0x4F85);
    AddEcSmbus(first, board.Clock());
    AddOwnSmbusDevice(first);
    SmbusHost bus2(board, EcSmbusOf(first)->Segment(2));
    EXPECT_EQ(first.Peek(0x1B14), kAt);
    EXPECT_EQ(bus2.ReadByteAt(0xC1, 0xFF1E), 0x4F);
    bus2.WriteByteAt(kAt, 0x2000, 0x77);
    EXPECT_EQ(first.Peek(0x2000), 0x77);

    first.Write(0x1B14, kMoved);  // as the EC's window writes it
    EXPECT_EQ(bus2.SetAdr(kAt, 0), SmbusStatus::AddressNack);
    EXPECT_EQ(bus2.SetAdr(kMoved, 0), SmbusStatus::Ok);

    Board other;
    EcChip& plain5d = *other.AddIndexedEc(0x5D10);
    AddEcSmbus(plain5d, other.Clock());
    AddOwnSmbusDevice(plain5d);
    SmbusHost other2(other, EcSmbusOf(plain5d)->Segment(2));
    EXPECT_EQ(other2.SetAdr(kAt, 0), SmbusStatus::AddressNack);
}

// The chain a tunnel rides on, end to end: the first EC's firmware performs the request block at
// 0xF900 on its bus 0, and the second EC's device answers from its registers.
TEST(SmbdDeviceTest, ASecondEcAnswersThroughTheFirstEcsMailbox) {
    TwoEcs b;
    using Fw = SmbusMailboxFirmware;
    auto request = [&](uint8_t protocol, uint8_t command, std::vector<uint8_t> data) {
        PortBus& bus = b.board.Bus();
        const uint16_t s = Fw::kBlockExtCmd;
        testing::WindowWrite(bus, IndexWindow::kDefaultBase, s, protocol);
        testing::WindowWrite(bus, IndexWindow::kDefaultBase, s + Fw::kAddress, kAt);
        testing::WindowWrite(bus, IndexWindow::kDefaultBase, s + Fw::kCommand, command);
        for (size_t i = 0; i < data.size(); ++i)
            testing::WindowWrite(bus, IndexWindow::kDefaultBase,
                                 static_cast<uint16_t>(s + Fw::kData + i), data[i]);
        testing::WindowWrite(bus, IndexWindow::kDefaultBase, s + Fw::kCount, 2);
        testing::WindowWrite(bus, IndexWindow::kDefaultBase, s + Fw::kStatus, 0x00);
        testing::WindowWrite(bus, IndexWindow::kDefaultBase, Fw::kRegExtArg, Fw::kExtArgSmbus);
        testing::WindowWrite(bus, IndexWindow::kDefaultBase, Fw::kRegExtCmd, Fw::kExtCmdSmbus);
        for (int i = 0; i < 10000; ++i) {
            const uint8_t status =
                testing::WindowRead(bus, IndexWindow::kDefaultBase, s + Fw::kStatus);
            if (status & Fw::kDone) return status;
        }
        return uint8_t{0};
    };
    EXPECT_EQ(request(0x08, 0x00, {0xFF, 0x1E}), 0x80);  // SetAdr(FF1E), high byte first
    EXPECT_EQ(b.device.Pointer(), 0xFF1E);
    EXPECT_EQ(request(0x09, 0x82, {}), 0x80);
    EXPECT_EQ(b.first.Peek(Fw::kBlockExtCmd + Fw::kData), 0x4F);
    EXPECT_EQ(b.first.Peek(Fw::kBlockExtCmd + Fw::kData + 1), 0x85);
    EXPECT_TRUE(b.ec2.Problems().empty()) << b.ec2.Problems()[0];
}

// The bench names of boards with second ECs: the first EC's part, then "+ec2=" with the second
// EC's part and its place on the first EC's buses.
TEST(SmbdDeviceTest, BenchNamesPlaceSecondEcs) {
    struct Good {
        const char* name;
        std::vector<std::array<uint16_t, 3>> ec2s;  // chip ID, bus, address
    };
    const Good good[] = {
        {"4f85+ec2=4f85@0:c0", {{0x4F85, 0, 0xC0}}},
        {"4f85+EC2=4f85@1", {{0x4F85, 1, 0xC0}}},
        {"4f85+ec2=4f85@2:c8", {{0x4F85, 2, 0xC8}}},
        {"5d10+ec2=7b52@3:0xca", {{0x7B52, 3, 0xCA}}},
        {"5d10+ec2=4f85@2:c0", {{0x4F85, 2, 0xC0}}},
        {"4f85+bsc@2e+ec2=4f85+bsc+trim@0:c0+ec2=5d10+w25x40@1:c0",
         {{0x4F85, 0, 0xC0}, {0x5D10, 1, 0xC0}}},
    };
    for (const Good& c : good) {
        SCOPED_TRACE(c.name);
        std::string error;
        std::unique_ptr<Board> board = MakeBenchBoard(c.name, error);
        ASSERT_NE(board, nullptr) << error;
        ASSERT_EQ(board->EcCount(), 1 + c.ec2s.size());
        EXPECT_EQ(board->FindAll<IndexWindow>().size(), 1u);
        for (size_t i = 0; i < c.ec2s.size(); ++i) {
            EcChip& ec = board->Ec(1 + i);
            EXPECT_EQ(ec.ChipId(), c.ec2s[i][0]);
            SmbusSegment& segment = EcSmbusOf(board->Ec(0))->Segment(static_cast<uint8_t>(c.ec2s[i][1]));
            EXPECT_EQ(segment.At(static_cast<uint8_t>(c.ec2s[i][2])), SmbdDeviceOf(ec));
        }
    }

    struct Bad {
        const char* name;
        const char* error;
    };
    const Bad bad[] = {
        {"4f85+ec2=4f85", "+ec2=ID@BUS:ADR wants"},
        {"4f85+ec2=4f85@4", "SMBus bus 4: a first EC has buses 0 to 3"},
        {"4f85+ec2=4f85@0:c1", "SMBus address C1: the 8-bit form, even"},
        {"4f85+ec2=4f85@0:100", "+ec2=ID@BUS:ADR wants"},
        {"4f85+ec2=4f85@2:c0", "bus 2 of EC 4F85 already has a device at C0 (the EC's own"},
        {"4f85+ec2=4f85@0+ec2=5d10@0:c0", "bus 0 of EC 4F85 already has a device at C0"},
        {"plain+ec2=4f85@0", "plain memory has no SMBus"},
        {"qun128+ec2=4f85@0", "+ec2= follows a first-vendor EC's chip ID"},
        {"4f85+ec2=4f85+vuxspi@0", "a second EC carries no debug adapter"},
        {"4f85+ec2=4f85+nosmbfw@0", "+nosmbfw is a first EC's"},
        {"4f85+ec2=zz@0", "+ec2=zz: not a chip ID"},
        {"4f85+ec2=4f85+bsc+ec2=4f85@1", "+ec2=ID@BUS:ADR wants"},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(MakeBenchBoard(c.name, error), nullptr);
        EXPECT_EQ(error.find(c.error), 0u) << error;
    }
}

class SecondEcState : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("smbd_device_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::unique_ptr<Board> Make() {
        std::string error;
        std::unique_ptr<Board> board = MakeBenchBoard("4f85+ec2=4f85@0:c0", error, dir_.string());
        EXPECT_NE(board, nullptr) << error;
        return board;
    }

    std::filesystem::path dir_;
};

// The second EC's flash is kept as "ec1-4f85.eflash"; its moved address, RAM, stays while the
// board stays powered and is back at 0xC0 after a power cut.
TEST_F(SecondEcState, TheFlashStaysAndTheAddressLastsAsLongAsThePower) {
    {
        std::unique_ptr<Board> board = Make();
        board->Ec(1).FindRegisters<EbdFlashController>()->Array().Cells()[0x100] = 0x42;
        SmbusHost host(*board, EcSmbusOf(board->Ec(0))->Segment(0));
        host.WriteByteAt(kAt, 0x1B14, kMoved);
    }
    EXPECT_TRUE(std::filesystem::exists(dir_ / "ec1-4f85.eflash"));
    {
        std::unique_ptr<Board> board = Make();
        EXPECT_EQ(board->Ec(1).FindRegisters<EbdFlashController>()->Array().Cells()[0x100], 0x42);
        SmbusHost host(*board, EcSmbusOf(board->Ec(0))->Segment(0));
        EXPECT_EQ(host.SetAdr(kAt, 0), SmbusStatus::AddressNack);
        EXPECT_EQ(host.ReadByteAt(kMoved, 0x1B14), kMoved);
        board->CutPowerAt(1);
        EXPECT_THROW(board->Bus().In8(0x80), PowerCut);
    }
    std::unique_ptr<Board> board = Make();
    SmbusHost host(*board, EcSmbusOf(board->Ec(0))->Segment(0));
    EXPECT_EQ(host.SetAdr(kMoved, 0), SmbusStatus::AddressNack);
    EXPECT_EQ(host.ReadByteAt(kAt, 0x1B14), kAt);
    EXPECT_EQ(board->Ec(1).FindRegisters<EbdFlashController>()->Array().Cells()[0x100], 0x42);
}

}  // namespace
}  // namespace bench
