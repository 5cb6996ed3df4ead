// A whole update by zelflash through the mask-ROM code of a 7B52 on the bench: "/idx ff2c /w IMG
// /v" of its 32 KiB embedded flash with a test image, in-process (open, identification, the code
// started, erase, program and verify through the two RAM buffers, the code stopped).
//
// Not a test: build the project, then run by hand, for example
//   /tmp/build-x/tests/flashtool/bench_zelflash_mask_rom
//
// Counters of one run:
//   predicted_s           the board's virtual clock over the run: the time on real hardware
//   floor_s               the flash's own erase and program times plus the least bus traffic
//                         (below), at the bench's port-cycle cost; predicted_over_floor, their
//                         ratio
//   flash_busy_s          the erase and program times alone; flash_read_s the code's read time
//                         of the verify, which the floor leaves out (the host's transfers overlap
//                         it, as they overlap the erases and programs)
//   regs_per_byte         EC register accesses per image byte (the index window's data-port
//                         accesses), and floor_regs_per_byte
//   port_ops_per_byte     port operations per image byte, and floor_port_ops_per_byte
//   data_regs, command_regs, status_reads, other_regs
//                         the register accesses by what they reach: the buffers' data areas, their
//                         command blocks (a status byte written is a command's), the status bytes
//                         read, and the rest (open, identification, the start and its waits, the
//                         stop); analytic_data_regs and analytic_command_regs are the exact counts
//                         the code gives
//   host_cpu_s            CPU time of this thread per run; host_ns_per_port_op per simulated port
//                         operation
//
// The floor. The job cuts the flash into chunks of JobBufferSize(32 KiB, 128) = 1 KiB; each is
// erased sector by sector (128 bytes, one command each), then programmed in pieces of 128 bytes
// (one command each, its bytes written into a buffer's data area first), then read back in
// pieces of 128 (one command each, the data area read after it). The least traffic that work
// needs is each image byte written into a data area once, each command block written once and
// each byte read back once. The code moves all three as blocks through the index window
// (ecaccess/index_window.cpp): the high address byte once, then the low address byte and the
// data port per byte, so a block of n bytes inside one 256-byte page costs 1 + 2n port
// operations; a data area is 128 bytes and a command block 8, neither crosses a page. The single
// accesses of the code, 3 port operations each (high, low, data), are what the floor leaves out:
// the status polls, the status clear before each command block, the start, the stop, the open.
// The flash's times come from the board's model (EbdFlashTiming): a sector erase is one page
// erase, a 128-byte piece at a 128-byte boundary one page program.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/harness/program_run.h"
#include "bench/models/ebd_flash_controller.h"
#include "bench/models/index_window.h"
#include "bench/models/mask_rom_code.h"
#include "flashtool/flash_job.h"
#include "flashtool/zelflash_main.h"
#include "tests/flashtool/bench_run.h"
#include "tests/flashtool/flash_bench.h"

namespace {

namespace fs = std::filesystem;

constexpr double kCycleUs = static_cast<double>(bench::PortBus::kDefaultCycleUs);
constexpr uint64_t kPiece = 128;     // bytes a buffer's data area carries per command
constexpr uint64_t kBlockBytes = 8;  // a command block
constexpr uint64_t kCommandRegs = 1 + kBlockBytes;  // the status clear, then the block
constexpr uint16_t kDataBase = bench::MaskRomCode::kBufferBase;
constexpr uint16_t kBufferStride = bench::RamBuffers::kStride;

// A block of n bytes inside one 256-byte page through the index window.
constexpr uint64_t BlockPorts(uint64_t n) {
    return 1 + 2 * n;
}

struct Floor {
    uint64_t commands = 0;
    uint64_t regs = 0;
    uint64_t ports = 0;
    uint64_t busyUs = 0;  // erase and program
    uint64_t readUs = 0;  // the code's reads of the verify
    double us = 0;
};

Floor FloorOf(uint32_t size, uint32_t sector, const bench::EbdFlashTiming& t) {
    const uint64_t sectors = size / sector;
    const uint64_t pieces = size / kPiece;
    Floor f;
    f.commands = sectors + 2 * pieces;  // the erases, the programs, the reads
    f.regs = 2 * uint64_t{size} + f.commands * kBlockBytes;
    f.ports = 2 * pieces * BlockPorts(kPiece) + f.commands * BlockPorts(kBlockBytes);
    f.busyUs = sectors * t.pageEraseUs + pieces * t.pageProgramUs;
    f.readUs = uint64_t{size} * t.readUs;
    f.us = static_cast<double>(f.busyUs) + static_cast<double>(f.ports) * kCycleUs;
    return f;
}

// ---- What the registers reached ---------------------------------------------------------------

// The run's register accesses by what they reach, followed on the port bus through the window.
struct RegisterKinds {
    uint64_t data = 0;
    uint64_t command = 0;
    uint64_t statusReads = 0;
    uint64_t other = 0;
};

class KindCounter {
  public:
    explicit KindCounter(uint16_t base) : base_(base) {}

    void See(const bench::PortEvent& e) {
        const int offset = e.port - base_;
        if (e.write && offset == 1) high_ = static_cast<uint8_t>(e.value);
        if (e.write && offset == 2) low_ = static_cast<uint8_t>(e.value);
        if (offset != 3) return;
        const auto addr = static_cast<uint16_t>(high_ << 8 | low_);
        const bool buffers = addr >= kDataBase && addr < kDataBase + 2 * kBufferStride;
        const uint16_t inBuffer = static_cast<uint16_t>((addr - kDataBase) % kBufferStride);
        const bool status = inBuffer == bench::RamBuffers::kStatusOffset;
        if (!buffers) {
            ++kinds_.other;
        } else if (inBuffer < kPiece) {
            ++kinds_.data;
        } else if (status && !e.write) {
            ++kinds_.statusReads;
        } else if (inBuffer >= bench::RamBuffers::kBlockOffset &&
                   inBuffer <= bench::RamBuffers::kCommandOffset) {
            ++kinds_.command;
        } else {
            ++kinds_.other;
        }
    }
    const RegisterKinds& Kinds() const { return kinds_; }

  private:
    uint16_t base_;
    uint8_t high_ = 0;
    uint8_t low_ = 0;
    RegisterKinds kinds_;
};

// ---- One run ----------------------------------------------------------------------------------

struct Measured : test::RunCost {
    bool ok = false;
    RegisterKinds kinds;
};

// "zelflash /idx ff2c /w IMG /v" on a fresh board; with `classify`, the register accesses are
// followed by kind (which costs host time, so the timed runs go without).
Measured RunUpdate(const test::FlashTarget& t, const std::string& img,
                   const std::vector<uint8_t>& image, bool classify) {
    bench::Board board;
    t.make(board);
    KindCounter counter(board.Find<bench::IndexWindow>()->Base());
    if (classify) board.Bus().SetTrace([&counter](const bench::PortEvent& e) { counter.See(e); });
    Measured m;
    static_cast<test::RunCost&>(m) = test::MeasureRun(board, t, {"/w", img, "/v"});
    m.kinds = counter.Kinds();
    board.RunOn();
    m.ok = m.status == 0 && t.contents(board) == image && board.Problems().empty();
    return m;
}

bench::EbdFlashTiming TimingOf(const test::FlashTarget& t) {
    bench::Board board;
    t.make(board);
    return board.Ec().FindRegisters<bench::EbdFlashController>()->Timing();
}

void Report(benchmark::State& state, const test::FlashTarget& t, const Floor& f, const Measured& m,
            double cpuNs) {
    const double bytes = t.size;
    const double runs = static_cast<double>(state.iterations());
    const double commands = static_cast<double>(f.commands);
    auto& c = state.counters;
    c["predicted_s"] = static_cast<double>(m.us) / 1e6;
    c["floor_s"] = f.us / 1e6;
    c["predicted_over_floor"] = static_cast<double>(m.us) / f.us;
    c["flash_busy_s"] = static_cast<double>(f.busyUs) / 1e6;
    c["flash_read_s"] = static_cast<double>(f.readUs) / 1e6;
    c["regs_per_byte"] = static_cast<double>(m.regs) / bytes;
    c["floor_regs_per_byte"] = static_cast<double>(f.regs) / bytes;
    c["port_ops_per_byte"] = static_cast<double>(m.ports) / bytes;
    c["floor_port_ops_per_byte"] = static_cast<double>(f.ports) / bytes;
    c["data_regs"] = static_cast<double>(m.kinds.data);
    c["analytic_data_regs"] = 2 * bytes;
    c["command_regs"] = static_cast<double>(m.kinds.command);
    c["analytic_command_regs"] = commands * static_cast<double>(kCommandRegs);
    c["status_reads"] = static_cast<double>(m.kinds.statusReads);
    c["other_regs"] = static_cast<double>(m.kinds.other);
    c["host_cpu_s"] = cpuNs / runs / 1e9;
    c["host_ns_per_port_op"] = cpuNs / runs / static_cast<double>(m.ports);
}

void BM_MaskRomUpdateVerify(benchmark::State& state) {
    const test::FlashTarget t = test::RamBufferTargets()[0];
    const std::vector<uint8_t> image = test::Image(t.size, 0x5A);
    const fs::path folder = test::TempFolder("bench_zelflash_mask_");
    const fs::path img = folder / "img.bin";
    if (folder.empty() || !test::WriteImage(img, image)) {
        state.SkipWithError("the image could not be written");
        return;
    }
    Measured m;
    double cpuNs = 0;
    for (auto _ : state) {
        m = RunUpdate(t, img.string(), image, false);
        cpuNs += m.cpuNs;
        if (!m.ok) state.SkipWithError("the update failed, or the flash does not hold the image");
    }
    const Measured classified = RunUpdate(t, img.string(), image, true);
    fs::remove_all(folder);
    if (!m.ok || !classified.ok) return;
    m.kinds = classified.kinds;
    const Floor f = FloorOf(t.size, t.sector, TimingOf(t));
    Report(state, t, f, m, cpuNs);
}
BENCHMARK(BM_MaskRomUpdateVerify)->Unit(benchmark::kMillisecond);

}  // namespace
