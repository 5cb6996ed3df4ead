// The BMC bridge carrier over a scripted inner link to a scripted bridge: the register traffic of
// the open, of commands with and without an answer, on SOP' and SOP''; each failure of the
// transmission, the reception and the answer's checks with its lines; the close that lets the
// bridge's 8051 go, and the interrupt held until it has.
#include "debugif/vux_bmc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/harness/output_capture.h"
#include "bench/models/ec_chip.h"
#include "debugif/vux_bus.h"
#include "ecaccess/access_profile.h"
#include "hostio/kavrin_access.h"
#include "platform/platform.h"
#include "platform/virtual_clock.h"
#include "tests/debugif/scripted_bridge.h"
#include "tests/debugif/scripted_vux.h"

namespace {

using vuxtest::ScriptedBridge;
using vuxtest::ScriptedVux;
using Strings = std::vector<std::string>;

constexpr uint16_t kTargetId = 0x7DA1;

// The inner link the test profile opens: a scripted carrier on the bridge chip.
struct InnerLink {
    bench::EcChip* chip = nullptr;
    plat::VirtualClock* clock = nullptr;
    ScriptedVux* vux = nullptr;
};
InnerLink link;

EcBus* BuildScriptedLink(const ConnConfig&) {
    auto* vux = new ScriptedVux(*link.chip, *link.clock);
    if (!vux->ReadId()) {
        delete vux;
        return nullptr;
    }
    link.vux = vux;
    return MakeVuxBus(vux, _CONN_VUX_FTI2C);
}

std::string Hex(const char* format, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A transaction on the inner link as register traffic: "W0612=20" for a write, "R0630x10" for a
// read of ten bytes, the opcode for any other command.
std::string Render(const vuxtest::Transaction& t) {
    std::string text;
    for (size_t i = 0; i < t.size(); ++i) {
        const std::vector<uint8_t>& b = t[i].bytes;
        std::string item;
        if (b[0] == kVuxWrite) {
            item = Hex("W%04X", b[2] << 8 | b[3]) + Hex("=%02X", b[4]);
        } else if (b[0] == kVuxRead) {
            size_t n = 1;
            while (i + n < t.size() && t[i + n].bytes[0] == kVuxReadNext)
                ++n;
            item = Hex("R%04X", b[2] << 8 | b[3]) + (n > 1 ? Hex("x%u", unsigned(n)) : "");
            i += n - 1;
        } else {
            item = Hex("%02X", b[0]);
        }
        text += (text.empty() ? "" : " ") + item;
    }
    return text;
}

class VuxBmc : public ::testing::Test {
  protected:
    void SetUp() override {
        profile_ = kKavrinAccess;
        profile_.transports = transports_;
        ResetEcAccessState(profile_);
        plat::ResetInterrupts();
        plat::InstallClock(&clock_.Ops());
        bridgeChip_ = bench::EcChip::FromChipId(0x0C50);
        target_ = bench::EcChip::FromChipId(kTargetId);
        link = {bridgeChip_.get(), &clock_, nullptr};
        inner_ = OpenConnection(_CONN_VUX_FTI2C, ConnConfig{});
        ASSERT_NE(inner_, nullptr) << out_.Text();
        bridge_ = std::make_unique<ScriptedBridge>(*bridgeChip_, *link.vux, *target_);
        Forget();
    }
    void TearDown() override {
        vux_.reset();
        if (inner_) CloseConnection(inner_);
        plat::InstallClock(nullptr);
        plat::InstallInterrupts(nullptr);
        plat::ResetInterrupts();
        ResetEcAccessState(kKavrinAccess);
        link = {};
    }

    // The carrier opened over the inner link, its traffic and lines forgotten.
    CVuxOverC50Bmc& Opened(int32_t sop2) {
        vux_.reset(OpenVuxBmc(inner_, sop2));
        EXPECT_NE(vux_, nullptr) << out_.Text();
        Forget();
        return *vux_;
    }
    void Forget() {
        Link().transactions.clear();
        bridge_->sent.clear();
        out_.Clear();
    }
    Strings Traffic() const {
        Strings lines;
        for (const vuxtest::Transaction& t : link.vux->transactions)
            lines.push_back(Render(t));
        return lines;
    }
    std::string TakeOutput() {
        std::string text = out_.Text();
        out_.Clear();
        return text;
    }

    ScriptedVux& Link() { return *link.vux; }
    ScriptedBridge& Bridge() { return *bridge_; }
    bench::EcChip& Target() { return *target_; }

    EcConnection* inner_ = nullptr;
    std::unique_ptr<CVuxOverC50Bmc> vux_;

  private:
    const TransportEntry transports_[2] = {{_CONN_VUX_FTI2C, BuildScriptedLink},
                                           {_CONN_VUX_BMC, BuildVuxBmc}};
    EcAccessProfile profile_{};
    plat::VirtualClock clock_;
    bench::OutputCapture out_;
    std::unique_ptr<bench::EcChip> bridgeChip_;
    std::unique_ptr<bench::EcChip> target_;
    std::unique_ptr<ScriptedBridge> bridge_;
};

// What the target saw: the opcode and, for a read, its address.
Strings Messages(const std::vector<vuxtest::SentMessage>& sent) {
    Strings lines;
    for (const vuxtest::SentMessage& m : sent) {
        std::string line = Hex("%02X", m.vdm[3]);
        if (m.vdm[3] == kVuxRead) line += Hex(" %04X", m.data[1] << 8 | m.data[2]);
        lines.push_back(line);
    }
    return lines;
}

// The open halts the bridge's 8051, sets up the BMC block for the channel asked, and identifies
// the target with messages to that channel alone.
TEST_F(VuxBmc, OpenHaltsTheBridgeSetsUpTheBmcAndIdentifiesTheTarget) {
    for (int32_t sop2 : {0, 1}) {
        SCOPED_TRACE(sop2 ? "SOP''" : "SOP'");
        vux_.reset(OpenVuxBmc(inner_, sop2));
        ASSERT_NE(vux_, nullptr) << TakeOutput();
        EXPECT_EQ(vux_->ChipId(), kTargetId);
        EXPECT_EQ(vux_->IdByte(), 0x5A);
        EXPECT_TRUE(Link().Halted());
        EXPECT_TRUE(Link().targetHalted);
        const Strings traffic = Traffic();
        const std::string start = sop2 ? "W0610=11" : "W0610=01";
        const Strings head = {
            "C8",
            sop2 ? "W0600=05" : "W0600=03",
            "W0607=01",
            "W0612=10 W0613=4F",
            "W0614=FF W0615=00 W0616=7F W0617=00",
            "W0637=00 W0638=00 W0612=10 W0617=3E W0602=FF W0603=4C " + start,
            "R0602",
            "R0650x2",
            "R0602",
            "R0603",
            "R0630x9",
        };
        ASSERT_GE(traffic.size(), head.size());
        EXPECT_EQ(Strings(traffic.begin(), traffic.begin() + head.size()), head);
        EXPECT_EQ(Messages(Bridge().sent),
                  (Strings{"3E", "30 F01C", "30 FF1E", "30 0508", "30 0509", "30 FF1D", "30 FF17",
                           "30 FF1E", "30 FF1F", "30 FF00", "3D"}));
        for (const vuxtest::SentMessage& m : Bridge().sent)
            EXPECT_EQ(m.sop, sop2);
        EXPECT_EQ(TakeOutput(), "");
        vux_.reset();
        Forget();
    }
}

// Each command is one transaction loading and starting its message, then the waits and reads
// of its GoodCRC and of its answer or the status.
TEST_F(VuxBmc, EachCommandIsOneMessageAndItsAnswer) {
    struct Case {
        const char* name;
        int32_t sop2;
        std::function<int(CVuxOverC50Bmc&)> run;
        Strings traffic;
        std::vector<uint8_t> headers;  // header bits 15-8 of each message sent
        uint8_t at9000;                // the target's byte afterwards
    };
    const Case cases[] = {
        {"read 0x30 then 0x33",
         0,
         [](CVuxOverC50Bmc& v) {
             uint8_t b[2] = {};
             return v.Read(0x9000, b, 2) && b[0] == 0x12 && b[1] == 0x34;
         },
         {"W0637=00 W0638=00 W0612=20 W0617=30 W0618=00 W0619=90 W061A=00 W0602=FF W0603=4C "
          "W0610=01",
          "R0602", "R0650x2", "R0602", "R0603", "R0630x10",
          "W0637=00 W0638=00 W0612=10 W0617=33 W0602=FF W0603=4C W0610=01", "R0602", "R0650x2",
          "R0602", "R0603", "R0630x10"},
         {0x20, 0x10},
         0x12},
        {"write 0x40 on SOP''",
         1,
         [](CVuxOverC50Bmc& v) {
             const uint8_t b = 0x5A;
             return v.Write(0x9000, &b, 1);
         },
         {"W0637=00 W0638=00 W0612=20 W0617=40 W0618=00 W0619=90 W061A=00 W061B=5A W0602=FF "
          "W0603=4C W0610=11",
          "R0602", "R0650x2", "R0603"},
         {0x20},
         0x5A},
        {"halt 0xC8: its ACK alone",
         0,
         [](CVuxOverC50Bmc& v) { return v.Stop(); },
         {"W0637=00 W0638=00 W0612=10 W0617=C8 W0602=FF W0603=4C W0610=01", "R0602", "R0650x2",
          "R0602", "R0603", "R0630x9"},
         {0x10},
         0x12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target().Poke(0x9000, 0x12);
        Target().Poke(0x9001, 0x34);
        CVuxOverC50Bmc& vux = Opened(c.sop2);
        EXPECT_EQ(c.run(vux), 1);
        EXPECT_EQ(Traffic(), c.traffic);
        std::vector<uint8_t> headers;
        for (const vuxtest::SentMessage& m : Bridge().sent) {
            headers.push_back(m.headerHigh);
            EXPECT_EQ(m.headerLow, 0x4F);
            EXPECT_EQ(m.sop, c.sop2);
            EXPECT_EQ(m.vdm[0], 0xFF);
            EXPECT_EQ(m.vdm[1], 0x00);
            EXPECT_EQ(m.vdm[2], 0x7F);
        }
        EXPECT_EQ(headers, c.headers);
        EXPECT_EQ(Target().Peek(0x9000), c.at9000);
        EXPECT_EQ(TakeOutput(), "");
        vux_.reset();
    }
}

}  // namespace
