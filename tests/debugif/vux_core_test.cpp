// The Vux protocol core on a scripted carrier: the acknowledge framing of answers, the shape of
// reads and writes, the opening sequence with its retries, the slow registers of each family,
// the halt and the delay's write counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/harness/output_capture.h"
#include "bench/models/ec_chip.h"
#include "console/kavrin_access.h"
#include "debugif/vux.h"
#include "ecaccess/access_profile.h"
#include "platform/platform.h"
#include "platform/virtual_clock.h"
#include "tests/debugif/scripted_vux.h"

namespace {

using vuxtest::ScriptedVux;
using vuxtest::SentCommand;
using Bytes = std::vector<uint8_t>;

class VuxCore : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetEcAccessState(kKavrinAccess);
        plat::InstallClock(&clock_.Ops());
    }
    void TearDown() override {
        vux_.reset();
        plat::InstallClock(nullptr);
        ResetEcAccessState(kKavrinAccess);
    }

    // A carrier whose target is a bench chip of `chipId`.
    ScriptedVux& Make(uint16_t chipId) {
        vux_.reset();
        chip_ = bench::EcChip::FromChipId(chipId);
        vux_ = std::make_unique<ScriptedVux>(*chip_, clock_);
        return *vux_;
    }
    // A carrier that has gone through ReadId on a chip of `chipId`, its traffic forgotten.
    ScriptedVux& Opened(uint16_t chipId) {
        ScriptedVux& vux = Make(chipId);
        EXPECT_EQ(vux.ReadId(), 1) << out_.Text();
        vux.transactions.clear();
        out_.Clear();
        return vux;
    }

    bench::EcChip& Chip() { return *chip_; }
    std::string Output() const { return out_.Text(); }
    std::string TakeOutput() {
        std::string text = out_.Text();
        out_.Clear();
        return text;
    }
    uint64_t NowMs() const { return clock_.NowUs() / 1000; }

  private:
    plat::VirtualClock clock_;
    bench::OutputCapture out_;
    std::unique_ptr<bench::EcChip> chip_;
    std::unique_ptr<ScriptedVux> vux_;
};

TEST(VuxOpcodes, OnlyTheImmediateCommandsLackAnAcknowledgePhase) {
    for (int op = 0; op < 0x100; ++op) {
        bool immediate = op == 0x36 || op == 0x3C || op == 0x3D || op == 0x3E || op == 0x40 ||
                         op == 0x46 || op == 0x70 || op == 0xF3;
        EXPECT_EQ(HasAckPhase(static_cast<uint8_t>(op)), !immediate) << op;
    }
}

// The answers of a whole transaction read back at once, a field a command.
TEST_F(VuxCore, ParseResponsesFramesEachField) {
    struct Case {
        const char* name;
        std::vector<VuxRecord> records;
        Bytes bytes;
        int32_t outLen;
        int result;
        Bytes out;  // `outLen` bytes, 0xEE where nothing was delivered
        const char* message;
    };
    const Case cases[] = {
        {"NACKs then the ACK", {{1, 1, 4}}, {0x5F, 0x5F, 0x50, 0x12}, 1, 1, {0x12}, ""},
        {"the ACK at once, the rest of the field ignored",
         {{1, 1, 4}},
         {0x50, 0x12, 0x5F, 0x41},
         1,
         1,
         {0x12},
         ""},
        {"answers split over their fields, each ACK at its own place",
         {{1, 1, 4}, {1, 1, 2}, {1, 1, 3}},
         {0x5F, 0x5F, 0x50, 0x12, 0x50, 0x34, 0x5F, 0x50, 0x56},
         3,
         1,
         {0x12, 0x34, 0x56},
         ""},
        {"an ACK that ends its field is too late for its data",
         {{1, 1, 3}},
         {0x5F, 0x5F, 0x50},
         1,
         0,
         {0xEE},
         "VUX-over-SCRIPT: No 50(ACK) detected!\n"},
        {"an ACK too late for all of a multi-byte answer",
         {{1, 3, 5}},
         {0x5F, 0x5F, 0x50, 0x01, 0x02},
         3,
         0,
         {0xEE, 0xEE, 0xEE},
         "VUX-over-SCRIPT: No 50(ACK) detected!\n"},
        {"an ACK that ends its field answers a command without data",
         {{1, 0, 3}},
         {0x5F, 0x5F, 0x50},
         0,
         1,
         {},
         ""},
        {"no ACK at all",
         {{1, 1, 3}},
         {0x5F, 0x5F, 0x5F},
         1,
         0,
         {0xEE},
         "VUX-over-SCRIPT: No 50(ACK) detected!\n"},
        {"a NACK then garbage",
         {{1, 1, 3}},
         {0x5F, 0x41, 0x50},
         1,
         0,
         {0xEE},
         "VUX-over-SCRIPT: No 5F..50(NACK..ACK) detected!\n"},
        {"the first failure ends the walk",
         {{1, 1, 2}, {1, 1, 2}, {1, 1, 2}},
         {0x50, 0x12, 0x5F, 0x5F, 0x50, 0x56},
         3,
         0,
         {0x12, 0xEE, 0xEE},
         "VUX-over-SCRIPT: No 50(ACK) detected!\n"},
        {"a command without data needs its ACK",
         {{1, 0, 2}},
         {0x5F, 0x5F},
         0,
         0,
         {},
         "VUX-over-SCRIPT: No VUX 50(ACK) detected!\n"},
        {"a command without data and a garbled ACK",
         {{1, 0, 2}},
         {0x5F, 0x8C},
         0,
         0,
         {},
         "VUX-over-SCRIPT: No VUX 5F..50(NACK..ACK) detected!\n"},
        {"an empty field is no ACK",
         {{1, 0, 0}},
         {},
         0,
         0,
         {},
         "VUX-over-SCRIPT: No VUX 50(ACK) detected!\n"},
        {"a bare ACK, then immediate answers and a write",
         {{1, 0, 3}, {0, 1, 1}, {0, 0, 0}, {0, 1, 1}},
         {0x5F, 0x50, 0x5F, 0x8C, 0x5F},
         2,
         1,
         {0x8C, 0x5F},
         ""},
        {"data beyond the room is dropped, its ACK still checked",
         {{1, 1, 2}, {1, 1, 2}},
         {0x50, 0x12, 0x5F, 0x5F},
         1,
         0,
         {0x12},
         "VUX-over-SCRIPT: No 50(ACK) detected!\n"},
        {"a multi-byte answer behind one ACK",
         {{1, 3, 5}},
         {0x5F, 0x50, 0x01, 0x02, 0x03},
         3,
         1,
         {0x01, 0x02, 0x03},
         ""},
    };
    ScriptedVux& vux = Make(0x4F85);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(static_cast<size_t>(c.outLen), 0xEE);
        EXPECT_EQ(vux.ParseResponses(c.records, c.bytes.data(), out.data(), c.outLen), c.result);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(TakeOutput(), c.message);

        // The same answers with the messages held back fail or succeed alike, silently.
        std::fill(out.begin(), out.end(), 0xEE);
        vux.quiet = 1;
        EXPECT_EQ(vux.ParseResponses(c.records, c.bytes.data(), out.data(), c.outLen), c.result);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(TakeOutput(), "");
        vux.quiet = 0;
    }
}

std::vector<size_t> TransactionSizes(const ScriptedVux& vux) {
    std::vector<size_t> sizes;
    for (const vuxtest::Transaction& t : vux.transactions)
        sizes.push_back(t.size());
    return sizes;
}

TEST_F(VuxCore, ReadIsOneAddressedReadThenNextReads) {
    ScriptedVux& vux = Opened(0x4F85);
    vux.fields = {{0x5F, 0x5F, 0x50, 0x12}, {0x50, 0x34}};
    uint8_t buf[2] = {};
    ASSERT_EQ(vux.Read(0xFF1E, buf, 2), 1) << Output();
    EXPECT_EQ(Bytes(buf, buf + 2), (Bytes{0x12, 0x34}));
    ASSERT_EQ(TransactionSizes(vux), std::vector<size_t>{2});
    const vuxtest::Transaction& t = vux.transactions[0];
    EXPECT_EQ(t[0].bytes, (Bytes{0x30, 0x00, 0xFF, 0x1E}));
    EXPECT_EQ(t[0].respLen, 1);
    EXPECT_EQ(t[1].bytes, Bytes{0x33});
    EXPECT_EQ(t[1].respLen, 1);

    // The address goes out whole, 24 bits: the target decodes the regions above 64 KiB.
    vux.transactions.clear();
    ASSERT_EQ(vux.Read(0x010080, buf, 1), 1);
    EXPECT_EQ(vux.transactions[0][0].bytes, (Bytes{0x30, 0x01, 0x00, 0x80}));
}

// One transaction per 4096 bytes; a failed one ends the operation there.
TEST_F(VuxCore, ReadsAndWritesGoInTransactionsOf4096) {
    struct Case {
        const char* name;
        bool write;
        int32_t len;
        std::vector<size_t> transactions;
    };
    const Case cases[] = {
        {"empty read", false, 0, {}},
        {"empty write", true, 0, {}},
        {"read of one chunk", false, 4096, {4096}},
        {"read of 5000", false, 5000, {4096, 904}},
        {"write of 5000", true, 5000, {4096, 904}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedVux& vux = Opened(0x4F85);
        std::vector<uint8_t> data(static_cast<size_t>(c.len));
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i * 7);
        int ok =
            c.write ? vux.Write(0x8000, data.data(), c.len) : vux.Read(0x8000, data.data(), c.len);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(TransactionSizes(vux), c.transactions);
        if (!c.write || c.transactions.size() < 2) continue;
        for (size_t i = 0; i < data.size(); ++i)
            ASSERT_EQ(Chip().Peek(static_cast<uint16_t>(0x8000 + i)), data[i]) << i;
        // The second chunk goes on from where the first ended, one command a byte.
        const SentCommand& first = vux.transactions[1][0];
        EXPECT_EQ(first.bytes, (Bytes{0x40, 0x00, 0x90, 0x00, data[4096]}));
        EXPECT_EQ(first.respLen, 0);
    }
}

TEST_F(VuxCore, AFailedCommandEndsTheTransactionAndTheRead) {
    ScriptedVux& vux = Opened(0x4F85);
    vux.fields = {{0x50, 0x11}, {0x5F, 0x5F, 0x5F}, {0x50, 0x33}};
    std::vector<uint8_t> buf(5000, 0xEE);
    int before = vux.exchanges;
    EXPECT_EQ(vux.Read(0x0100, buf.data(), 5000), 0);
    EXPECT_EQ(vux.exchanges - before, 2);  // the third command never went out
    EXPECT_EQ(TransactionSizes(vux), std::vector<size_t>{4096});
    EXPECT_EQ(buf[0], 0x11);
    EXPECT_EQ(buf[1], 0xEE);
    EXPECT_EQ(Output(), "VUX-over-SCRIPT: No 50(ACK) detected!\n");
}

TEST_F(VuxCore, OnlyReadsOfSlowRegistersAreSlow) {
    struct Case {
        uint32_t addr;
        int32_t len;
        std::vector<int32_t> slow;
    };
    const Case cases[] = {
        {0xFCCF, 2, {1, 0}}, {0xFCAF, 2, {0, 1}}, {0xFDFF, 2, {1, 0}}, {0x04FF, 2, {1, 1}},
        {0x05FF, 2, {1, 0}}, {0x07FF, 2, {0, 1}}, {0x10FCB0, 1, {0}},  // the ranges are addresses,
                                                                       // not their low 16 bits
    };
    ScriptedVux& vux = Opened(0x4F85);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addr);
        vux.transactions.clear();
        uint8_t buf[2] = {};
        ASSERT_EQ(vux.Read(c.addr, buf, c.len), 1);
        std::vector<int32_t> slow;
        for (const SentCommand& command : vux.transactions[0])
            slow.push_back(command.slow);
        EXPECT_EQ(slow, c.slow);
    }
    vux.transactions.clear();
    const uint8_t b = 0;
    ASSERT_EQ(vux.Write(0xFCB0, &b, 1), 1);
    EXPECT_EQ(vux.transactions[0][0].slow, 0);
}

// Until the ranges are built every read is slow, also on a family without slow registers; a
// chip of no family leaves them unbuilt.
TEST_F(VuxCore, ReadsAreSlowUntilTheFamilyIsKnown) {
    struct Case {
        uint16_t chipId;
        bool opens;
    };
    for (const Case& c : {Case{0x7B52, true}, Case{0x4F85, true}, Case{0x7C70, false}}) {
        SCOPED_TRACE(c.chipId);
        ScriptedVux& vux = Make(c.chipId);
        EXPECT_TRUE(vux.IsSlow(0xFF22));
        EXPECT_EQ(vux.ReadId(), c.opens ? 1 : 0);
        TakeOutput();
        // Every read of the open went out slow: the link's proof and the chip-ID probe.
        for (const vuxtest::Transaction& t : vux.transactions) {
            for (const SentCommand& command : t) {
                if (command.bytes[0] != kVuxRead && command.bytes[0] != kVuxReadNext) continue;
                EXPECT_EQ(command.slow, 1) << int{command.bytes[0]};
            }
        }
        EXPECT_EQ(vux.IsSlow(0xFF22), !c.opens);
    }
}

std::vector<std::pair<uint32_t, uint32_t>> Ranges(const CVux& vux) {
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    for (const SlowRange& r : vux.SlowRanges())
        ranges.emplace_back(r.lo, r.hi);
    return ranges;
}

TEST_F(VuxCore, SlowRegisterRangesFollowTheFamily) {
    using RangeList = std::vector<std::pair<uint32_t, uint32_t>>;
    const RangeList fcfd{{0xFCB0, 0xFCCF}, {0xFD00, 0xFDFF}};
    const RangeList all{
        {0xFCB0, 0xFCCF}, {0xFD00, 0xFDFF}, {0x0400, 0x04FF}, {0x0500, 0x05FF}, {0x0800, 0x08FF}};
    struct Case {
        uint16_t chipId;
        int result;
        RangeList ranges;
    };
    const Case cases[] = {
        {0x0C51, 1, {}},   {0x7B52, 1, {}},   {0x7D80, 1, fcfd}, {0x7D8F, 1, fcfd},
        {0x7D90, 1, fcfd}, {0x7D93, 1, fcfd}, {0x5D10, 1, fcfd}, {0x1D10, 1, fcfd},
        {0x4F70, 1, fcfd}, {0x4F7A, 1, fcfd}, {0x4F85, 1, all},  {0x4F90, 1, all},
        {0x5D23, 1, all},  {0x7A46, 1, all},  {0x7DA1, 1, all},  {0x6E01, 1, all},
        {0x7C70, 0, {}},   {0x7A47, 0, {}},   {0x5D11, 0, {}},   {0xFFFF, 0, {}},
    };
    ScriptedVux& vux = Make(0x4F85);
    for (const Case& c : cases) {
        char id[8];
        plat::Format(id, sizeof id, "%04X", c.chipId);
        SCOPED_TRACE(id);
        vux.SetChipId(c.chipId);
        EXPECT_EQ(vux.BuildSlowRegRanges(), c.result);
        EXPECT_EQ(Ranges(vux), c.ranges);
        std::string message =
            c.result ? "" : "BuildSlowRegRanges(): unknown chip " + std::string(id) + "\n";
        EXPECT_EQ(TakeOutput(), message);
        vux.quiet = 1;
        EXPECT_EQ(vux.BuildSlowRegRanges(), c.result);
        EXPECT_EQ(TakeOutput(), "");
        vux.quiet = 0;
    }
}

bool Sends(const vuxtest::Transaction& t, uint8_t opcode) {
    for (const SentCommand& command : t) {
        if (command.bytes[0] == opcode) return true;
    }
    return false;
}

size_t CountSent(const ScriptedVux& vux, uint8_t opcode) {
    size_t count = 0;
    for (const vuxtest::Transaction& t : vux.transactions)
        count += Sends(t, opcode);
    return count;
}

// What the open learns from the chip: its ID through the link itself, the scratch register of
// its family and, but on a 6E0x, whether its 8051 is halted.
TEST_F(VuxCore, ReadIdLearnsTheChip) {
    struct Case {
        uint16_t chipId;
        uint16_t delayReg;
        bool asksStatus;
    };
    const Case cases[] = {
        {0x0C51, 0x050A, true}, {0x7B52, 0xF024, true},  {0x4F85, 0x1424, true},
        {0x4F90, 0x1424, true}, {0x5D23, 0x1424, true},  {0x7A46, 0x1424, true},
        {0x7DA1, 0x1424, true}, {0x6E01, 0x1424, false}, {0x5D10, 0xFF24, true},
        {0x7D80, 0xFF24, true}, {0x7D90, 0xFF24, true},  {0x4F70, 0xFF24, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chipId);
        ScriptedVux& vux = Make(c.chipId);
        vux.idByte = 0x77;
        vux.targetHalted = true;
        ASSERT_EQ(vux.ReadId(), 1) << Output();
        EXPECT_EQ(Output(), "");
        EXPECT_EQ(vux.ChipId(), c.chipId);
        EXPECT_EQ(vux.IdByte(), 0x77);
        EXPECT_EQ(vux.DelayReg(), c.delayReg);
        EXPECT_EQ(vux.Opened(), 1);
        EXPECT_NE(vux.Enabled(), 0);
        EXPECT_EQ(vux.Halted(), c.asksStatus);
        // The link is proved first, the ID byte asked next and the status last.
        ASSERT_GE(vux.transactions.size(), 3u);
        EXPECT_EQ(vux.transactions[1].size(), 1u);
        EXPECT_EQ(vux.transactions[1][0].bytes, Bytes{0x3E});
        EXPECT_EQ(Sends(vux.transactions.back(), 0x3D), c.asksStatus);
        EXPECT_EQ(CountSent(vux, 0x3D), c.asksStatus ? 1u : 0u);
    }
}

TEST_F(VuxCore, ATargetThatIsNotHaltedOpensRunning) {
    ScriptedVux& vux = Make(0x4F85);
    vux.targetHalted = false;
    ASSERT_EQ(vux.ReadId(), 1);
    EXPECT_FALSE(vux.Halted());
    // The status is only a hint: its loss does not fail the open.
    ScriptedVux& lost = Make(0x4F85);
    lost.targetHalted = true;
    lost.failOpcode = 0x3D;
    ASSERT_EQ(lost.ReadId(), 1);
    EXPECT_FALSE(lost.Halted());
    EXPECT_EQ(Output(), "");
}

// Enable is tried for about a second with its acknowledge messages held back, then once more
// with them shown; only a success among the first tries owes a Disable.
TEST_F(VuxCore, ReadIdRetriesEnable) {
    struct Case {
        int failures;
        int opens;
        int enables;
        int disablesAtClose;
        const char* output;
    };
    const Case cases[] = {
        {0, 1, 1, 1, ""},
        {2, 1, 3, 1, ""},
        {19, 1, 20, 1, ""},
        {20, 1, 21, 0, ""},
        {21, 0, 21, 0, "VUX-over-SCRIPT: No 50(ACK) detected!\nFailed to enalbe VUX\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        ScriptedVux& vux = Make(0x4F85);
        vux.enableFailures = c.failures;
        uint64_t start = NowMs();
        EXPECT_EQ(vux.ReadId(), c.opens);
        EXPECT_EQ(vux.quiet, 0);
        EXPECT_EQ(vux.enables, c.enables);
        EXPECT_EQ(TakeOutput(), c.output);
        // 50 ms after each failed try of the first twenty; the exchanges cost far less.
        EXPECT_EQ((NowMs() - start) / 50, static_cast<uint64_t>(std::min(c.failures, 20)));
        EXPECT_EQ(vux.Opened(), c.opens);
        vux.Close();
        EXPECT_EQ(vux.disables, c.disablesAtClose);
    }
}

// Tries that each take long (an adapter that waits out its read time-outs) stop once a second
// has passed since the first began; the last, shown, try still comes. An interrupt ends the
// tries at once, without that last one and its message.
TEST_F(VuxCore, EnableIsTriedForAboutASecond) {
    const struct {
        uint32_t costMs;
        bool interrupted;
        int enables;
        const char* output;
    } cases[] = {
        {300, false, 4, "VUX-over-SCRIPT: No 50(ACK) detected!\nFailed to enalbe VUX\n"},
        {2000, false, 2, "VUX-over-SCRIPT: No 50(ACK) detected!\nFailed to enalbe VUX\n"},
        {300, true, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.costMs << (c.interrupted ? " interrupted" : ""));
        ScriptedVux& vux = Make(0x4F85);
        vux.enableFailures = 100;
        vux.enableCostMs = c.costMs;
        plat::ResetInterrupts();
        plat::HoldInterrupts();
        if (c.interrupted) plat::RaiseInterrupt();
        EXPECT_EQ(vux.ReadId(), 0);
        EXPECT_EQ(vux.enables, c.enables);
        EXPECT_EQ(TakeOutput(), c.output);
        EXPECT_EQ(vux.disables, 0);
        plat::ResetInterrupts();
    }
}

// Whatever fails after the link came up, the open is undone: the Disable it owes is paid and
// the halted state dropped.
TEST_F(VuxCore, AFailedOpenDisablesTheLink) {
    struct Case {
        const char* name;
        int failOpcode;
        std::vector<Bytes> fields;
        bool unknownChip;
        const char* output;
    };
    const Case cases[] = {
        {"ID byte lost", 0x3E, {}, false, "ReadId() of VUX failed\n"},
        {"chip-ID read unanswered",
         -1,
         {{0x50, 0x00}, {0x5F, 0x5F, 0x5F}},
         false,
         "VUX-over-SCRIPT: No 50(ACK) detected!\n"},
        {"chip of no family", -1, {}, true, "BuildSlowRegRanges(): unknown chip 7C70\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedVux& vux = Make(c.unknownChip ? 0x7C70 : 0x4F85);
        if (c.unknownChip) {
            Chip().Poke(0xFF1E, 0x7C);
            Chip().Poke(0xFF1F, 0x70);
        }
        vux.failOpcode = c.failOpcode;
        vux.fields.assign(c.fields.begin(), c.fields.end());
        vux.targetHalted = true;
        EXPECT_EQ(vux.ReadId(), 0);
        EXPECT_EQ(TakeOutput(), c.output);
        EXPECT_EQ(vux.Opened(), 0);
        EXPECT_EQ(vux.Enabled(), 0);
        EXPECT_EQ(vux.disables, 1);
        EXPECT_FALSE(vux.Halted());
        vux.Close();
        EXPECT_EQ(vux.disables, 1);
    }
}

TEST_F(VuxCore, CloseDisablesOnce) {
    ScriptedVux& vux = Opened(0x4F85);
    vux.Close();
    EXPECT_EQ(vux.disables, 1);
    EXPECT_EQ(vux.Opened(), 0);
    EXPECT_EQ(vux.IsConnected(), 0);
    vux.Close();
    EXPECT_EQ(vux.disables, 1);
}

// The halt is sent again, without the acknowledge messages, until one is acknowledged or 20 ms
// have passed.
TEST_F(VuxCore, StopRetriesTheHaltFor20Ms) {
    struct Case {
        const char* name;
        uint16_t chipId;
        int refusals;
        int result;
        const char* output;
    };
    const Case cases[] = {
        {"halts at once", 0x4F85, 0, 1, ""},
        {"halts at the fourth try", 0x4F85, 3, 1, ""},
        {"never halts", 0x4F85, -1, 0, "Failed to stop 8051 through VUX!\n"},
        {"a 6E0x is not asked", 0x6E01, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedVux& vux = Opened(c.chipId);
        vux.haltRefusals = c.refusals;
        uint64_t startUs = NowMs() * 1000;
        EXPECT_EQ(vux.Stop(), c.result);
        EXPECT_EQ(vux.quiet, 0);
        EXPECT_EQ(TakeOutput(), c.output);
        EXPECT_FALSE(vux.Halted());  // the caller records the halt
        size_t tries = CountSent(vux, 0xC8);
        EXPECT_EQ(tries, vux.transactions.size());
        size_t expected = c.chipId == 0x6E01 ? 0u : static_cast<size_t>(c.refusals + 1);
        if (c.refusals >= 0) {
            EXPECT_EQ(tries, expected);
        }
        if (c.refusals < 0) {
            // Each try costs a round trip; the last one starts before 20 ms have passed.
            EXPECT_GE(NowMs() * 1000 - startUs, 20000u);
            EXPECT_GE(tries, 20000u / ScriptedVux::kRoundTripUs - 8);
            EXPECT_LE(tries, 21000u / ScriptedVux::kRoundTripUs + 1);
        }
    }
}

TEST(VuxDelay, WriteCountsFollowTheClock) {
    struct Case {
        uint32_t clockKHz;
        uint32_t us;
        uint32_t clocksPerWrite;
        uint32_t writes;
    };
    const Case cases[] = {
        {3000, 1000, 40, 76},
        {100, 1000, 48, 3},
        {3000, 0, 40, 1},
        {6000, 1, 40, 1},
        {1000, 40, 40, 2},
        {1000, 39, 40, 1},
        // From where the product would not fit 32 bits the count is taken of whole periods.
        {3000, 1431654, 40, 107375},
        {3000, 1431655, 40, 105000},
        {100, 0xFFFFFFFF, 48, 8947800},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DelayWriteCount(c.clockKHz, c.us, c.clocksPerWrite), c.writes)
            << c.clockKHz << " kHz, " << c.us << " us";
    }
}

TEST_F(VuxCore, TheBaseDelayQueuesNothing) {
    ScriptedVux& vux = Opened(0x4F85);
    vux.Begin();
    vux.Delay(1000);
    EXPECT_EQ(vux.End(nullptr, 0), 1);
    EXPECT_EQ(TransactionSizes(vux), std::vector<size_t>{0});
}

}  // namespace
