// The Vux connection types' transport record over a scripted carrier: register reads and writes
// are the object's, the transaction operations follow them in the record, the record is known
// for what it is, and closing the connection closes and destroys the object.
#include "debugif/vux_bus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/harness/output_capture.h"
#include "bench/models/ec_chip.h"
#include "console/kavrin_access.h"
#include "ecaccess/access_profile.h"
#include "ecaccess/transport_traits.h"
#include "platform/virtual_clock.h"
#include "tests/debugif/scripted_vux.h"

namespace {

using vuxtest::ScriptedVux;
using Bytes = std::vector<uint8_t>;

// The carrier the test profile's transport opens, as a carrier's open would: ReadId, then the
// record.
struct OpenTarget {
    bench::EcChip* chip = nullptr;
    plat::VirtualClock* clock = nullptr;
    bool destroyed = false;
    ScriptedVux* vux = nullptr;
};
OpenTarget target;

EcBus* BuildScriptedVux(const ConnConfig&) {
    auto* vux = new ScriptedVux(*target.chip, *target.clock);
    vux->destroyed = &target.destroyed;
    if (!vux->ReadId()) {
        delete vux;
        return nullptr;
    }
    target.vux = vux;
    return MakeVuxBus(vux, _CONN_VUX_FTSPI);
}

class VuxBusRecord : public ::testing::Test {
  protected:
    void SetUp() override {
        profile_ = kKavrinAccess;
        profile_.transports = transports_;
        ResetEcAccessState(profile_);
        plat::InstallClock(&clock_.Ops());
        chip_ = bench::EcChip::FromChipId(0x7DA1);
        target = {chip_.get(), &clock_, false, nullptr};
    }
    void TearDown() override {
        plat::InstallClock(nullptr);
        ResetEcAccessState(kKavrinAccess);
        target = {};
    }

    bench::EcChip& Chip() { return *chip_; }

  private:
    const TransportRow transports_[1] = {{_CONN_VUX_FTSPI, BuildScriptedVux, nullptr, kVuxTraits}};
    EcAccessProfile profile_{};
    plat::VirtualClock clock_;
    bench::OutputCapture out_;
    std::unique_ptr<bench::EcChip> chip_;
};

// The library opens the connection over the record, identifies the chip through it, and its
// close destroys the object after the Disable it owes.
TEST_F(VuxBusRecord, ConnectionOpensReadsWritesAndCloses) {
    EcConnection* conn = OpenConnection(_CONN_VUX_FTSPI, ConnConfig{});
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(conn->chipId, 0x7DA1);
    ASSERT_NE(target.vux, nullptr);

    const uint8_t data[] = {0x11, 0x22, 0x33};
    ASSERT_EQ(WriteRegs(conn, 0x8000, data, 3), 1);
    EXPECT_EQ(Chip().Peek(0x8001), 0x22);
    Chip().Poke(0x9000, 0xA5);
    uint8_t b = 0;
    ASSERT_EQ(ReadRegs(conn, 0x9000, &b, 1), 1);
    EXPECT_EQ(b, 0xA5);
    target.vux->failOpcode = 0x30;
    EXPECT_EQ(ReadRegs(conn, 0x9000, &b, 1), 0);
    target.vux->failOpcode = -1;

    EXPECT_FALSE(target.destroyed);
    CloseConnection(conn);
    EXPECT_TRUE(target.destroyed);
    EXPECT_EQ(conn->bus, nullptr);
}

TEST_F(VuxBusRecord, TheRecordCarriesTheTransactionOperations) {
    EcConnection* conn = OpenConnection(_CONN_VUX_FTSPI, ConnConfig{});
    ASSERT_NE(conn, nullptr);
    VuxBus* record = VuxBusOf(conn);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->vux, target.vux);
    EXPECT_EQ(record->bus.connType, _CONN_VUX_FTSPI);

    // A write and a read in one transaction, as a bridge drives its inner connection.
    void* ctx = record->bus.ctx;
    target.vux->transactions.clear();
    const uint8_t data[] = {0x5A, 0xA5};
    record->Begin(ctx);
    record->QueueWrite(ctx, 0x0612, data, 2);
    record->QueueRead(ctx, 0x0612, 2);
    record->Delay(ctx, 1000);  // the scripted carrier keeps the base's: nothing
    uint8_t out[2] = {};
    ASSERT_EQ(record->End(ctx, out, 2), 1);
    EXPECT_EQ(Bytes(out, out + 2), (Bytes{0x5A, 0xA5}));
    ASSERT_EQ(target.vux->transactions.size(), 1u);
    const vuxtest::Transaction& t = target.vux->transactions[0];
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].bytes, (Bytes{0x40, 0x00, 0x06, 0x12, 0x5A}));
    EXPECT_EQ(t[1].bytes, (Bytes{0x40, 0x00, 0x06, 0x13, 0xA5}));
    EXPECT_EQ(t[2].bytes, (Bytes{0x30, 0x00, 0x06, 0x12}));
    EXPECT_EQ(t[3].bytes, Bytes{0x33});
    CloseConnection(conn);
}

// Only this record is taken for a Vux one: another transport may carry a Vux type's number.
TEST_F(VuxBusRecord, OtherTransportsAreNotVuxRecords) {
    EcBus foreign{nullptr, nullptr, nullptr, nullptr, _CONN_VUX_FTI2C};
    EcConnection conn{&foreign, 0, 0, {}};
    EXPECT_EQ(VuxBusOf(&conn), nullptr);
    EcConnection closed{nullptr, 0, 0, {}};
    EXPECT_EQ(VuxBusOf(&closed), nullptr);
    EXPECT_EQ(VuxBusOf(nullptr), nullptr);
    EXPECT_EQ(MakeVuxBus(nullptr, _CONN_VUX_FTSPI), nullptr);
}

}  // namespace
