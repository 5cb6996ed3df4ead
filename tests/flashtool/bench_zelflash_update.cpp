// Whole updates by zelflash on the bench, "/w IMG /v" of a whole flash with a test image:
//   BM_SpiUpdateVerify       a 1 MiB W25X80 behind the SPI host of an EC 0x5D10, in-process;
//   BM_EmbeddedUpdateVerify  the 128 KiB embedded flash of a 4F85, in-process;
//   BM_ZelflashProcess       the Linux program itself in bench mode (ECBENCH=5d10, the W25X80),
//                            forked and timed by the CPU time the kernel charges it (user + sys);
//                            argument 1 gives it a fresh ECBENCH_STATE folder, so the run also
//                            loads and saves the flash's state file.
//
// Not a test: build the project, then run by hand, for example
//   /tmp/build-x/tests/flashtool/bench_zelflash_update
//   /tmp/build-x/tests/flashtool/bench_zelflash_update --benchmark_filter=Process
// BM_ZelflashProcess runs ../../flashtool/zelflash beside this binary (the build folder's
// program; build it first), or the program ZELFLASH_PROGRAM names.
//
// Counters of the in-process runs (one run is the whole program: open, identification, update,
// verify):
//   predicted_s          the board's virtual clock over the run: the time on real hardware
//   floor_s              the flash's own busy time for the erases and programs the update needs
//                        plus the least bus traffic the update and verify need (below), at the
//                        bench's port-cycle cost
//   predicted_over_floor their ratio
//   regs_per_byte        EC register accesses per image byte (the index window's data-port
//                        accesses), and analytic_regs_per_byte, the count derived from the code
//                        below with the polls of a busy flash estimated as its busy time over
//                        the time of one poll
//   port_ops_per_byte    the same in port operations, and analytic_port_ops_per_byte
//   busy_polls           status reads that found the flash still busy, and analytic_busy_polls
//   regs_beside_polls    register accesses less those of busy polls, against the exact count
//                        analytic_regs_beside_polls; what is left is the open and identification
//   host_cpu_s           CPU time of this thread over the run; host_ns_per_port_op per simulated
//                        port operation
//
// Register accesses and port operations. zelflash drives the index window itself: a single
// register access writes the address's high byte, its low byte, then reads or writes the data
// port, 3 port operations; a block read of n bytes writes the high byte once, then per byte the
// low byte and the data, and the high byte again at every 256-byte boundary it crosses. Each port
// operation costs the bus's cycle time (1 us).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/harness/program_run.h"
#include "bench/models/ebd_flash_controller.h"
#include "bench/models/spi_host.h"
#include "flashtool/flash_job.h"
#include "flashtool/zelflash_main.h"
#include "tests/flashtool/bench_run.h"
#include "tests/flashtool/flash_bench.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr double kCycleUs = static_cast<double>(bench::PortBus::kDefaultCycleUs);
constexpr uint64_t kOpsPerAccess = 3;  // high address byte, low address byte, data

// What the run does, counted from the code for an update and verify of the whole flash.
struct Analytic {
    uint64_t regs = 0;        // register accesses; of every wait only the poll that sees ready
    uint64_t ports = 0;       // the port operations they take
    uint64_t readyPolls = 0;  // status reads among them (SPI: every RDSR)
    uint64_t busyUs = 0;      // time the flash is busy with what the run sent it
    double pollUs = 0;        // the time of one status poll while busy
    uint64_t pollRegs = 0;    // register accesses of one such poll
    double floorUs = 0;       // the flash's erase and program times and the least bus traffic
};

// ---- SPI: W25X80, page program, fast read (one dummy byte), no EWSR ----------------------------
//
// A transaction (spi_transact.cpp SpiTransact) reads the control register to keep its bits,
// writes it with chip select, then per byte clocked writes data-out and polls the control
// register once (the SPI host's transfer takes 1 us, the poll's data access comes 3 us after the
// write, so the first poll sees it done), per byte read back also reads data-in, and at last
// writes the control register to release chip select.
constexpr uint64_t SpiTransaction(uint64_t clocked, uint64_t readBack) {
    return 3 + 2 * clocked + readBack;
}
constexpr uint64_t kSpiPage = 256;
constexpr uint64_t kSpiReadPiece = 256;  // spi_engine.cpp: one fast read per 256 bytes
constexpr uint64_t kWren = SpiTransaction(1, 0);
constexpr uint64_t kRdsr = SpiTransaction(2, 1);
// spi_status.cpp WriteEnable: WREN, then RDSR to check WEL.
constexpr uint64_t kWriteEnable = kWren + kRdsr;
// UnprotectSpiFlash: write enable, RDSR, WRSR (opcode and value) and its wait, write enable.
constexpr uint64_t kUnprotect = kWriteEnable + kRdsr + SpiTransaction(2, 0) + kRdsr + kWriteEnable;
constexpr uint64_t kUnprotectRdsrs = 4;
// spi_engine.cpp EraseSector: unprotect, sector erase with three address bytes, wait.
constexpr uint64_t kSectorErase = kUnprotect + SpiTransaction(1 + 3, 0) + kRdsr;
constexpr uint64_t kSectorEraseRdsrs = kUnprotectRdsrs + 1;
// spi_program.cpp PageProgram: write enable, program with three address bytes and a page, wait.
constexpr uint64_t kPageProgram = kWriteEnable + SpiTransaction(1 + 3 + kSpiPage, 0) + kRdsr;
constexpr uint64_t kPageProgramRdsrs = 2;
// Verify: fast read of a piece, opcode, three address bytes, a dummy byte, then the data.
constexpr uint64_t kReadPiece = SpiTransaction(1 + 3 + 1 + kSpiReadPiece, kSpiReadPiece);

// The floor's traffic: one data-out write for every byte the flash must be sent (the WREN before
// each program and erase, their opcode, address and data, the read command of each piece) and,
// for each byte read back, one data-out write to clock it and one data-in read. No chip-select
// writes, transfer polls, status reads or status writes.
constexpr uint64_t kSpiFloorPageRegs = 1 + 1 + 3 + kSpiPage;
constexpr uint64_t kSpiFloorSectorRegs = 1 + 1 + 3;
constexpr uint64_t kSpiFloorPieceRegs = 1 + 3 + 1 + 2 * kSpiReadPiece;

Analytic SpiAnalytic(uint32_t size, uint32_t sector, const bench::SpiFlashTiming& t) {
    // flash_job.cpp: chunks of JobBufferSize bytes; each erases its sectors (one EraseSector,
    // with its own unprotect, per sector), then one WriteSpiFlash unprotects and programs it.
    const uint64_t chunks = size / JobBufferSize(size, sector);
    const uint64_t sectors = size / sector;
    const uint64_t pages = size / kSpiPage;
    const uint64_t pieces = size / kSpiReadPiece;
    Analytic a;
    a.regs =
        sectors * kSectorErase + chunks * kUnprotect + pages * kPageProgram + pieces * kReadPiece;
    a.ports = a.regs * kOpsPerAccess;
    a.readyPolls =
        sectors * kSectorEraseRdsrs + chunks * kUnprotectRdsrs + pages * kPageProgramRdsrs;
    const uint64_t statusWrites = sectors + chunks;
    a.busyUs = sectors * t.sectorEraseUs + pages * t.pageProgramUs + statusWrites * t.statusWriteUs;
    a.pollRegs = kRdsr;
    a.pollUs = static_cast<double>(kRdsr * kOpsPerAccess) * kCycleUs;
    const uint64_t floorRegs =
        pages * kSpiFloorPageRegs + sectors * kSpiFloorSectorRegs + pieces * kSpiFloorPieceRegs;
    a.floorUs = static_cast<double>(sectors * t.sectorEraseUs + pages * t.pageProgramUs) +
                static_cast<double>(floorRegs * kOpsPerAccess) * kCycleUs;
    return a;
}

// ---- Embedded flash: 4F85 (streamed page loads, the 16 KiB read window at 0x8000) -------------
//
// Pages of 128 bytes are the erase sectors; chunks of JobBufferSize bytes (4 KiB) are erased
// page by page, then programmed page by page, then read back through the window.
constexpr uint64_t kEbdPage = bench::EbdFlashController::kPageStride;
constexpr uint64_t kEbdBank = 16 * 1024;
constexpr uint32_t kEbdWindowBase = 0x8000;
// ebd_engine.cpp SectorErase: the erase timing saved and set (read, write) and put back (write).
constexpr uint64_t kEraseFrame = 2 + 1;
// ef_command.cpp EfCommand per page: command mode into the control register, the three address
// bytes, the erase command, and the poll that finds it done.
constexpr uint64_t kPageErase = 1 + 3 + 1 + 1;
// ebd_page_write.cpp: command mode and the high and middle address bytes, the program timing
// saved and set, and put back.
constexpr uint64_t kProgramFrame = 3 + 2 + 1;
// ProgramPiece with StreamPage: open the load, low address byte, stream command, the bytes, end
// of stream, program command, and the poll that finds it done.
constexpr uint64_t kPageWrite = 1 + 1 + 1 + kEbdPage + 1 + 1 + 1;
// ebd_engine.cpp Read with ebd_window_read.cpp ReadXbus: the control register read and put back,
// the window on, the bank, the block, the window off.
constexpr uint64_t kReadFrame = 1 + 1 + 1 + 1 + 1;

// The floor's traffic: per page erase its command and the low and middle address bytes; per page
// program the commands of the load (open, stream with its low address byte, end, program) and one
// write of each byte; the verify reads each byte once through the window (2 port operations).
constexpr uint64_t kEbdFloorEraseRegs = 1 + 2;
constexpr uint64_t kEbdFloorPageRegs = 5 + kEbdPage;
constexpr uint64_t kEbdFloorReadPortsPerByte = 2;

// EfCarryAddress between the pages of a chunk: the middle address byte where the next page
// starts at a 256-byte boundary, the high byte too at a 64 KiB boundary.
uint64_t CarryWrites(uint64_t start, uint64_t len) {
    uint64_t writes = 0;
    for (uint64_t a = start + kEbdPage; a < start + len; a += kEbdPage) {
        if (a % 0x100 == 0) ++writes;
        if (a % 0x10000 == 0) ++writes;
    }
    return writes;
}

// The window block read of a chunk (inside one bank): the high byte, 2 per byte, and the high
// byte again at each 256-byte boundary crossed.
uint64_t WindowReadPorts(uint64_t start, uint64_t len) {
    const uint64_t first = kEbdWindowBase + start % kEbdBank;
    const uint64_t crossings = ((first + len - 1) >> 8) - (first >> 8);
    return 1 + 2 * len + crossings;
}

Analytic EmbeddedAnalytic(uint32_t size, const bench::EbdFlashTiming& t) {
    const uint64_t chunk = JobBufferSize(size, kEbdPage);
    const uint64_t pagesPerChunk = chunk / kEbdPage;
    Analytic a;
    for (uint64_t start = 0; start < size; start += chunk) {
        const uint64_t singles = kEraseFrame + pagesPerChunk * kPageErase + kProgramFrame +
                                 pagesPerChunk * kPageWrite + CarryWrites(start, chunk) +
                                 kReadFrame;
        a.regs += singles + chunk;
        a.ports += singles * kOpsPerAccess + WindowReadPorts(start, chunk);
    }
    const uint64_t pages = size / kEbdPage;
    a.readyPolls = 2 * pages;
    a.busyUs = pages * (t.pageEraseUs + t.pageProgramUs);
    a.pollRegs = 1;
    a.pollUs = static_cast<double>(kOpsPerAccess) * kCycleUs;
    const uint64_t floorRegs = pages * (kEbdFloorEraseRegs + kEbdFloorPageRegs);
    a.floorUs =
        static_cast<double>(a.busyUs) + (static_cast<double>(floorRegs * kOpsPerAccess) +
                                         static_cast<double>(kEbdFloorReadPortsPerByte * size)) *
                                            kCycleUs;
    return a;
}

// ---- One in-process run ----------------------------------------------------------------------

struct Measured : test::RunCost {
    bool ok = false;
    uint64_t statusReads = 0;  // SPI: RDSR transactions; embedded: control reads showing busy
    uint64_t hostBusyPolls = 0;
};

// Status counts of the flash models behind the EC.
void ReadFlashCounters(bench::Board& board, Measured& m) {
    bench::EcChip& ec = board.Ec();
    if (auto* host = ec.FindRegisters<bench::SpiHost>()) {
        m.statusReads = host->Flash()->Counters().statusReads;
        m.hostBusyPolls = host->Counters().busyPolls;
    }
    if (auto* controller = ec.FindRegisters<bench::EbdFlashController>())
        m.statusReads = controller->Counters().busyPolls;
}

// "zelflash /idx ff2c /w IMG /v" on a fresh board with the target's flash; the run's figures.
Measured RunUpdate(const test::FlashTarget& t, const std::string& img,
                   const std::vector<uint8_t>& image) {
    bench::Board board;
    t.make(board);
    Measured m;
    static_cast<test::RunCost&>(m) = test::MeasureRun(board, t, {"/w", img, "/v"});
    ReadFlashCounters(board, m);
    m.ok = m.status == 0 && t.contents(board) == image && board.Problems().empty();
    return m;
}

const test::FlashTarget* FindTarget(const std::vector<test::FlashTarget>& targets,
                                    const std::string& name) {
    for (const test::FlashTarget& t : targets) {
        if (t.name == name) return &t;
    }
    return nullptr;
}

void Report(benchmark::State& state, const Analytic& a, const Measured& m, bool spi, uint32_t size,
            double cpuNs) {
    const double bytes = size;
    // The SPI model counts every RDSR; those that found the part busy are the rest.
    const uint64_t busyPolls = spi ? m.statusReads - a.readyPolls : m.statusReads;
    const double analyticPolls = static_cast<double>(a.busyUs) / a.pollUs;
    const double pollRegs = static_cast<double>(a.pollRegs);
    const double analyticRegs = static_cast<double>(a.regs) + analyticPolls * pollRegs;
    const double analyticPorts = static_cast<double>(a.ports) +
                                 analyticPolls * pollRegs * static_cast<double>(kOpsPerAccess);
    const double runs = static_cast<double>(state.iterations());
    auto& c = state.counters;
    c["predicted_s"] = static_cast<double>(m.us) / 1e6;
    c["floor_s"] = a.floorUs / 1e6;
    c["predicted_over_floor"] = static_cast<double>(m.us) / a.floorUs;
    c["regs_per_byte"] = static_cast<double>(m.regs) / bytes;
    c["analytic_regs_per_byte"] = analyticRegs / bytes;
    c["port_ops_per_byte"] = static_cast<double>(m.ports) / bytes;
    c["analytic_port_ops_per_byte"] = analyticPorts / bytes;
    c["busy_polls"] = static_cast<double>(busyPolls);
    c["analytic_busy_polls"] = analyticPolls;
    c["regs_beside_polls"] = static_cast<double>(m.regs - busyPolls * a.pollRegs);
    c["analytic_regs_beside_polls"] = static_cast<double>(a.regs);
    c["host_busy_polls"] = static_cast<double>(m.hostBusyPolls);
    c["host_cpu_s"] = cpuNs / runs / 1e9;
    c["host_ns_per_port_op"] = cpuNs / runs / static_cast<double>(m.ports);
}

void RunTarget(benchmark::State& state, const test::FlashTarget& t, const Analytic& a, bool spi) {
    const std::vector<uint8_t> image = test::Image(t.size, 0x5A);
    const fs::path folder = test::TempFolder("bench_zelflash_");
    const fs::path img = folder / "img.bin";
    if (folder.empty() || !test::WriteImage(img, image)) {
        state.SkipWithError("the image could not be written");
        return;
    }
    Measured m;
    double cpuNs = 0;
    for (auto _ : state) {
        m = RunUpdate(t, img.string(), image);
        cpuNs += m.cpuNs;
        if (!m.ok) state.SkipWithError("the update failed, or the flash does not hold the image");
    }
    fs::remove_all(folder);
    if (m.ok) Report(state, a, m, spi, t.size, cpuNs);
}

void BM_SpiUpdateVerify(benchmark::State& state) {
    const std::vector<test::FlashTarget> targets = test::SpiTargets();
    const test::FlashTarget* t = FindTarget(targets, "W25X80");
    const bench::SpiFlashPart* part = bench::FindSpiFlashPart("W25X80");
    if (!t || !part) {
        state.SkipWithError("no W25X80");
        return;
    }
    RunTarget(state, *t, SpiAnalytic(t->size, t->sector, part->timing), true);
}
BENCHMARK(BM_SpiUpdateVerify)->Unit(benchmark::kMillisecond);

void BM_EmbeddedUpdateVerify(benchmark::State& state) {
    const std::vector<test::FlashTarget> targets = test::EmbeddedTargets();
    const test::FlashTarget* t = FindTarget(targets, "4f85");
    if (!t) {
        state.SkipWithError("no 4f85");
        return;
    }
    RunTarget(state, *t, EmbeddedAnalytic(t->size, bench::EbdFlashTiming{}), false);
}
BENCHMARK(BM_EmbeddedUpdateVerify)->Unit(benchmark::kMillisecond);

// ---- The Linux program in a process of its own ----------------------------------------------

fs::path ProgramPath() {
    if (const char* named = std::getenv("ZELFLASH_PROGRAM")) return named;
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return self.parent_path() / ".." / ".." / "flashtool" / "zelflash";
}

// The environment without bench settings of its own, then the board and the state folder.
std::vector<std::string> ChildEnvironment(const fs::path& stateFolder) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "ECBENCH", 7) != 0) env.emplace_back(*e);
    }
    env.emplace_back("ECBENCH=5d10");
    if (!stateFolder.empty()) env.push_back("ECBENCH_STATE=" + stateFolder.string());
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& words) {
    std::vector<char*> p;
    for (std::string& w : words)
        p.push_back(w.data());
    p.push_back(nullptr);
    return p;
}

struct ChildRun {
    bool ok = false;
    double cpuS = 0;  // user + sys
    double userS = 0;
    double sysS = 0;
};

double Seconds(const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

// Runs the program with its output and errors in files; its CPU time from wait4.
ChildRun RunChild(const fs::path& program, std::vector<std::string> args,
                  std::vector<std::string> env, const fs::path& out, const fs::path& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ChildRun run;
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.userS = Seconds(usage.ru_utime);
    run.sysS = Seconds(usage.ru_stime);
    run.cpuS = run.userS + run.sysS;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The bench summary line: predicted time and port operations; false unless it shows no problem.
bool ReadSummary(const fs::path& err, double* predictedS, double* ports) {
    std::ifstream in(err);
    std::string line;
    while (std::getline(in, line)) {
        uint64_t s = 0, us = 0, ops = 0, problems = 0;
        if (std::sscanf(line.c_str(),
                        "bench: %" SCNu64 ".%" SCNu64 " s predicted on real hardware, %" SCNu64
                        " port operations, %" SCNu64,
                        &s, &us, &ops, &problems) != 4) {
            continue;
        }
        *predictedS = static_cast<double>(s) + static_cast<double>(us) / 1e6;
        *ports = static_cast<double>(ops);
        return problems == 0;
    }
    return false;
}

void BM_ZelflashProcess(benchmark::State& state) {
    const fs::path program = ProgramPath();
    const fs::path folder = test::TempFolder("bench_zelflash_process_");
    const fs::path img = folder / "img.bin";
    const std::vector<uint8_t> image = test::Image(1024 * 1024, 0x5A);
    if (!fs::exists(program) || folder.empty() || !test::WriteImage(img, image)) {
        state.SkipWithError("no program to run (build flashtool/zelflash or set ZELFLASH_PROGRAM)");
        if (!folder.empty()) fs::remove_all(folder);
        return;
    }
    const bool keepsState = state.range(0) != 0;
    double cpuS = 0, userS = 0, sysS = 0, predictedS = 0, ports = 0;
    for (auto _ : state) {
        fs::path stateFolder;
        if (keepsState) {
            stateFolder = folder / "state";
            fs::remove_all(stateFolder);
            fs::create_directory(stateFolder);
        }
        ChildRun run =
            RunChild(program, {program.string(), "/idx", "ff2c", "/w", img.string(), "/v"},
                     ChildEnvironment(stateFolder), folder / "out.txt", folder / "err.txt");
        if (!run.ok || !ReadSummary(folder / "err.txt", &predictedS, &ports)) {
            state.SkipWithError("the program failed, or the bench saw a protocol problem");
            break;
        }
        state.SetIterationTime(run.cpuS);
        cpuS += run.cpuS;
        userS += run.userS;
        sysS += run.sysS;
    }
    fs::remove_all(folder);
    const double runs = static_cast<double>(state.iterations());
    if (runs == 0 || ports == 0) return;
    state.counters["cpu_s"] = cpuS / runs;
    state.counters["user_s"] = userS / runs;
    state.counters["sys_s"] = sysS / runs;
    state.counters["predicted_s"] = predictedS;
    state.counters["port_ops"] = ports;
    state.counters["ns_per_port_op"] = cpuS / runs / ports * 1e9;
}
// Timed by the child's CPU time, not by the parent's clock.
BENCHMARK(BM_ZelflashProcess)
    ->ArgName("state")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
