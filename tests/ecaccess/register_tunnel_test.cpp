// The kind-1 tunnel on a scripted first EC with SMB and FSMB controllers, in both forms (the
// console's, which rewrites and restores only what differs, and the flash tool's, which saves
// and writes back everything): the exact set-up and close, the chunks of each design, the
// loopback refusal, the first EC put back after a close, a failed open at every step and an
// interrupt, the waits' lines, and the address move.
#include "ecaccess/register_tunnel.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "bench/harness/output_capture.h"
#include "ecaccess/access_profile.h"
#include "ecaccess/ec_connection.h"
#include "ecaccess/ecsmb_tunnel.h"
#include "flashtool/zelflash_access.h"
#include "console/kavrin_access.h"
#include "platform/platform.h"
#include "platform/virtual_clock.h"
#include "tests/ecaccess/scripted_smb_host.h"

namespace {

struct Form {
    const char* name;
    TransportBuilder build;
    StateReset reset;
    const EcAccessProfile* access;
    bool saveAll;
};

void PrintTo(const Form& form, std::ostream* os) {
    *os << form.name;
}

const Form kConsole{"console", BuildEcsmbTunnel, ResetEcsmbTunnels, &kKavrinAccess, false};
const Form kFlashTool{"flashtool", BuildSaveAllRegisterTunnel, ResetSaveAllRegisterTunnel,
                      &kZelflashAccess, true};

// A profile with the form's builder as its _CONN_ECSMB row.
class WithTunnelRow {
  public:
    explicit WithTunnelRow(const Form& form)
        : profile_(*form.access),
          transports_(profile_.transports.begin(), profile_.transports.end()) {
        for (TransportRow& row : transports_) {
            if (row.connType != _CONN_ECSMB) continue;
            row.build = form.build;
            row.reset = form.reset;
        }
        profile_.transports = transports_;
    }
    const EcAccessProfile& Profile() const { return profile_; }

  private:
    EcAccessProfile profile_;
    std::vector<TransportRow> transports_;
};

constexpr uint16_t kChipSmb = 0x5D10;
constexpr uint16_t kChipFsmb = 0x4F85;

// Registers a close does not put back: the controller's request registers, and in the console's
// form the set-up's plain writes (B+6 gets 0x28 again, the slave address and status stay).
bool LeftAsUsed(const Form& form, uint16_t chip, uint16_t addr) {
    uint16_t smb = addr >= 0xFFD0 ? 0xFFD0 : 0xFF90;
    if (chip == kChipSmb && addr >= smb && addr < smb + 0x30) {
        uint16_t off = addr - smb;
        if (off >= 0x08 && off <= 0x13) return !form.saveAll || off == 0x0B || off >= 0x0C;
        if (off == 0x2C) return true;
        return false;
    }
    uint16_t fsmb = addr >= 0x1700 ? 0x1700 : 0x1600;
    if (chip == kChipFsmb && addr >= fsmb + 0x18 && addr <= fsmb + 0x3C) {
        uint16_t off = addr - fsmb;
        if (off == 0x19) return !form.saveAll;
        return off != 0x1A;
    }
    return false;
}

// The honour of an interrupt, recorded with what the first EC held then.
struct Interrupts {
    int honoured = 0;
    std::array<uint8_t, 0x10000>* mem = nullptr;
    std::array<uint8_t, 0x10000> atHonour{};
    static void Honour(void* ctx) {
        Interrupts& self = *static_cast<Interrupts*>(ctx);
        ++self.honoured;
        if (self.mem) self.atHonour = *self.mem;
    }
    plat::InterruptOps ops{this, Honour};
};

class RegisterTunnelTest : public ::testing::TestWithParam<Form> {
  protected:
    void SetUp() override {
        plat::InstallClock(&clock_.Ops());
        plat::ResetInterrupts();
        plat::InstallInterrupts(&interrupts_.ops);
        ResetEcAccessState(row_.Profile());
        device_.mem[device_.adrRegister] = 0xC0;
        device_.mem[0xFF1E] = 0x4F;
        device_.mem[0xFF1F] = 0x91;
        device_.mem[0xFF00] = 0xA2;
        for (int bus = 0; bus < 4; ++bus)
            ec_.Attach(bus, &device_);
    }
    // The row's profile goes with the fixture: a static one is left active.
    void TearDown() override {
        ResetEcAccessState(*F().access);
        plat::ResetInterrupts();
        plat::InstallInterrupts(nullptr);
        plat::InstallClock(nullptr);
    }

    const Form& F() const { return GetParam(); }

    ConnConfig Config(int bus, uint8_t slave = 0xC0) {
        ConnConfig config{};
        config.ecsmbKind = 1;
        config.tunnelInner = ec_.Connection();
        config.busNo = bus;
        config.slaveAdr = slave;
        return config;
    }
    EcsmbTunnel* Build(uint16_t chip, int bus, uint8_t slave = 0xC0) {
        ec_.Connection()->chipId = chip;
        EcBus* built = F().build(Config(bus, slave));
        return built ? static_cast<EcsmbTunnel*>(built->ctx) : nullptr;
    }
    // Distinct bytes everywhere but the pins, which stay apart from the set-up's values.
    void Scatter() {
        for (size_t i = 0; i < ec_.Mem().size(); ++i)
            ec_.Mem()[i] = static_cast<uint8_t>(i * 7 + 3);
        ec_.Mem()[0xFF98] = ec_.Mem()[0xFFD8] = 0x00;  // idle controllers
        ec_.Mem()[0x1B14] = 0x20;
    }
    // SMB's B+6 is left at 0x28 by the console's close once written, by the flash tool's once
    // the set-up completed.
    void ExpectPutBack(const std::array<uint8_t, 0x10000>& before,
                       const std::array<uint8_t, 0x10000>& after, uint16_t chip,
                       const std::string& what, bool setUpCompleted = true) {
        bool b6Left = chip == kChipSmb && (!F().saveAll || setUpCompleted);
        for (size_t i = 0; i < before.size(); ++i) {
            if (LeftAsUsed(F(), chip, static_cast<uint16_t>(i))) continue;
            if (b6Left && (i == 0xFF96 || i == 0xFFD6)) continue;
            ASSERT_EQ(after[i], before[i]) << what << ": " << std::hex << i;
        }
    }

    plat::VirtualClock clock_;
    WithTunnelRow row_{GetParam()};
    ectest::ScriptedSmbHost ec_{clock_, kChipSmb};
    ectest::SmbdDevice device_;
    Interrupts interrupts_;
    bench::OutputCapture out_;
};

struct ByForm {
    std::string operator()(const ::testing::TestParamInfo<Form>& info) const {
        return info.param.name;
    }
};

INSTANTIATE_TEST_SUITE_P(Forms, RegisterTunnelTest, ::testing::Values(kConsole, kFlashTool),
                         ByForm{});

// ---- Set-up and close ---------------------------------------------------------------------

struct SetUpCase {
    const char* name;
    bool saveAll;
    uint16_t chip;
    int bus;
    std::vector<std::pair<uint16_t, uint8_t>> preset;  // the rest reads 0
    const char* open;
    const char* close;
};

const SetUpCase kSetUpCases[] = {
    // B+4 already 0x02: neither written at open nor at close; B+3 0xC2 on an odd bus.
    {"consoleSmbBus1",
     false,
     kChipSmb,
     1,
     {{0xFF95, 0x11}, {0xFF94, 0x02}, {0xFF93, 0x33}},
     "R FF95 11\nW FF95 00\nR FF94 02\nR FF93 33\nW FF93 C2\n"
     "W FF96 28\nW FF9A C0\nW FF98 00\nW FF99 00\n",
     "W FF95 11\nW FF93 33\nW FF96 28\n"},
    // Bus 2: the second controller, 0xC1 on an even bus; B+5 already 0.
    {"consoleSmbBus2",
     false,
     kChipSmb,
     2,
     {},
     "R FFD5 00\nR FFD4 00\nW FFD4 02\nR FFD3 00\nW FFD3 C1\n"
     "W FFD6 28\nW FFDA C0\nW FFD8 00\nW FFD9 00\n",
     "W FFD4 00\nW FFD3 00\nW FFD6 28\n"},
    // Bus 3's pins, 0x09 already set up; FSMB's B+0x15 already 0.
    {"consoleFsmbBus3",
     false,
     kChipFsmb,
     3,
     {{0x78, 0x01}, {0x09, 0x30}},
     "R 0078 01\nW 0078 0D\nR 0009 30\nR 0049 00\nW 0049 30\nR 0069 00\nW 0069 30\n"
     "R 0071 00\nW 0071 20\nR 1715 00\nR 1710 00\nW 1710 11\nR 1713 00\nW 1713 09\n"
     "R 1714 00\nW 1714 09\nR 171A 00\nW 171A C0\nW 1719 00\n",
     "R 1716 00\nW 1716 00\nW 1710 00\nW 1713 00\nW 1714 00\nW 171A 00\n"
     "W 0049 00\nW 0069 00\nW 0071 00\nW 0078 01\n"},
    // Every register read first, then every one written, B+4 too; all written back, then 0x28.
    {"flashToolSmbBus0",
     true,
     kChipSmb,
     0,
     {{0xFF94, 0x02}, {0xFF96, 0x44}},
     "R FF95 00\nR FF96 44\nR FF94 02\nR FF93 00\nR FF9A 00\nR FF98 00\nR FF99 00\n"
     "W FF95 00\nW FF96 28\nW FF94 02\nW FF93 C1\nW FF9A C0\nW FF98 00\nW FF99 00\n",
     "W FF95 00\nW FF96 44\nW FF94 02\nW FF93 00\nW FF9A 00\nW FF98 00\nW FF99 00\n"
     "W FF96 28\n"},
    // A busy protocol register is not written back: that would start a transaction.
    {"flashToolSmbBusyProtocol",
     true,
     kChipSmb,
     1,
     {{0xFF98, 0x0B}},
     "R FF95 00\nR FF96 00\nR FF94 00\nR FF93 00\nR FF9A 00\nR FF98 0B\nR FF99 00\n"
     "W FF95 00\nW FF96 28\nW FF94 02\nW FF93 C2\nW FF9A C0\nW FF98 00\nW FF99 00\n",
     "W FF95 00\nW FF96 00\nW FF94 00\nW FF93 00\nW FF9A 00\nW FF99 00\nW FF96 28\n"},
    {"flashToolFsmbBus0",
     true,
     kChipFsmb,
     0,
     {{0x78, 0x03}, {0x08, 0x30}},
     "R 0078 03\nR 0008 30\nR 0048 00\nR 0068 00\nR 1615 00\nR 1610 00\nR 1613 00\n"
     "R 1614 00\nR 161A 00\nR 1619 00\n"
     "W 0078 00\nW 0008 30\nW 0048 30\nW 0068 30\nW 1615 00\nW 1610 11\nW 1613 09\n"
     "W 1614 09\nW 161A C0\nW 1619 00\n",
     "R 1616 00\nW 1616 00\nW 1610 00\nW 1613 00\nW 1614 00\nW 1615 00\nW 161A 00\n"
     "W 1619 00\nW 0008 30\nW 0048 00\nW 0068 00\nW 0078 03\n"},
};

void PrintTo(const SetUpCase& c, std::ostream* os) {
    *os << c.name;
}

class SetUpAndClose : public ::testing::TestWithParam<SetUpCase> {};

TEST_P(SetUpAndClose, ExactAccessesAtOpenAndClose) {
    const SetUpCase& c = GetParam();
    plat::VirtualClock clock;
    plat::InstallClock(&clock.Ops());
    bench::OutputCapture out;
    ResetEcAccessState(kKavrinAccess);
    ectest::ScriptedSmbHost ec(clock, c.chip);
    for (const auto& [reg, value] : c.preset)
        ec.Mem()[reg] = value;
    ConnConfig config{};
    config.ecsmbKind = 1;
    config.tunnelInner = ec.Connection();
    config.busNo = c.bus;
    config.slaveAdr = 0xC0;

    EcBus* bus = c.saveAll ? BuildSaveAllRegisterTunnel(config) : BuildEcsmbTunnel(config);
    ASSERT_NE(bus, nullptr) << out.Text();
    EXPECT_EQ(ec.Log(), c.open);
    ec.ClearLogs();
    EXPECT_EQ(bus->close(bus->ctx), 1);
    EXPECT_EQ(ec.Log(), c.close);
    EXPECT_EQ(out.Text(), "");
    for (const auto& [reg, value] : c.preset) {
        if (reg == 0xFF96 || reg == 0xFF98) continue;
        EXPECT_EQ(ec.Mem()[reg], value) << std::hex << reg;
    }
    ResetEcAccessState(kKavrinAccess);
    plat::InstallClock(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetUpAndClose, ::testing::ValuesIn(kSetUpCases),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- Transactions -------------------------------------------------------------------------

// A 20-byte read: 8 + 8 + 4 on SMB with 0x88, 0x88, 0x84; one block with 0x94 on FSMB. The data
// arrives whole and the device's pointer is left at 0.
TEST_P(RegisterTunnelTest, TwentyByteReadIsChunkedByTheDesignsWindow) {
    struct Case {
        uint16_t chip;
        const char* transactions;
    };
    const Case cases[] = {
        {kChipSmb,
         "bus 1 C0 wr-word 00 [12 34] n=2\nbus 1 C0 rd-block 88 n=8\nbus 1 C0 rd-block 88 n=8\n"
         "bus 1 C0 rd-block 84 n=4\nbus 1 C0 wr-word 00 [00 00] n=2\n"},
        {kChipFsmb,
         "bus 1 C0 wr-word 00 [12 34] n=2\nbus 1 C0 rd-block 94 n=20\n"
         "bus 1 C0 wr-word 00 [00 00] n=2\n"},
    };
    for (int i = 0; i < 20; ++i)
        device_.mem[0x1234 + i] = static_cast<uint8_t>(0x60 + i);
    for (const Case& c : cases) {
        EcsmbTunnel* t = Build(c.chip, 1);
        ASSERT_NE(t, nullptr) << out_.Text();
        ec_.ClearLogs();
        uint8_t data[20] = {};
        EXPECT_EQ(t->bus.ReadRegs(t, 0x1234, data, 20), 1);
        EXPECT_EQ(ec_.Transactions(), c.transactions);
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(data[i], 0x60 + i) << i;
        EXPECT_EQ(device_.pointer, 0);
        t->bus.close(t);
    }
    EXPECT_EQ(out_.Text(), "");
}

// One chunk's accesses: count, command, protocol, the done bit polled, the window read; a write
// puts its data in the window before the protocol; a 32-byte FSMB block counts 0.
TEST_P(RegisterTunnelTest, ExactAccessesOfOneTransaction) {
    ec_.AnswerAfterPolls(1);
    EcsmbTunnel* t = Build(kChipSmb, 0);
    ec_.ClearLogs();
    uint8_t data[8] = {};
    ASSERT_EQ(t->ops->Read(t, 0x88, data, 8), 1);
    EXPECT_EQ(ec_.Log(),
              "W FFBC 08\nW FF9B 88\nW FF98 0B\nR FF99 00\nR FF99 80\n"
              "R FF9C 00 00 00 00 00 00 00 00\n");
    t->bus.close(t);

    t = Build(kChipFsmb, 0);
    ec_.ClearLogs();
    uint8_t block[32] = {1, 2, 3};
    ASSERT_EQ(t->ops->Write(t, 0x03, block, 32), 1);
    std::string log = ec_.Log();
    EXPECT_EQ(log.substr(0, 20), "W 163C 00\nW 161B 03\n");
    EXPECT_EQ(log.substr(log.find("\nW 1618")), "\nW 1618 0A\nR 1619 00\nR 1619 80\n");
    EXPECT_EQ(ec_.Transactions(), "bus 0 C0 wr-block 03 n=0\n");
    t->bus.close(t);
}

// ---- The waits ----------------------------------------------------------------------------

// A status error names the code and dumps the controller; a never-served request times out (the
// console's WaitReg line first, the flash tool's own 3 whole seconds without it); the flash
// tool's failed status read says which register it was.
TEST_P(RegisterTunnelTest, WaitLinesOfEachDesign) {
    const bool z = F().saveAll;
    struct Case {
        const char* name;
        uint16_t chip;
        int fault;  // 0: status 0x13; 1: never served; 2: the status read fails
        std::string output;
    };
    const std::string waitRegSmb = z ? "" : "Wait reg/SRAM ([FF99] & 80) == 80 timeout! Got 00\n";
    const std::string waitRegFsmb = z ? "" : "Wait reg/SRAM ([1619] & 80) == 80 timeout! Got 00\n";
    const Case cases[] = {
        {"smbError", kChipSmb, 0,
         "WaitSmbStatus() error: Data no ack\nDumping regs FF90:\n"
         "00 00 00 C1 02 00 28 00 08 93 C0 00 12 34 00 00 \n"},
        {"fsmbError", kChipFsmb, 0,
         "WaitSmbDone() error 0x13(Data no ack)\nDumping regs 1610:\n"
         "11 00 00 09 09 00 00 00 08 93 C0 00 12 34 00 00 \n"},
        {"smbNever", kChipSmb, 1, waitRegSmb + "WaitSmbStatus() timed out\n"},
        {"fsmbNever", kChipFsmb, 1, waitRegFsmb + "WaitSmbDone() timed out\n"},
        {"smbReadFails", kChipSmb, 2,
         std::string("Inner access failed.\n") +
             (z ? "WaitSmbStatus() failed: ReadReg(REG_SMBSTS) fail.\n" : "")},
        {"fsmbReadFails", kChipFsmb, 2,
         std::string("Inner access failed.\n") +
             (z ? "WaitSmbDone() failed: ReadReg(REG_FSMBSTS) fail.\n" : "")},
    };
    for (const Case& c : cases) {
        ResetEcAccessState(row_.Profile());
        ectest::ScriptedSmbHost ec(clock_, c.chip);
        ec.Attach(0, &device_);
        ec.Connection()->chipId = c.chip;
        EcBus* bus = F().build([&] {
            ConnConfig config = Config(0);
            config.tunnelInner = ec.Connection();
            return config;
        }());
        ASSERT_NE(bus, nullptr) << c.name;
        auto* t = static_cast<EcsmbTunnel*>(bus->ctx);
        out_.Clear();
        if (c.fault == 0) ec.StatusOfTransaction(1, 0x13);
        if (c.fault == 1) ec.NeverServe();
        if (c.fault == 2) ec.FailAccess(5);  // count, command, two data bytes, protocol, status
        uint64_t start = clock_.NowUs();

        EXPECT_EQ(SmbdSetAdr(t, 0x1234), 0) << c.name;

        EXPECT_EQ(out_.Text(), c.output) << c.name;
        uint64_t waited = clock_.NowUs() - start;
        if (c.fault == 1) {
            uint64_t least = z ? 2'000'000 : 3'000'000;
            EXPECT_TRUE(waited >= least && waited < least + 1'100'000) << c.name << " " << waited;
        }
        bus->close(bus->ctx);
    }
}

// ---- The loopback check -------------------------------------------------------------------

// FSMB bus 2 aimed at the first EC's own SMBDADR: three lines, the open fails having read only
// that register. Another bus, another address, or the SMB design: no refusal.
TEST_P(RegisterTunnelTest, LoopbackConflictRefusesBeforeChangingAnything) {
    Scatter();
    ec_.Mem()[0x1B14] = 0xC8;
    auto before = ec_.Mem();
    EXPECT_EQ(Build(kChipFsmb, 2, 0xC8), nullptr);
    EXPECT_EQ(out_.Text(),
              "Bad parameters: /ecsmb 2 c8.\n"
              "SMBus port 2 addr c8 conflicts with 4F8x SMBDADR(0x1B14).\n"
              "<ps> You can use /ecsmb 2 c9 to do loopback test.\n");
    EXPECT_EQ(ec_.Log(), "R 1B14 C8\n");
    EXPECT_EQ(ec_.Mem(), before);
    interrupts_.mem = nullptr;
    plat::RaiseInterrupt();
    EXPECT_EQ(interrupts_.honoured, 1) << "a refused open holds nothing";

    struct Case {
        uint16_t chip;
        int bus;
        uint8_t slave;
    };
    for (const Case& c :
         {Case{kChipFsmb, 0, 0xC8}, Case{kChipFsmb, 1, 0xC8}, Case{kChipFsmb, 3, 0xC8},
          Case{kChipFsmb, 2, 0xC0}, Case{kChipSmb, 2, 0xC8}, Case{0x4F90, 1, 0xC8}}) {
        out_.Clear();
        EcsmbTunnel* t = Build(c.chip, c.bus, c.slave);
        ASSERT_NE(t, nullptr) << std::hex << c.chip << " bus " << c.bus;
        EXPECT_EQ(out_.Text(), "");
        t->bus.close(t);
    }
}

// ---- Putting the first EC back --------------------------------------------------------------

// A failed access at every step of the open: the open fails, every register it changed is back
// as it was, the record is closed and interrupts are no longer held.
TEST_P(RegisterTunnelTest, FailedOpenAtEveryStepPutsBackWhatItChanged) {
    for (uint16_t chip : {kChipSmb, kChipFsmb}) {
        Scatter();
        auto before = ec_.Mem();
        uint64_t first = ec_.Accesses();
        EcsmbTunnel* t = Build(chip, 3);
        ASSERT_NE(t, nullptr);
        uint64_t steps = ec_.Accesses() - first;
        t->bus.close(t);
        for (uint64_t step = 1; step <= steps; ++step) {
            ec_.Mem() = before;
            plat::ResetInterrupts();
            interrupts_.honoured = 0;
            ec_.FailAccess(step);
            std::string what = std::to_string(chip) + " step " + std::to_string(step);

            EXPECT_EQ(Build(chip, 3), nullptr) << what;

            ExpectPutBack(before, ec_.Mem(), chip, what, false);
            plat::RaiseInterrupt();
            EXPECT_EQ(interrupts_.honoured, 1) << what;
        }
    }
}

// Opened through the profile's row: the second EC's ID read through the tunnel, a failed open at
// the chip-ID read closes the tunnel (a device absent at the address), and a close after use puts
// the first EC back. An interrupt during the use waits for the close's put-back.
TEST_P(RegisterTunnelTest, OpenUseAndCloseLeaveTheFirstEcAsFound) {
    for (uint16_t chip : {kChipSmb, kChipFsmb}) {
        Scatter();
        ec_.Connection()->chipId = chip;
        auto before = ec_.Mem();

        EXPECT_EQ(OpenConnection(_CONN_ECSMB, Config(1, 0xD0)), nullptr);
        ExpectPutBack(before, ec_.Mem(), chip, "absent device");

        out_.Clear();
        ec_.Mem() = before;
        interrupts_.honoured = 0;
        plat::ResetInterrupts();
        EcConnection* ec2 = OpenConnection(_CONN_ECSMB, Config(1));
        ASSERT_NE(ec2, nullptr) << out_.Text();
        EXPECT_EQ(ec2->chipId, 0x4F91);
        EXPECT_EQ(ec2->chipRev, 0xA2);
        uint8_t data[40] = {};
        plat::RaiseInterrupt();
        EXPECT_EQ(ReadRegs(ec2, 0x0100, data, 40), 1);
        EXPECT_EQ(interrupts_.honoured, 0) << "held while the controller is the tool's";
        interrupts_.mem = &ec_.Mem();

        EXPECT_EQ(CloseConnection(ec2), 1);

        EXPECT_EQ(interrupts_.honoured, 1);
        ExpectPutBack(before, interrupts_.atHonour, chip, "at the interrupt");
        ExpectPutBack(before, ec_.Mem(), chip, "after close");
        EXPECT_EQ(EcsmbTunnelOf(ec2), nullptr);
        interrupts_.mem = nullptr;
    }
}

// ---- ChangeSlaveAdr -----------------------------------------------------------------------

// The move points the controller at the new address; the close still puts back the slave
// address register as found, even where the open had found it at the set-up's value.
TEST_P(RegisterTunnelTest, MovedDeviceIsFollowedAndTheAddressRegisterPutBack) {
    for (uint16_t chip : {kChipSmb, kChipFsmb}) {
        Scatter();
        uint16_t slaveReg = chip == kChipSmb ? 0xFF9A : 0x161A;
        ec_.Mem()[slaveReg] = 0xC0;
        device_.mem[0x1B14] = 0xC0;
        EcsmbTunnel* t = Build(chip, 0);
        ASSERT_NE(t, nullptr);
        EcConnection ec2{&t->bus, 0x4F91, 0xA2, {}};
        ec_.ClearLogs();

        EXPECT_EQ(ChangeSlaveAdr(&ec2, 0xC8), 1) << out_.Text();

        EXPECT_EQ(ec_.Transactions(),
                  "bus 0 C0 wr-word 00 [1B 14] n=2\nbus 0 C0 wr-byte 01 [C8] n=1\n"
                  "bus 0 C0 wr-word 00 [00 00] n=2\nbus 0 C8 wr-word 00 [1B 14] n=2\n"
                  "bus 0 C8 rd-byte 81 n=1\nbus 0 C8 wr-word 00 [00 00] n=2\n");
        EXPECT_EQ(ec_.Mem()[slaveReg], 0xC8);
        t->bus.close(t);
        bool putBack = chip == kChipFsmb || F().saveAll;
        EXPECT_EQ(ec_.Mem()[slaveReg], putBack ? 0xC0 : 0xC8) << std::hex << chip;
    }
}

}  // namespace
