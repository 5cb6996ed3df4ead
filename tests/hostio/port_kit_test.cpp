// kavrin's ways to the ports: index I/O through the port kit and the port pass-through, on a
// bench board, with the stand-in kit over the board's ports or a test kit that refuses a step.
#include "hostio/port_kit.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bench/harness/board.h"
#include "bench/harness/output_capture.h"
#include "console/kavrin_access.h"
#include "ecaccess/access_profile.h"
#include "hostio/kit_index_io.h"
#include "hostio/platform_port_kit.h"
#include "hostio/port_pass_through.h"
#include "tests/support/open_connections.h"

namespace {

constexpr uint16_t kBase = bench::IndexWindow::kDefaultBase;
constexpr char kAdministrator[] = "Failed to open I/O driver (%d), try Administrator.\n";

using Range = std::pair<uint16_t, uint16_t>;  // first port, count

// The board's ports, with every request for port access recorded and answered with `refusal`
// (0 grants it).
class RecordedPorts {
  public:
    explicit RecordedPorts(bench::Board& board) : bus_(board.Bus().Ops()) {
        ops_ = bus_;
        ops_.ctx = this;
        ops_.in8 = [](void* ctx, uint16_t port) { return Bus(ctx).in8(Bus(ctx).ctx, port); };
        ops_.in16 = [](void* ctx, uint16_t port) { return Bus(ctx).in16(Bus(ctx).ctx, port); };
        ops_.in32 = [](void* ctx, uint16_t port) { return Bus(ctx).in32(Bus(ctx).ctx, port); };
        ops_.out8 = [](void* ctx, uint16_t port, uint8_t v) {
            Bus(ctx).out8(Bus(ctx).ctx, port, v);
        };
        ops_.out16 = [](void* ctx, uint16_t port, uint16_t v) {
            Bus(ctx).out16(Bus(ctx).ctx, port, v);
        };
        ops_.out32 = [](void* ctx, uint16_t port, uint32_t v) {
            Bus(ctx).out32(Bus(ctx).ctx, port, v);
        };
        ops_.open = [](void* ctx, uint16_t first, uint16_t count) {
            auto* self = static_cast<RecordedPorts*>(ctx);
            self->opened.push_back({first, count});
            return self->refusal;
        };
        plat::InstallPorts(&ops_);
    }
    ~RecordedPorts() { plat::InstallPorts(nullptr); }
    RecordedPorts(const RecordedPorts&) = delete;
    RecordedPorts& operator=(const RecordedPorts&) = delete;

    std::vector<Range> opened;
    int refusal = 0;

  private:
    static const plat::PortOps& Bus(void* ctx) { return static_cast<RecordedPorts*>(ctx)->bus_; }

    plat::PortOps bus_;
    plat::PortOps ops_;
};

// The stand-in kit with one step that can be made to refuse, and a record of the handles it hands
// out and takes back.
class TestKit {
  public:
    enum class Refuse { Nothing, Open, Grant, SetIndexBase, ThirdWrite };
    static constexpr KitHandle kHandle = 7;

    explicit TestKit(Refuse refuse) : refuse_(refuse) {
        kit_ = PlatformPortKit();
        kit_.ctx = this;
        kit_.open = [](void* ctx, int* error) -> KitHandle {
            TestKit& self = Self(ctx);
            if (self.refuse_ == Refuse::Open) {
                *error = 5;
                return 0;
            }
            ++self.opens;
            return kHandle;
        };
        kit_.close = [](void* ctx, KitHandle handle) {
            Self(ctx).closes.push_back(handle);
            Base().close(Base().ctx, handle);
        };
        kit_.grant = [](void* ctx, KitHandle handle, uint16_t first, uint16_t count, int* error) {
            TestKit& self = Self(ctx);
            if (self.refuse_ == Refuse::Grant) {
                *error = 6;
                return 0;
            }
            self.grants.push_back({first, count});
            self.grantedTo.push_back(handle);
            return Base().grant(Base().ctx, handle, first, count, error);
        };
        kit_.setIndexBase = [](void* ctx, KitHandle handle, uint16_t base) {
            if (Self(ctx).refuse_ == Refuse::SetIndexBase) return 0;
            return Base().setIndexBase(Base().ctx, handle, base);
        };
        kit_.indexWrite = [](void* ctx, KitHandle handle, uint32_t addr, uint8_t value) {
            TestKit& self = Self(ctx);
            if (self.refuse_ == Refuse::ThirdWrite && ++self.writes_ == 3) return 0;
            return Base().indexWrite(Base().ctx, handle, addr, value);
        };
        kit_.refusal = kAdministrator;
        InstallPortKit(&kit_);
    }
    ~TestKit() { InstallPortKit(nullptr); }
    TestKit(const TestKit&) = delete;
    TestKit& operator=(const TestKit&) = delete;

    int opens = 0;
    std::vector<KitHandle> closes;
    std::vector<Range> grants;
    std::vector<KitHandle> grantedTo;

  private:
    static TestKit& Self(void* ctx) { return *static_cast<TestKit*>(ctx); }
    static const PortKit& Base() { return PlatformPortKit(); }

    Refuse refuse_;
    int writes_ = 0;
    PortKit kit_{};
};

class PortKitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        chip = board.AddIndexedEc(0x4F85);
        board.Install();
        ResetEcAccessState(kKavrinAccess);
    }
    void TearDown() override { ResetEcAccessState(kKavrinAccess); }


    bench::Board board;
    bench::EcChip* chip = nullptr;
};

TEST_F(PortKitTest, IndexIoReachesOnlyTheWindowsPorts) {
    RecordedPorts ports(board);
    EcConnection* conn = test::OpenIndexIo(kBase);
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(conn->chipId, 0x4F85);
    EXPECT_EQ(ports.opened, (std::vector<Range>{{kBase, 4}}));
}

// Each refused step of the open prints its line, touches no port after it and closes the handle
// it opened.
TEST_F(PortKitTest, ARefusedStepFailsTheOpen) {
    struct Case {
        TestKit::Refuse refuse;
        const char* message;
        std::vector<KitHandle> closes;
    };
    const Case cases[] = {
        {TestKit::Refuse::Open, "Failed to open I/O driver (5), try Administrator.\n", {}},
        {TestKit::Refuse::Grant,
         "Failed to open I/O driver (6), try Administrator.\n",
         {TestKit::kHandle}},
        {TestKit::Refuse::SetIndexBase, "EcSetIndexBase() failed.\n", {TestKit::kHandle}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TestKit kit(c.refuse);
        ResetEcAccessState(kKavrinAccess);
        board.Bus().ResetCounters();
        bench::OutputCapture out;
        EXPECT_EQ(test::OpenIndexIo(kBase), nullptr);
        EXPECT_EQ(out.Text(), c.message);
        EXPECT_EQ(kit.closes, c.closes);
        EXPECT_EQ(board.Bus().Counters().Total(), 0u);
        EXPECT_EQ(KitIndexIoHandle(), 0u);
    }
}

// The stand-in on Linux adds nothing to the machine's own line about a refusal (the bench's
// refusal here says nothing, so nothing at all is printed).
TEST_F(PortKitTest, TheStandInLeavesARefusalToTheMachine) {
    RecordedPorts ports(board);
    ports.refusal = 1;
    bench::OutputCapture out;
    EXPECT_EQ(test::OpenIndexIo(kBase), nullptr);
    EXPECT_EQ(out.Text(), "");
    EXPECT_EQ(PlatformPortKit().refusal, std::string(""));
}

TEST_F(PortKitTest, ARefusedWriteStopsTheBlock) {
    TestKit kit(TestKit::Refuse::ThirdWrite);
    ResetEcAccessState(kKavrinAccess);
    EcConnection* conn = test::OpenIndexIo(kBase);  // the window check wrote once, to 0xFF00
    ASSERT_NE(conn, nullptr);
    const uint8_t data[3] = {1, 2, 3};
    EXPECT_EQ(WriteRegs(conn, 0x1000, data, 3), 0);
    EXPECT_EQ(chip->Peek(0x1000), 1);
    EXPECT_EQ(chip->Peek(0x1001), 0);
    EXPECT_EQ(chip->Peek(0x1002), 0);
    CloseConnection(conn);
    EXPECT_EQ(kit.closes, (std::vector<KitHandle>{TestKit::kHandle}));
}

// Outside index I/O the pass-through opens a handle once; each port is granted when first
// touched, and only the ports touched.
TEST_F(PortKitTest, PassThroughGrantsTheTouchedPortsOnce) {
    TestKit kit(TestKit::Refuse::Nothing);
    ResetEcAccessState(kKavrinAccess);
    EcConnection* conn = test::OpenFakeChip(0x4F85);
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(ReadPort(conn, 0x80, 1), 0xFFu);
    EXPECT_EQ(WritePort(conn, 0x80, 0x1234, 2), 1);
    EXPECT_EQ(WritePort(conn, 0x80, 0x1234, 2), 1);
    EXPECT_EQ(ReadPort(conn, 0x81, 1), 0xFFu);
    EXPECT_EQ(WritePort(conn, 0x70, 0x12, 3), 0);
    EXPECT_EQ(ReadPort(conn, 0x70, 3), 0u);
    EXPECT_EQ(ReadPort(conn, 0xFFFF, 4), 0xFFFFFFFFu);
    EXPECT_EQ(kit.opens, 1);
    EXPECT_EQ(kit.grants, (std::vector<Range>{{0x80, 1}, {0x80, 2}, {0xFFFF, 1}}));
    EXPECT_EQ(board.Bus().Counters().Total(), 5u);
}

// Over index I/O the connection's own handle serves the port commands too.
TEST_F(PortKitTest, PassThroughOverIndexIoUsesItsHandle) {
    TestKit kit(TestKit::Refuse::Nothing);
    ResetEcAccessState(kKavrinAccess);
    EcConnection* conn = test::OpenIndexIo(kBase);
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(WritePort(conn, 0x80, 0x5A, 1), 1);
    EXPECT_EQ(kit.opens, 1);
    EXPECT_EQ(kit.grants, (std::vector<Range>{{kBase, 4}, {0x80, 1}}));
    EXPECT_EQ(kit.grantedTo, (std::vector<KitHandle>{TestKit::kHandle, TestKit::kHandle}));
}

TEST_F(PortKitTest, PassThroughReportsARefusal) {
    struct Case {
        TestKit::Refuse refuse;
        const char* message;
    };
    for (Case c :
         {Case{TestKit::Refuse::Open, "Failed to open I/O driver (5), try Administrator.\n"},
          Case{TestKit::Refuse::Grant, "Failed to open I/O driver (6), try Administrator.\n"}}) {
        SCOPED_TRACE(c.message);
        TestKit kit(c.refuse);
        ResetEcAccessState(kKavrinAccess);
        EcConnection* conn = test::OpenFakeChip(0x4F85);
        ASSERT_NE(conn, nullptr);
        board.Bus().ResetCounters();
        bench::OutputCapture out;
        EXPECT_EQ(ReadPort(conn, 0x80, 1), 0u);
        EXPECT_EQ(WritePort(conn, 0x80, 1, 1), 0);
        EXPECT_EQ(out.Text(), std::string(c.message) + c.message);
        EXPECT_EQ(board.Bus().Counters().Total(), 0u);
    }
}

}  // namespace
