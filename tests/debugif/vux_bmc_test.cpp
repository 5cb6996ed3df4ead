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
#include "console/kavrin_access.h"
#include "ecaccess/transport_traits.h"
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
    const TransportRow transports_[2] = {
        {_CONN_VUX_FTI2C, BuildScriptedLink, nullptr, kVuxTraits},
        {_CONN_VUX_BMC, BuildVuxBmc, nullptr, kVuxBridgeTraits}};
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

// Every failure fails the command with its lines and nothing more: the transmitter's and the
// GoodCRC's time-outs, a GoodCRC for another message, the receiver's, a status bit
// after a message without answer or after a reception, and each check of the answer.
TEST_F(VuxBmc, EachFailureFailsTheCommandWithItsLines) {
    using Block = ScriptedBridge::Block;
    struct Case {
        const char* name;
        int32_t sop2;
        bool write;  // a write of 0x9000 (no answer) instead of a read
        std::function<void(ScriptedBridge&)> fault;
        const char* output;
    };
    auto answer = [](std::function<void(Block&)> change) {
        return [change](ScriptedBridge& b) { b.script.changeAnswer = change; };
    };
    const Case cases[] = {
        {"transmission never done", 0, false, [](ScriptedBridge& b) { b.script.txDone = false; },
         "Wait reg/SRAM ([0602] & 12) == 12 timeout! Got 00\nTX PF timeout!\n"
         "Good-CRC-received PF timeout!\n"},
        {"GoodCRC lost", 0, true, [](ScriptedBridge& b) { b.script.goodCrc = false; },
         "Wait reg/SRAM ([0602] & 12) == 12 timeout! Got 02\nGood-CRC-received PF timeout!\n"},
        {"GoodCRC of another MessageID", 0, false,
         [](ScriptedBridge& b) { b.script.goodCrcMsgId = 1; },
         "Good-CRC header error (0x03 0x41)!\n"},
        {"no answer", 0, false, [](ScriptedBridge& b) { b.script.answers = false; },
         "Wait reg/SRAM ([0602] & 01) == 01 timeout! Got 12\nRX PF timeout!\n"},
        {"CC bus busy", 0, false, [](ScriptedBridge& b) { b.script.statusAfterTx = 0x01; },
         "Wait reg/SRAM ([0603] & 03) == 00 timeout! Got 01\nCC bus busy!\n"},
        {"GoodCRC being sent", 0, false, [](ScriptedBridge& b) { b.script.statusAfterTx = 0x02; },
         "Wait reg/SRAM ([0603] & 03) == 00 timeout! Got 02\nTransmitting-good-CRC timeout!\n"},
        {"Rx length error after a write", 0, true,
         [](ScriptedBridge& b) { b.script.statusAfterTx = 0x08; }, "Rx length Error\n"},
        {"every status bit after a write", 0, true,
         [](ScriptedBridge& b) { b.script.statusAfterTx = 0x7F; },
         "Rx Bit Error (Over tolerance setting)\nBIST Carrier Mode 2\nBIST Test Data\n"
         "Rx length Error\nK-code Error\nTransmitting Good CRC\nCC Bus busy\n"},
        {"receive errors after a reception", 0, false,
         [](ScriptedBridge& b) { b.script.statusAfterTx = 0x44; },
         "Rx Bit Error (Over tolerance setting)\nK-code Error\n"},
        {"one data object too many", 0, false, answer([](Block& m) { m[0x30] = 0x03; }),
         "ReceiveResponse: invalid BMCRXB value (03)\n"},
        {"SOP' answer on SOP''", 1, false, answer([](Block& m) { m[0x30] &= 0x0F; }),
         "ReceiveResponse: invalid BMCRXB value (02)\n"},
        {"header counting one object too many", 0, false, answer([](Block& m) { m[0x32] = 0x31; }),
         "ReceiveResponse: invalid BMCRXHH,L value (4F,31)\n"},
        {"header with MessageID 1", 0, false, answer([](Block& m) { m[0x32] = 0x23; }),
         "ReceiveResponse: invalid BMCRXHH,L value (4F,23)\n"},
        {"header not from a cable plug", 0, false, answer([](Block& m) { m[0x32] = 0x20; }),
         "ReceiveResponse: invalid BMCRXHH,L value (4F,20)\n"},
        {"header of Spec Revision 3.0", 0, false, answer([](Block& m) { m[0x33] = 0x8F; }),
         "ReceiveResponse: invalid BMCRXHH,L value (8F,21)\n"},
        {"answer to another opcode", 0, false, answer([](Block& m) { m[0x37] = 0x33; }),
         "ReceiveResponse: invalid BMCRXD0_3124~0700 value(VDM header) (33,7F,00,FF)\n"},
        {"structured VDM", 0, false, answer([](Block& m) { m[0x36] = 0xFF; }),
         "ReceiveResponse: invalid BMCRXD0_3124~0700 value(VDM header) (30,FF,00,FF)\n"},
        {"no ACK", 0, false, answer([](Block& m) { m[0x38] = 0x5F; }),
         "VUX-over-C5xBMC: No 50(ACK) detected!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target().Poke(0x9000, 0x12);
        CVuxOverC50Bmc& vux = Opened(c.sop2);
        c.fault(Bridge());
        uint8_t b = 0xEE;
        const int ok = c.write ? vux.Write(0x9000, &b, 1) : vux.Read(0x9000, &b, 1);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(TakeOutput(), c.output);
        EXPECT_EQ(Bridge().sent.size(), 1u);  // nothing is retried
        if (!c.write) {
            EXPECT_EQ(b, 0xEE);
        }
        Bridge().Reset();
        vux_.reset();
    }
}

// The close sends nothing to the bridge: its 8051 stays halted, whether the open halted it, found
// it halted or could not halt it.
TEST_F(VuxBmc, TheCloseLeavesTheBridgeAsTheLastMessageLeftIt) {
    struct Case {
        const char* name;
        bool foundHalted;
        int haltRefusals;
        const char* openOutput;
    };
    const Case cases[] = {
        {"halted by the open", false, 0, ""},
        {"found halted", true, 0, ""},
        {"not halted", false, -1,
         "Failed to stop 8051 through VUX!\nWarning: Failed to VUX-stop BMC bridge.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Link().SetHalted(c.foundHalted);
        Link().targetHalted = c.foundHalted;
        Link().haltRefusals = c.haltRefusals;
        vux_.reset(OpenVuxBmc(inner_, 0));
        ASSERT_NE(vux_, nullptr);
        EXPECT_EQ(TakeOutput(), c.openOutput);
        Forget();
        EXPECT_EQ(vux_->Close(), 1);
        EXPECT_TRUE(Traffic().empty());
        EXPECT_EQ(TakeOutput(), "");
        EXPECT_EQ(Link().targetHalted, c.foundHalted || c.haltRefusals == 0);
        EXPECT_EQ(vux_->IsConnected(), 0);
        EXPECT_EQ(vux_->Close(), 1);  // once only
        vux_.reset();
        Bridge().Reset();
        Link().haltRefusals = 0;
        Link().targetHalted = false;
        Link().SetHalted(false);
    }
}

// A failed open says why; the bridge's 8051 stays halted, as after any session.
TEST_F(VuxBmc, AFailedOpenSaysWhyAndTouchesNothingElse) {
    Bridge().script.answers = false;
    EXPECT_EQ(OpenVuxBmc(inner_, 0), nullptr);
    EXPECT_EQ(TakeOutput(),
              "Wait reg/SRAM ([0602] & 01) == 01 timeout! Got 12\nRX PF timeout!\n"
              "ReadId() of VUX failed\n");
    EXPECT_TRUE(Link().targetHalted);
    EXPECT_EQ(Bridge().resets, 0);
    Forget();

    EcBus foreign{nullptr, nullptr, nullptr, nullptr, _CONN_VUX_FTI2C};
    EcConnection notVux{&foreign, 0x0C50, 0, {}};
    EXPECT_EQ(OpenVuxBmc(&notVux, 0), nullptr);
    EXPECT_EQ(OpenVuxBmc(nullptr, 0), nullptr);
    EXPECT_EQ(TakeOutput(),
              "VUX-over-C5xBMC: the bridge must be reached over a VUX connection\n"
              "VUX-over-C5xBMC: the bridge must be reached over a VUX connection\n");
    inner_->chipId = 0x4F85;
    EXPECT_EQ(OpenVuxBmc(inner_, 0), nullptr);
    EXPECT_EQ(TakeOutput(), "VUX-over-C5xBMC: chip 4F85 is not a C5x bridge\n");
    EXPECT_EQ(Traffic(), Strings{});
    inner_->chipId = 0x0C50;
}

// An interrupt during the session waits for the close, and is honoured once it has ended.
TEST_F(VuxBmc, AnInterruptWaitsForTheClose) {
    struct Honour {
        ScriptedVux* link;
        int honoured = 0;
        bool bridgeHalted = false;
    } honour{&Link()};
    const plat::InterruptOps ops{&honour, [](void* ctx) {
                                     auto& h = *static_cast<Honour*>(ctx);
                                     ++h.honoured;
                                     h.bridgeHalted = h.link->targetHalted;
                                 }};
    plat::InstallInterrupts(&ops);
    CVuxOverC50Bmc& vux = Opened(0);
    plat::RaiseInterrupt();
    uint8_t b = 0;
    EXPECT_EQ(vux.Read(0x9000, &b, 1), 1);
    EXPECT_EQ(honour.honoured, 0);
    vux_.reset();
    EXPECT_EQ(honour.honoured, 1);
    EXPECT_TRUE(honour.bridgeHalted);
}

// Through the library: the connection's chip is the target's, its reads are the target's, and
// closing it leaves the bridge's connection open and usable.
TEST_F(VuxBmc, TheConnectionLeavesItsBridgeConnectionOpen) {
    Target().Poke(0x9000, 0xA5);
    ConnConfig config{};
    SetConnInner(&config, _CONN_VUX_BMC, inner_);
    config.sop2 = 1;
    EcConnection* conn = OpenConnection(_CONN_VUX_BMC, config);
    ASSERT_NE(conn, nullptr) << TakeOutput();
    EXPECT_EQ(conn->chipId, kTargetId);
    EXPECT_EQ(conn->bus->connType, _CONN_VUX_BMC);
    uint8_t b = 0;
    ASSERT_EQ(ReadRegs(conn, 0x9000, &b, 1), 1);
    EXPECT_EQ(b, 0xA5);
    EXPECT_EQ(Bridge().sent.back().sop, 1);
    EXPECT_EQ(CloseConnection(conn), 1);
    EXPECT_TRUE(Link().targetHalted);
    ASSERT_EQ(ReadRegs(inner_, 0x0600, &b, 1), 1);
    EXPECT_EQ(b, 0x05);
    EXPECT_EQ(TakeOutput(), "");
}

}  // namespace
