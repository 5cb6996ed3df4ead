// The mailbox tunnels (kinds 2 and 4) and the register-access protocol they share with kind 1,
// on a scripted first EC: the exact accesses to the first EC, the transactions its firmware
// carries out, the done bit and status codes, time-outs on the virtual clock and failed
// accesses, the move of the second EC's address, and the tunnel opened as a profile's row.
#include "ecaccess/ecsmb_tunnel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/harness/output_capture.h"
#include "ecaccess/access_profile.h"
#include "ecaccess/ec_connection.h"
#include "ecaccess/smb_status.h"
#include "console/kavrin_access.h"
#include "platform/virtual_clock.h"
#include "tests/ecaccess/scripted_first_ec.h"

namespace {

// The console's profile with the tunnel as its _CONN_ECSMB row.
class WithTunnelRow {
  public:
    WithTunnelRow()
        : profile_(kKavrinAccess),
          transports_(kKavrinAccess.transports.begin(), kKavrinAccess.transports.end()) {
        for (TransportRow& row : transports_) {
            if (row.connType != _CONN_ECSMB) continue;
            row.build = BuildEcsmbTunnel;
            row.reset = ResetEcsmbTunnels;
        }
        profile_.transports = transports_;
    }
    const EcAccessProfile& Profile() const { return profile_; }

  private:
    EcAccessProfile profile_;
    std::vector<TransportRow> transports_;
};

struct Kind {
    int32_t ecsmbKind;
    uint16_t sramBase;
    const char* name;
};
// Test names from the cases.
struct ByName {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& param) const {
        return param.param.name;
    }
};
struct ByKind {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& param) const {
        return param.param.kind.name;
    }
};
struct ByKindAndCode {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& param) const {
        return std::string(param.param.kind.name) + "_" + std::to_string(param.param.code);
    }
};

constexpr Kind kKind2{2, 0xF900, "kind2"};
constexpr Kind kKind4{4, 0xF460, "kind4"};

class TunnelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::InstallClock(&clock_.Ops());
        ResetEcAccessState(row_.Profile());
        device_.mem[device_.adrRegister] = 0xC0;
        ec_.Attach(1, &device_);
    }
    void TearDown() override {
        ResetEcAccessState(row_.Profile());
        plat::InstallClock(nullptr);
    }

    // The tunnel's record, built as OpenConnection would build it, without the chip-ID reads.
    EcsmbTunnel* Build(const Kind& kind, int bus = 1, uint8_t slave = 0xC0) {
        ConnConfig config{};
        config.ecsmbKind = kind.ecsmbKind;
        config.tunnelInner = ec_.Connection();
        config.sramBase = kind.sramBase;
        config.busNo = bus;
        config.slaveAdr = slave;
        EcBus* bus_ = BuildEcsmbTunnel(config);
        if (!bus_) return nullptr;
        return static_cast<EcsmbTunnel*>(bus_->ctx);
    }

    plat::VirtualClock clock_;
    WithTunnelRow row_;
    ectest::ScriptedFirstEc ec_{clock_};
    ectest::SmbdDevice device_;
    bench::OutputCapture out_;
};

// ---- Chunking: the transactions of ReadRegs and WriteRegs ---------------------------------

struct ChunkCase {
    const char* name;
    bool write;
    int32_t len;
    const char* transactions;  // between the SetAdr(0x1234) and the SetAdr(0) around them
};

const ChunkCase kChunkCases[] = {
    {"read0", false, 0, ""},
    {"read1", false, 1, "bus 1 C0 rd-byte 81 n=1\n"},
    {"read2", false, 2, "bus 1 C0 rd-word 82 n=2\n"},
    {"read3", false, 3, "bus 1 C0 rd-block 83 n=3\n"},
    {"read32", false, 32, "bus 1 C0 rd-block 80 n=32\n"},
    {"read40", false, 40, "bus 1 C0 rd-block 80 n=32\nbus 1 C0 rd-block 88 n=8\n"},
    {"read65", false, 65,
     "bus 1 C0 rd-block 80 n=32\nbus 1 C0 rd-block 80 n=32\nbus 1 C0 rd-byte 81 n=1\n"},
    {"write1", true, 1, "bus 1 C0 wr-byte 01 [A0] n=1\n"},
    {"write2", true, 2, "bus 1 C0 wr-word 02 [A0 A1] n=2\n"},
    {"write3", true, 3, "bus 1 C0 wr-block 03 [A0 A1 A2] n=3\n"},
    {"write33", true, 33, "bus 1 C0 wr-block 03 [32 bytes] n=32\nbus 1 C0 wr-byte 01 [C0] n=1\n"},
    {"write34", true, 34,
     "bus 1 C0 wr-block 03 [32 bytes] n=32\nbus 1 C0 wr-word 02 [C0 C1] n=2\n"},
    {"write35", true, 35,
     "bus 1 C0 wr-block 03 [32 bytes] n=32\nbus 1 C0 wr-block 03 [C0 C1 C2] n=3\n"},
};

class Chunking : public TunnelTest, public ::testing::WithParamInterface<ChunkCase> {};

// Each length costs 2 + ceil(n / 32) transactions, the data arriving where it was aimed and the
// device's pointer left at 0.
TEST_P(Chunking, TransactionsAndDataOfEachLength) {
    const ChunkCase& c = GetParam();
    for (int i = 0; i < 0x60; ++i)
        device_.mem[0x1234 + i] = static_cast<uint8_t>(0x40 + i);
    std::vector<uint8_t> data(static_cast<size_t>(c.len));
    for (int32_t i = 0; i < c.len; ++i)
        data[i] = static_cast<uint8_t>(0xA0 + i);
    EcsmbTunnel* t = Build(kKind2);
    ASSERT_NE(t, nullptr);

    int ok = c.write ? t->bus.WriteRegs(t, 0x1234, data.data(), c.len)
                     : t->bus.ReadRegs(t, 0x1234, data.data(), c.len);

    EXPECT_EQ(ok, 1);
    EXPECT_EQ(ec_.Transactions(), std::string("bus 1 C0 wr-word 00 [12 34] n=2\n") +
                                      c.transactions + "bus 1 C0 wr-word 00 [00 00] n=2\n");
    EXPECT_EQ(ec_.TransactionCount(), 2 + (c.len + 31) / 32);
    for (int32_t i = 0; i < c.len; ++i) {
        uint8_t expected =
            c.write ? static_cast<uint8_t>(0xA0 + i) : static_cast<uint8_t>(0x40 + i);
        uint8_t got = c.write ? device_.mem[0x1234 + i] : data[i];
        ASSERT_EQ(got, expected) << "byte " << i;
    }
    EXPECT_EQ(device_.pointer, 0);
    EXPECT_EQ(out_.Text(), "");
}

INSTANTIATE_TEST_SUITE_P(Lengths, Chunking, ::testing::ValuesIn(kChunkCases), ByName{});

// ---- The exact accesses to the first EC ---------------------------------------------------

struct TrafficCase {
    Kind kind;
    int bus;
    const char* setAdr;   // SetAdr(0x1234)
    const char* readTwo;  // the read-word transaction of two bytes
};

const TrafficCase kTrafficCases[] = {
    {kKind2, 1,
     "W F900 08\nW F902 C0\nW F903 00\nW F904 12 34\nW F924 02\n"
     "W F901 00\nW FF13 08\nW FF10 21\nR F901 80\n",
     "W F900 09\nW F902 C0\nW F903 82\nW F924 02\n"
     "W F901 00\nW FF13 08\nW FF10 21\nR F901 80\nR F904 5A A5\n"},
    {kKind4, 3,
     "W F460 08\nW F462 C0\nW F463 00\nW F464 12 34\nW F484 02\n"
     "W F461 00\nW F32B 83\nR F461 80\n",
     "W F460 09\nW F462 C0\nW F463 82\nW F484 02\n"
     "W F461 00\nW F32B 83\nR F461 80\nR F464 5A A5\n"},
};

class Traffic : public TunnelTest, public ::testing::WithParamInterface<TrafficCase> {};

TEST_P(Traffic, EachRequestIsWrittenStartedAndPolled) {
    const TrafficCase& c = GetParam();
    ec_.Attach(c.bus, &device_);
    device_.mem[0x1234] = 0x5A;
    device_.mem[0x1235] = 0xA5;
    EcsmbTunnel* t = Build(c.kind, c.bus);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(ec_.Accesses(), 0u) << "building the tunnel touches nothing";

    uint8_t data[2] = {};
    ASSERT_EQ(SmbdSetAdr(t, 0x1234), 1);
    EXPECT_EQ(ec_.Log(), c.setAdr);
    ec_.ClearLogs();
    ASSERT_EQ(t->ops->Read(t, 0x82, data, 2), 1);
    EXPECT_EQ(ec_.Log(), c.readTwo);
    EXPECT_EQ(data[0], 0x5A);
    EXPECT_EQ(data[1], 0xA5);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Traffic, ::testing::ValuesIn(kTrafficCases), ByKind{});

// A late done bit is waited for; the request is read back only once it is done.
TEST_F(TunnelTest, LateDoneBitIsPolledFor) {
    ec_.AnswerAfterPolls(3);
    EcsmbTunnel* t = Build(kKind2);
    ASSERT_EQ(SmbdSetAdr(t, 0x0010), 1);
    EXPECT_EQ(ec_.Log(),
              "W F900 08\nW F902 C0\nW F903 00\nW F904 00 10\nW F924 02\n"
              "W F901 00\nW FF13 08\nW FF10 21\nR F901 00\nR F901 00\nR F901 00\nR F901 80\n");
}

// ---- Status codes, time-outs and failed accesses ------------------------------------------

TEST(SmbStatusNames, EveryCodeAndTheRest) {
    const std::pair<uint8_t, const char*> cases[] = {
        {0x00, "No error"},      {0x07, "Unknown addr"},
        {0x10, "Addr no ack"},   {0x12, "Command no ack"},
        {0x13, "Data no ack"},   {0x17, "Access deny"},
        {0x18, "SMBus timeout"}, {0x19, "Unsupported protocol"},
        {0x1A, "SMBus busy"},    {0x1F, "PEC error"},
        {0x11, "Unknown error"}, {0x01, "Unknown error"},
        {0x90, "Addr no ack"},   {0xE0, "No error"},
    };
    for (const auto& [status, name] : cases) {
        EXPECT_STREQ(SmbStatusName(status), name) << std::hex << int{status};
    }
}

struct StatusCase {
    Kind kind;
    uint8_t code;
    const char* output;
};

const StatusCase kStatusCases[] = {
    {kKind2, 0x11,
     "SMB status error: Unknown error\n"
     "F900 = 09\nF901 = 91\nF902 = C0\nF903 = 82\nF924 = 02\nFF13 = 08\nFF10 = 21\n"},
    {kKind2, 0x1A,
     "SMB status error: SMBus busy\n"
     "F900 = 09\nF901 = 9A\nF902 = C0\nF903 = 82\nF924 = 02\nFF13 = 08\nFF10 = 21\n"},
    {kKind4, 0x18,
     "SMB status error: SMBus timeout\n"
     "F460 = 09\nF461 = 98\nF462 = C0\nF463 = 82\nF484 = 02\nF32B = 81\n"},
};

class StatusError : public TunnelTest, public ::testing::WithParamInterface<StatusCase> {};

// The name, then the block and start bytes as the first EC holds them; the read stops there,
// leaving the device's pointer where the failed chunk left it.
TEST_P(StatusError, NamesTheCodeDumpsTheBlockAndStops) {
    const StatusCase& c = GetParam();
    EcsmbTunnel* t = Build(c.kind);
    ec_.StatusOfTransaction(2, c.code);
    uint8_t data[2] = {};

    EXPECT_EQ(t->bus.ReadRegs(t, 0x2000, data, 2), 0);

    EXPECT_EQ(out_.Text(), c.output);
    EXPECT_EQ(ec_.TransactionCount(), 2) << "no SetAdr(0) after a failed chunk";
}

INSTANTIATE_TEST_SUITE_P(Codes, StatusError, ::testing::ValuesIn(kStatusCases), ByKindAndCode{});

TEST_F(TunnelTest, AbsentDeviceIsAddrNoAck) {
    EcsmbTunnel* t = Build(kKind2, 1, 0xC8);
    uint8_t byte = 0;
    EXPECT_EQ(t->bus.ReadRegs(t, 0x2000, &byte, 1), 0);
    EXPECT_EQ(out_.Text().substr(0, out_.Text().find('\n') + 1), "SMB status error: Addr no ack\n");
    EXPECT_EQ(ec_.TransactionCount(), 1);
}

// A firmware that never serves: WaitReg's line and the tunnel's after 3 to 4 virtual seconds,
// and nothing more is sent.
TEST_F(TunnelTest, NeverServedRequestTimesOut) {
    for (const Kind& kind : {kKind2, kKind4}) {
        ec_.NeverServe();
        out_.Clear();
        EcsmbTunnel* t = Build(kind);
        uint8_t byte = 0;
        uint64_t start = clock_.NowUs();

        EXPECT_EQ(t->bus.ReadRegs(t, 0x2000, &byte, 1), 0);

        uint64_t waited = clock_.NowUs() - start;
        EXPECT_GE(waited, 3'000'000u);
        EXPECT_LE(waited, 4'100'000u);
        char expected[96];
        plat::Format(expected, sizeof expected,
                     "Wait reg/SRAM ([%04X] & 80) == 80 timeout! Got 00\n"
                     "Wait SMB status done timeout!\n",
                     kind.sramBase + 1u);
        EXPECT_EQ(out_.Text(), expected) << kind.name;
        std::string log = ec_.Log();
        EXPECT_EQ(log.substr(log.rfind('\n', log.size() - 2) + 1),
                  std::string("R ") + (kind.ecsmbKind == 2 ? "F901" : "F461") + " 00\n")
            << "the last access is the last poll";
        ec_.ClearLogs();
    }
}

// A failed access to the first EC at any step of a 40-byte read: the operation fails at once,
// with the inner transport's line alone (no time-out or status line), and nothing follows. Only
// the closing SetAdr(0) may fail with the data read whole: the read still succeeds.
TEST_F(TunnelTest, FailedInnerAccessAtEveryStepEndsTheOperation) {
    uint8_t data[40] = {};
    EcsmbTunnel* t = Build(kKind2);
    ASSERT_EQ(SmbdSetAdr(t, 0), 1);
    uint64_t setAdrSteps = ec_.Accesses();
    ASSERT_EQ(t->bus.ReadRegs(t, 0x2000, data, 40), 1);
    uint64_t steps = ec_.Accesses() - setAdrSteps;
    for (uint64_t step = 1; step <= steps; ++step) {
        ec_.ClearLogs();
        out_.Clear();
        uint64_t before = ec_.Accesses();
        ec_.FailAccess(step);

        int expected = step > steps - setAdrSteps ? 1 : 0;
        EXPECT_EQ(t->bus.ReadRegs(t, 0x2000, data, 40), expected) << "step " << step;

        EXPECT_EQ(ec_.Accesses() - before, step) << "step " << step;
        EXPECT_EQ(out_.Text(), "Inner access failed.\n") << "step " << step;
    }
}

// ---- ChangeSlaveAdr ----------------------------------------------------------------------

struct MoveCase {
    const char* name;
    uint16_t chipId;
    uint16_t adrRegister;
    const char* transactions;
};

const MoveCase kMoveCases[] = {
    {"chip5D10", 0x5D10, 0x1B14,
     "bus 1 C0 wr-word 00 [1B 14] n=2\nbus 1 C0 wr-byte 01 [C8] n=1\n"
     "bus 1 C0 wr-word 00 [00 00] n=2\n"
     "bus 1 C8 wr-word 00 [1B 14] n=2\nbus 1 C8 rd-byte 81 n=1\nbus 1 C8 wr-word 00 [00 00] n=2\n"},
    {"chip7B5x", 0x7B52, 0xFD14,
     "bus 1 C0 wr-word 00 [FD 14] n=2\nbus 1 C0 wr-byte 01 [C8] n=1\n"
     "bus 1 C0 wr-word 00 [00 00] n=2\n"
     "bus 1 C8 wr-word 00 [FD 14] n=2\nbus 1 C8 rd-byte 81 n=1\nbus 1 C8 wr-word 00 [00 00] n=2\n"},
};

class MoveSlave : public TunnelTest, public ::testing::WithParamInterface<MoveCase> {};

// The device answers at its new address at once, so the SetAdr(0) that ends the write reaches
// nobody; the tunnel follows and reads the address back from there.
TEST_P(MoveSlave, WritesSmbdAdrFollowsAndReadsItBack) {
    const MoveCase& c = GetParam();
    device_.mem[0x1B14] = 0;
    device_.adrRegister = c.adrRegister;
    device_.mem[c.adrRegister] = 0xC0;
    EcsmbTunnel* t = Build(kKind2);
    EcConnection ec2{&t->bus, c.chipId, 0x10, {}};

    EXPECT_EQ(ChangeSlaveAdr(&ec2, 0xC8), 1);

    EXPECT_EQ(ec_.Transactions(), c.transactions);
    EXPECT_EQ(t->slaveAdr, 0xC8);
    EXPECT_EQ(device_.Address(), 0xC8);
}

INSTANTIATE_TEST_SUITE_P(Chips, MoveSlave, ::testing::ValuesIn(kMoveCases), ByName{});

// A device that keeps its address: the read-back reaches nobody at the new one. Another device
// already at the new address, with its own SMBDADR: the byte read back is not the address.
TEST_F(TunnelTest, MoveFailsUnlessTheAddressReadsBack) {
    device_.adrRegister = 0x0100;  // SMBDADR writes do not move this device
    device_.mem[0x0100] = 0xC0;
    EcsmbTunnel* t = Build(kKind2);
    EcConnection ec2{&t->bus, 0x5D10, 0xC0, {}};
    EXPECT_EQ(ChangeSlaveAdr(&ec2, 0xC8), 0);

    ectest::SmbdDevice squatter;
    squatter.adrRegister = 0x0100;
    squatter.mem[0x0100] = 0xC8;
    squatter.mem[0x1B14] = 0x55;
    ectest::SmbdDevice mover;
    mover.mem[mover.adrRegister] = 0xC0;
    ec_.Attach(2, &squatter);  // answers first at C8
    ec_.Attach(2, &mover);
    t = Build(kKind2, 2);
    EXPECT_EQ(ChangeSlaveAdr(&ec2, 0xC8), 0);
    EXPECT_EQ(mover.Address(), 0xC8);
}

// ---- The tunnel as a profile's row -------------------------------------------------------

// OpenConnection reads the second EC's ID through the tunnel; the first EC keeps every byte but
// the block and the start bytes; the close touches nothing and leaves the record closed.
TEST_F(TunnelTest, OpensAsAConnectionAndLeavesTheFirstEcAsFound) {
    for (const Kind& kind : {kKind2, kKind4}) {
        device_.mem[0xFF1E] = 0x4F;
        device_.mem[0xFF1F] = 0x85;
        device_.mem[0xFF00] = 0xA1;
        for (size_t i = 0; i < ec_.Mem().size(); ++i)
            ec_.Mem()[i] = static_cast<uint8_t>(i * 7);
        auto before = ec_.Mem();
        ConnConfig config{};
        config.ecsmbKind = kind.ecsmbKind;
        config.tunnelInner = ec_.Connection();
        config.busNo = 1;
        config.slaveAdr = 0xC0;

        EcConnection* ec2 = OpenConnection(_CONN_ECSMB, config);
        ASSERT_NE(ec2, nullptr) << kind.name << ": " << out_.Text();
        EXPECT_EQ(ec2->chipId, 0x4F85);
        EXPECT_EQ(ec2->chipRev, 0xA1);
        EXPECT_EQ(EcsmbTunnelOf(ec2)->sramBase, kind.sramBase) << "its own base when none given";
        uint64_t accesses = ec_.Accesses();
        EXPECT_EQ(CloseConnection(ec2), 1);
        EXPECT_EQ(ec_.Accesses(), accesses);

        for (size_t i = 0; i < before.size(); ++i) {
            bool block = i >= kind.sramBase && i <= kind.sramBase + 36u;
            bool start = kind.ecsmbKind == 2 ? i == 0xFF10 || i == 0xFF13 : i == 0xF32B;
            if (block || start) continue;
            ASSERT_EQ(ec_.Mem()[i], before[i]) << std::hex << i;
        }
        EXPECT_EQ(EcsmbTunnelOf(ec2), nullptr);
    }
}

TEST_F(TunnelTest, UnbuiltKindAndNoTunnelSayWhy) {
    ConnConfig config{};
    config.ecsmbKind = 3;
    config.tunnelInner = ec_.Connection();
    EXPECT_EQ(OpenConnection(_CONN_ECSMB, config), nullptr);
    EXPECT_EQ(out_.Text(), "EC-SMBus tunnel kind 3 is not built in.\n");
    out_.Clear();
    EXPECT_EQ(ChangeSlaveAdr(ec_.Connection(), 0xC8), 0);
    EXPECT_EQ(out_.Text(), "The EC is not reached through an EC-SMBus tunnel.\n");
    EXPECT_EQ(ec_.Accesses(), 0u);
}

}  // namespace
