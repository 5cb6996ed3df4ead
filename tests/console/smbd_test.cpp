// kavrin over the EC's SMBus device through an FTDI adapter's I2C (/smbd), on bench boards: a
// save equals the same EC's save over its index window; detection of the device's address; the
// adapter its connections share; the traffic of a block read or write; and the script and save
// flows under USB faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/harness/board.h"
#include "bench/harness/fault_sweep.h"
#include "bench/harness/left_files.h"
#include "bench/harness/output_capture.h"
#include "bench/harness/program_run.h"
#include "bench/harness/smbd_adapter_board.h"
#include "console/kavrin_access.h"
#include "console/kavrin_main.h"
#include "debugif/ftdi_device.h"
#include "debugif/smbd_adapter.h"
#include "debugif/smbd_ft_i2c.h"
#include "tests/console/pattern_board.h"
#include "tests/console/kavrin_runs.h"
#include "tests/console/saved_pages.h"
#include "tests/console/usb_faults.h"
#include "tests/console/waited_script.h"
#include "tests/support/temp_path.h"

namespace {

using console_test::UsbFaults;

using console_test::Args;
using console_test::Kavrin;
using console_test::Save;
using console_test::ReadWholeFile;

std::string TempPath(const std::string& name) {
    return test::TempPath("smbd", name);
}

// A patterned EC behind its index window whose SMBus device answers an FTDI adapter at `adr`
// (SMBDADR as the board starts).
std::unique_ptr<bench::Board> SmbdBoard(uint16_t chipId, uint8_t adr = 0xC0) {
    auto board = console_test::PatternBoard(chipId);
    bench::EcChip& ec = board->Ec();
    ec.Poke(bench::SmbdDevice::AddressRegisterOf(chipId), adr);
    if (bench::SmbdDevice* device = bench::SmbdDeviceOf(ec)) device->FollowAddressRegister();
    EXPECT_NE(bench::AddSmbdLink(*board, ec).pins, nullptr);
    return board;
}

uint16_t Divisor(bench::Board& board) {
    return bench::SmbdLinkOf(board).chip->Channel(0).Mpsse()->Divisor();
}

// FT2232H: 30 MHz / (1 + divisor).
constexpr uint16_t kDivisor100KHz = 299;
constexpr uint16_t kDivisor200KHz = 149;

const char kAddressRefused[] = "No I2C ACK!\nSetAdr() failed !\n";

std::string Repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

// The file of /smbd is the file of /idx: the device on its own wire (5D10), on the EC's own bus
// 2 (4F85), and with its SMBDADR where a 7B5x keeps it.
TEST(SmbdOverFtdi, SaveEqualsTheIndexIoSave) {
    for (uint16_t chipId : {uint16_t{0x5D10}, uint16_t{0x4F85}, uint16_t{0x7B52}}) {
        SCOPED_TRACE(chipId);
        auto board = SmbdBoard(chipId);
        const std::string idxPath = TempPath("idx.txt");
        const std::string smbdPath = TempPath("smbd.txt");
        ASSERT_EQ(Save(*board, {"/idx", "ff2c"}, idxPath).status, 0);
        bench::RunResult run = Save(*board, {"/smbd", "c0"}, smbdPath);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, "Save to " + smbdPath + "\n");
        EXPECT_EQ(ReadWholeFile(smbdPath), ReadWholeFile(idxPath));
        EXPECT_EQ(Divisor(*board), kDivisor100KHz);
        EXPECT_FALSE(bench::SmbdLinkOf(*board).chip->Channel(0).IsOpen());
        EXPECT_TRUE(board->Problems().empty()) << board->Problems().front();
    }
}

// `/smbd ff` tries 0x80, 0xA0, 0xC0, 0xE0 at 20 kHz and runs at 200 kHz afterwards; a device at
// none of them fails the open.
TEST(SmbdOverFtdi, DetectionTriesEachAddressInTurn) {
    struct Case {
        uint8_t adr;
        int refused;
        bool found;
    };
    const Case cases[] = {{0x80, 0, true}, {0xC0, 2, true}, {0xE0, 3, true}, {0x90, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adr);
        auto board = SmbdBoard(0x5D10, c.adr);
        const std::string path = TempPath("detected.txt");
        bench::RunResult run = Save(*board, {"/smbd", "ff"}, path);
        std::string expected = Repeated(kAddressRefused, c.refused);
        expected += c.found ? "Save to " + path + "\n" : "Failed to auto detect I2C adr.\n";
        EXPECT_EQ(run.output, expected);
        EXPECT_EQ(run.status, c.found ? 0 : 1);
        EXPECT_EQ(Divisor(*board), kDivisor200KHz);
        EXPECT_FALSE(bench::SmbdLinkOf(*board).chip->Channel(0).IsOpen());
    }
}

// The board installed as the machine with kavrin's profile, for the transport's own calls.
class InstalledSmbdBoard {
  public:
    explicit InstalledSmbdBoard(uint8_t adr = 0xC0) : board_(SmbdBoard(0x5D10, adr)) {
        ResetEcAccessState(kKavrinAccess);
        board_->Install();
        ftdi::InstallFtdiDevices(&board_->FtdiDevices().Ops());
    }
    ~InstalledSmbdBoard() {
        ftdi::InstallFtdiDevices(nullptr);
        board_->Uninstall();
        ResetEcAccessState(kKavrinAccess);
    }
    bench::Board& Board() { return *board_; }
    bench::SmbdLink Link() { return bench::SmbdLinkOf(*board_); }
    bool AdapterOpen() { return Link().chip->Channel(0).IsOpen(); }
    const std::string& Output() const { return output_.Text(); }
    void ClearOutput() { output_.Clear(); }

  private:
    std::unique_ptr<bench::Board> board_;
    bench::OutputCapture output_;
};

// The first connection opens the adapter and the last one closes it; a second connection that
// fails to open takes back only its own use.
TEST(SmbdOverFtdi, ConnectionsShareOneAdapter) {
    InstalledSmbdBoard rig(0x90);  // where detection does not look
    EcBus* first = OpenSmbdFtI2c(0x90, nullptr);
    ASSERT_NE(first, nullptr);
    EcBus* second = OpenSmbdFtI2c(0x90, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(SmbdUsers(), 2);
    EXPECT_EQ(OpenSmbdFtI2c(0xFF, nullptr), nullptr);
    EXPECT_EQ(rig.Output(), Repeated(kAddressRefused, 4) + "Failed to auto detect I2C adr.\n");
    EXPECT_EQ(SmbdUsers(), 2);
    EXPECT_TRUE(rig.AdapterOpen());
    first->close(first->ctx);
    EXPECT_TRUE(rig.AdapterOpen());
    uint8_t byte = 0;
    EXPECT_EQ(second->ReadRegs(second->ctx, 0x1410, &byte, 1), 1);
    EXPECT_EQ(byte, console_test::PatternByte(0x1410));
    second->close(second->ctx);
    EXPECT_FALSE(rig.AdapterOpen());
    EXPECT_EQ(SmbdUsers(), 0);
}

// Each ReadRegs and WriteRegs is the pointer set and its runs of at most 32 bytes in one USB
// write; a read of 0 bytes is the pointer set alone.
TEST(SmbdOverFtdi, ABlockIsOneUsbWriteOfItsRuns) {
    InstalledSmbdBoard rig;
    EcBus* bus = OpenSmbdFtI2c(0xC0, nullptr);
    ASSERT_NE(bus, nullptr);
    bench::SmbdLink link = rig.Link();
    for (int32_t len : {0, 1, 2, 3, 32, 33, 200}) {
        SCOPED_TRACE(len);
        const int32_t runs = (len + 31) / 32;
        std::vector<uint8_t> data(static_cast<size_t>(len) + 1, 0xEE);
        for (bool write : {false, true}) {
            link.chip->ResetCounters();
            const bench::SmbdCounters before = link.device->Counters();
            const uint32_t addr = 0x2000;
            const int ok = write ? bus->WriteRegs(bus->ctx, addr, data.data(), len)
                                 : bus->ReadRegs(bus->ctx, addr, data.data(), len);
            EXPECT_EQ(ok, 1);
            const bench::SmbdCounters& after = link.device->Counters();
            EXPECT_EQ(link.chip->Counters().writes, 1u);
            EXPECT_EQ(after.setAdrs - before.setAdrs, 1u);
            // A write is one transaction a run; a read two (the command, then the data).
            EXPECT_EQ(after.transactions - before.transactions, 1u + runs * (write ? 1 : 2));
            EXPECT_EQ(link.device->Pointer(), addr + len);
            if (write) continue;
            for (int32_t i = 0; i < len; ++i)
                ASSERT_EQ(data[i], rig.Board().Ec().Peek(static_cast<uint16_t>(addr + i))) << i;
            EXPECT_EQ(data[len], 0xEE);
            for (int32_t i = 0; i < len; ++i)
                data[i] = static_cast<uint8_t>(0x40 + len + i);
        }
        for (int32_t i = 0; i < len; ++i)
            ASSERT_EQ(rig.Board().Ec().Peek(static_cast<uint16_t>(0x2000 + i)),
                      static_cast<uint8_t>(0x40 + len + i));
    }
    bus->close(bus->ctx);
}

// A device that does not answer at the connection's address fails each block with the adapter's
// line and the transport's, a read leaving the caller's buffer as it was.
TEST(SmbdOverFtdi, ABlockNobodyAnswersFails) {
    InstalledSmbdBoard rig(0xC0);
    EcBus* bus = OpenSmbdFtI2c(0xC2, nullptr);  // a given address is not tried at the open
    ASSERT_NE(bus, nullptr);
    for (int32_t len : {0, 4}) {
        for (bool write : {false, true}) {
            SCOPED_TRACE(std::to_string(len) + (write ? " written" : " read"));
            std::vector<uint8_t> buf(4, 0xEE);
            const int ok = write ? bus->WriteRegs(bus->ctx, 0x1410, buf.data(), len)
                                 : bus->ReadRegs(bus->ctx, 0x1410, buf.data(), len);
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(rig.Output(), std::string("No I2C ACK!\nFailed to ") +
                                        (write ? "Write" : "Read") + "Regs(0x1410) for " +
                                        std::to_string(len) + " byte(s) length\n");
            EXPECT_EQ(buf, std::vector<uint8_t>(4, 0xEE));
            rig.ClearOutput();
        }
    }
    bus->close(bus->ctx);
}

// Where the count tests read: its byte (0x21) is none of the counts asked for, which a read that
// takes it for its count would find.
constexpr uint32_t kCountedAt = 0x2100;

// The place, among the bytes of the USB write a ReadRegs of `len` bytes makes, of the byte that
// carries its first read command (0 when there is none).
size_t ReadCommandPlace(InstalledSmbdBoard& rig, EcBus* bus, int32_t len) {
    std::vector<uint8_t> written;
    bench::FtdiChip& chip = *rig.Link().chip;
    chip.SetTrace([&written](const bench::UsbEvent& e) {
        if (e.write) written = e.bytes;
    });
    std::vector<uint8_t> buf(static_cast<size_t>(len));
    bus->ReadRegs(bus->ctx, kCountedAt, buf.data(), len);
    chip.SetTrace(nullptr);
    const uint8_t command = static_cast<uint8_t>(0x80 | (len & 0x1F));
    const uint8_t writeByte[] = {0x11, 0x00, 0x00, command};  // clock one byte out, MSB first
    auto at =
        std::search(written.begin(), written.end(), std::begin(writeByte), std::end(writeByte));
    return at == written.end() ? 0 : static_cast<size_t>(at - written.begin()) + 4;
}

// A block read whose command the device took for another one answers a count that is not the
// length asked for: the read fails, and the caller's buffer is left as it was.
TEST(SmbdOverFtdi, ABlockReadOfAnotherCountFails) {
    struct Case {
        int32_t len;
        uint8_t mask;  // what the command becomes on its way: 0x82, 0x81, 0x87
    };
    for (const Case& c : {Case{3, 0x01}, Case{32, 0x01}, Case{5, 0x02}}) {
        SCOPED_TRACE(c.len);
        InstalledSmbdBoard rig;
        EcBus* bus = OpenSmbdFtI2c(0xC0, nullptr);
        ASSERT_NE(bus, nullptr);
        const size_t place = ReadCommandPlace(rig, bus, c.len);
        ASSERT_NE(place, 0u);
        rig.Board().Faults().Add(
            {bench::OpClass::UsbOut, place, bench::FaultAction::Corrupt, c.mask});
        std::vector<uint8_t> buf(static_cast<size_t>(c.len), 0xEE);
        EXPECT_EQ(bus->ReadRegs(bus->ctx, kCountedAt, buf.data(), c.len), 0);
        EXPECT_EQ(rig.Output(),
                  "Failed to ReadRegs(0x2100) for " + std::to_string(c.len) + " byte(s) length\n");
        EXPECT_EQ(buf, std::vector<uint8_t>(static_cast<size_t>(c.len), 0xEE));
        bus->close(bus->ctx);
    }
}

// ---- Sweeps -------------------------------------------------------------------------------------

#ifdef SMBD_LONG
constexpr uint64_t kScriptSteps = 300;
constexpr uint64_t kSaveSteps = 40;
#else
constexpr uint64_t kScriptSteps = 16;
constexpr uint64_t kSaveSteps = 4;
#endif

bench::SweepFlow ScriptFlow(Args connection, const std::string& script) {
    bench::SweepFlow flow;
    flow.makeBoard = [] { return SmbdBoard(0x4F85); };
    flow.run = [connection, script](bench::Board& board) {
        Args args = connection;
        args.insert(args.end(), {"/sh", script});
        return Kavrin(board, args);
    };
    auto ranWhole = [](bench::Board& board, const bench::RunResult& r) {
        return console_test::RanWhole(board.Ec(), r);
    };
    flow.invariants = {bench::NoHang(), bench::SuccessOnlyIf("the script ran whole", ranWhole),
                       bench::FailureSaysWhyInALineOfItsOwn("done")};
    return flow;
}

TEST(SmbdSweep, UsbFaultsOverAScript) {
    const std::string script = TempPath("script.txt");
    console_test::WriteWaitedScript(script);
    for (Args connection : {Args{"/smbd", "c0"}, Args{"/smbd", "ff"}}) {
        SCOPED_TRACE(connection.back());
        bench::SweepReport report =
            bench::RunFaultSweep(ScriptFlow(connection, script), UsbFaults(kScriptSteps));
        EXPECT_EQ(report.cleanResult.status, 0) << report.cleanResult.output;
        EXPECT_TRUE(report.failures.empty()) << report.Summary();
        EXPECT_GT(report.runs, 0u);
    }
}

// Whether the EC holds `bytes` from some address on (wrapping at 0xFFFF, as the pointer does).
bool HeldFromSomeAddress(const bench::EcChip& ec, const std::vector<uint8_t>& bytes) {
    for (uint32_t from = 0; from <= 0xFFFF; ++from) {
        size_t i = 0;
        while (i < bytes.size() && ec.Peek(static_cast<uint16_t>(from + i)) == bytes[i])
            ++i;
        if (i == bytes.size()) return true;
    }
    return false;
}

// A run of a block read that the device stopped sending early, taking a garbled bit for the
// host's NACK: the bytes up to there right, one bit-slipped byte, then the released line (FF) to
// the end of that run of 32; the runs after it go on from where the device's pointer stopped, the
// EC's bytes from up to 32 addresses back. `first` is the block's address.
bool CutShortInOneRun(const bench::EcChip& ec, uint32_t first, const std::vector<uint8_t>& bytes,
                      const std::vector<uint8_t>& clean) {
    size_t cut = 0;
    while (cut < bytes.size() && bytes[cut] == clean[cut])
        ++cut;
    const size_t runEnd = std::min(bytes.size(), (cut / 32 + 1) * 32);
    for (size_t at = cut + 1; at < runEnd; ++at) {
        if (bytes[at] != 0xFF) return false;
    }
    for (size_t back = 0; back <= 32; ++back) {
        size_t at = runEnd;
        while (at < bytes.size() && bytes[at] == ec.Peek(static_cast<uint16_t>(first + at - back)))
            ++at;
        if (at == bytes.size()) return true;
    }
    return false;
}

// What a save cannot see, the SMBus device's reads having no check of their own: a data byte
// garbled on its way in, a pointer garbled on its way out (the block then holds the EC's bytes
// from another address), or a run cut short at the device (CutShortInOneRun). Whether the file's
// blocks are the clean file's but for one block that differs in one of these ways; `what` says
// which.
bool OneBlockGarbledUnseen(const bench::EcChip& ec, const std::string& text,
                           const std::string& cleanText, std::string& what) {
    auto blocks = console_test::ParseSavedPages(text, &what);
    auto clean = console_test::ParseSavedPages(cleanText, &what);
    if (!blocks || !clean || blocks->size() != clean->size()) return false;
    size_t differing = 0;
    for (size_t i = 0; i < clean->size(); ++i) {
        if ((*blocks)[i].name != (*clean)[i].name) return false;
        auto bytes = (*blocks)[i].Bytes();
        auto cleanBytes = (*clean)[i].Bytes();
        if (!bytes || !cleanBytes || bytes->size() != cleanBytes->size()) return false;
        size_t wrong = 0;
        for (size_t at = 0; at < bytes->size(); ++at)
            wrong += (*bytes)[at] != (*cleanBytes)[at];
        if (wrong == 0) continue;
        if (++differing > 1) return false;
        const std::string& name = (*clean)[i].name;
        if (wrong == 1) {
            what = "one byte of block " + name + " garbled on its way";
        } else if (HeldFromSomeAddress(ec, *bytes)) {
            what = "block " + name + " read from another address";
        } else if (CutShortInOneRun(ec, (*clean)[i].rows.front().addr, *bytes, *cleanBytes)) {
            what = "a run of block " + name + " cut short at the device";
        } else {
            return false;
        }
    }
    return differing == 1;
}

// A save under USB faults: status 0 only with the chip's pages in the file, but for what no
// transport without a check of its data can see (OneBlockGarbledUnseen).
bench::SweepFlow SaveFlow(const std::string& path, std::shared_ptr<std::string> clean) {
    bench::SweepFlow flow;
    flow.makeBoard = [] { return SmbdBoard(0x4F85); };
    flow.run = [path](bench::Board& board) { return Save(board, {"/smbd", "c0"}, path); };
    auto holdsTheChip = [path, clean](bench::Board&, const bench::RunResult&) {
        const std::string text = ReadWholeFile(path);
        if (clean->empty()) *clean = text;
        return !text.empty() && text == *clean;
    };
    bench::Invariant nothingHalfWritten{
        "no new file left",
        [path](bench::Board&, const bench::RunResult&, const auto&, std::string&) {
            return bench::NewFilesLeftBeside(path).empty();
        }};
    flow.invariants = {bench::NoHang(),
                       bench::SuccessOnlyIf("the file holds the chip", holdsTheChip),
                       bench::FailureSaysWhyInALineOfItsOwn("Save to"), nothingHalfWritten};
    flow.excuses = {{"one block garbled where no check can see it",
                     {"status 0 only if the file holds the chip"},
                     [path, clean](bench::Board& board, const bench::RunResult&,
                                   const bench::Fault& fault, std::string& what) {
                         if (fault.action != bench::FaultAction::Corrupt) return false;
                         return OneBlockGarbledUnseen(board.Ec(), ReadWholeFile(path), *clean,
                                                      what);
                     }}};
    return flow;
}

TEST(SmbdSweep, UsbFaultsOverASave) {
    const std::string path = TempPath("swept.txt");
    auto clean = std::make_shared<std::string>();
    bench::SweepReport report = bench::RunFaultSweep(SaveFlow(path, clean), UsbFaults(kSaveSteps));
    if (!report.excused.empty()) std::printf("%s", report.Summary(0).c_str());
    EXPECT_EQ(report.cleanResult.status, 0) << report.cleanResult.output;
    EXPECT_TRUE(report.failures.empty()) << report.Summary();
    EXPECT_GT(report.runs, 0u);
    std::filesystem::remove(path);
}

}  // namespace
