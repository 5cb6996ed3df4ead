// One run of a program in bench mode: the settings checked, the board built and installed, the
// trace written, and at the end the state saved and the summary printed. An interrupt the
// program honours (Ctrl-C once the EC is back in a safe state) saves the state and prints the
// summary too before the machine ends the program, as real flash keeps what was written.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "bench/harness/bench_mode.h"
#include "bench/harness/bmc_bridge_board.h"
#include "bench/harness/state_lock.h"
#include "bench/models/ec_smbus.h"
#include "debugif/ftdi_device.h"
#include "platform/machine.h"
#include "platform/result_record.h"

namespace bench {
namespace {

std::optional<std::string> Setting(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

// A decimal number of at least `least`, in `value`; false when the text is anything else.
bool DecimalSetting(const std::string& text, uint64_t least, uint64_t& value) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoull(text);
    return value >= least;
}

// What the settings ask for beyond the board: the wait for the state folder and the power cut.
struct RunPlan {
    uint32_t stateWaitSeconds = kDefaultStateWaitSeconds;
    uint64_t powerCutAt = 0;  // 0: the power stays on
};

bool PlanRun(const BenchSettings& s, RunPlan& plan, std::string& error) {
    uint64_t value = 0;
    if (s.stateWait) {
        if (!DecimalSetting(*s.stateWait, 0, value) || value > 3600) {
            error = "ECBENCH_STATE_WAIT=" + *s.stateWait +
                    ": wants the seconds to wait for the state folder, from 0 to 3600";
            return false;
        }
        plan.stateWaitSeconds = static_cast<uint32_t>(value);
    }
    if (s.powerCut) {
        if (!DecimalSetting(*s.powerCut, 1, value)) {
            error = "ECBENCH_POWERCUT=" + *s.powerCut +
                    ": wants the port operations after which the power goes, a decimal number "
                    "from 1";
            return false;
        }
        plan.powerCutAt = value;
    }
    return true;
}

// Refuses a setting that is set but empty, and a state folder that cannot be used.
bool CheckSettings(const BenchSettings& s, std::string& error) {
    if (s.board.empty()) {
        error = "ECBENCH is set but empty: name a board, or unset it to use the real ports";
        return false;
    }
    if (s.stateFolder && !CheckStateFolder(*s.stateFolder, error)) {
        error = "ECBENCH_STATE=" + *s.stateFolder + ": the state folder " + error;
        return false;
    }
    if (s.traceFile && s.traceFile->empty()) {
        error = "ECBENCH_TRACE is set but empty: name the trace file, or unset it";
        return false;
    }
    if (s.recording) {
        error = "ECTOOLS_TRACE records the real ports: a bench run writes its trace to "
                "ECBENCH_TRACE";
        return false;
    }
    return true;
}

// A program that waits for the user's keys waits in real time: a sleep that follows a key poll
// which found none passes on the machine's own clock as well as the board's, so that the
// interactive console refreshes about once a second instead of spinning. Every other wait costs
// virtual time only.
class UserPace {
  public:
    explicit UserPace(const plat::ClockOps& board) : board_(board) {}

    void Install() {
        plat::InstallClock(&clock_);
        plat::InstallConsole(&console_);
    }
    void Uninstall() { plat::InstallConsole(nullptr); }

  private:
    static UserPace& Self(void* ctx) { return *static_cast<UserPace*>(ctx); }
    static uint32_t Seconds(void* ctx) { return Self(ctx).board_.seconds(Self(ctx).board_.ctx); }
    static uint32_t TickMs(void* ctx) { return Self(ctx).board_.tickMs(Self(ctx).board_.ctx); }
    static void StallUs(void* ctx, uint32_t us) {
        Self(ctx).board_.stallUs(Self(ctx).board_.ctx, us);
    }
    static void SleepMs(void* ctx, uint32_t ms) {
        UserPace& self = Self(ctx);
        self.board_.sleepMs(self.board_.ctx, ms);
        if (!self.idle_) return;
        self.idle_ = false;
        plat::machine::kClock.sleepMs(plat::machine::kClock.ctx, ms);
    }
    static int PollKey(void* ctx) {
        int key = plat::machine::kConsole.pollKey(plat::machine::kConsole.ctx);
        Self(ctx).idle_ = key == plat::kKeyNone;
        return key;
    }

    const plat::ClockOps& board_;
    bool idle_ = false;
    plat::ClockOps clock_{this, Seconds, TickMs, SleepMs, StallUs};
    // The machine's console with the key poll watched (the machine's operations take no
    // context of their own).
    plat::ConsoleOps console_ = [this] {
        plat::ConsoleOps ops = plat::machine::kConsole;
        ops.pollKey = PollKey;
        ops.ctx = this;
        return ops;
    }();
};

class BenchRun {
  public:
    BenchRun(const BenchSettings& settings, std::unique_ptr<Board> board)
        : settings_(settings), board_(std::move(board)) {}

    bool OpenTrace(std::string& error) {
        if (!settings_.traceFile) return true;
        trace_ = std::fopen(settings_.traceFile->c_str(), "w");
        if (!trace_) {
            error = "ECBENCH_TRACE=" + *settings_.traceFile + ": cannot write the trace file";
            return false;
        }
        board_->Bus().SetTrace([this](const PortEvent& e) {
            std::fprintf(trace_, "%s\n", FormatPortEvent(e).c_str());
        });
        for (size_t i = 0; i < board_->FtdiCount(); ++i) {
            board_->Ftdi(i).SetTrace([this](const UsbEvent& e) {
                std::fprintf(trace_, "%s\n", FormatUsbEvent(e).c_str());
            });
            if (BmcBridge* bridge = BmcBridgeOf(*board_, i)) {
                bridge->Line().SetTrace(
                    [this](const std::string& line) { std::fprintf(trace_, "%s\n", line.c_str()); });
            }
        }
        SetSmbusTrace([this](const SmbusEvent& e) {
            std::fprintf(trace_, "%s\n", FormatSmbusEvent(e).c_str());
        });
        return true;
    }

    // Every EC's SMBus segments (a chip without them has none), and the wires of the host SMBus
    // adapters (one that shares an EC's bus is traced with it).
    void SetSmbusTrace(const SmbusTraceSink& sink) {
        for (size_t i = 0; i < board_->EcCount(); ++i) {
            if (EcSmbus* smbus = EcSmbusOf(board_->Ec(i))) smbus->SetTrace(sink);
        }
        for (size_t i = 0; i < board_->HostSmbusCount(); ++i)
            board_->HostSmbusAt(i).Wire().SetTrace(sink);
    }

    int Run(int (*appMain)(int, char**), int argc, char** argv, uint64_t powerCutAt) {
        board_->Install();
        ftdi::InstallFtdiDevices(&board_->FtdiDevices().Ops());
        UserPace pace(board_->Clock().Ops());
        pace.Install();
        active = this;
        plat::InstallInterrupts(&kInterrupts);
        if (powerCutAt) board_->CutPowerAt(powerCutAt);
        int status = 1;
        try {
            status = appMain(argc, argv);
        } catch (const PowerCut&) {
            // The program ran on the board: it stops where the power went, with no status of its
            // own.
        }
        plat::FlushOutput();
        plat::InstallInterrupts(nullptr);
        active = nullptr;
        pace.Uninstall();
        ftdi::InstallFtdiDevices(nullptr);
        board_->Uninstall();
        return Finish() ? status : 1;
    }

  private:
    // False when the state or the trace could not be kept; says so first.
    bool Finish() {
        bool ok = true;
        if (!board_->SaveState()) {
            std::fprintf(stderr, "ECBENCH_STATE=%s: %s; this run's changes are lost\n",
                         settings_.stateFolder->c_str(), board_->SaveError().c_str());
            ok = false;
        }
        if (trace_) {
            board_->Bus().SetTrace({});
            for (size_t i = 0; i < board_->FtdiCount(); ++i) {
                board_->Ftdi(i).SetTrace({});
                if (BmcBridge* bridge = BmcBridgeOf(*board_, i)) bridge->Line().SetTrace({});
            }
            SetSmbusTrace({});
            bool written = !std::ferror(trace_);
            written = std::fclose(trace_) == 0 && written;
            trace_ = nullptr;
            if (!written) {
                std::fprintf(stderr, "ECBENCH_TRACE=%s: the trace could not be written whole\n",
                             settings_.traceFile->c_str());
                ok = false;
            }
        }
        PrintSummary();
        return ok;
    }

    // ", N USB round trips" on a board with FTDI chips; empty on the others.
    std::string UsbSummary() const {
        if (board_->FtdiCount() == 0) return {};
        uint64_t trips = 0;
        for (size_t i = 0; i < board_->FtdiCount(); ++i)
            trips += board_->Ftdi(i).Counters().RoundTrips();
        return ", " + std::to_string(trips) + " USB round trip" + (trips == 1 ? "" : "s");
    }

    // The predicted time is the tool's; the problems are judged once the board has run on.
    void PrintSummary() const {
        const uint64_t us = board_->Clock().NowUs();
        record::SetBench(us, board_->Bus().Counters().Total());
        if (board_->PowerWasCut()) {
            std::fprintf(stderr,
                         "bench: the power was cut after %" PRIu64
                         " port operations: the program ended there, the flash keeps what the "
                         "cut left\n",
                         board_->Bus().Counters().Total());
        }
        board_->RunOn();
        std::vector<std::string> problems = board_->Problems();
        std::fprintf(stderr,
                     "bench: %" PRIu64 ".%06" PRIu64 " s predicted on real hardware, %" PRIu64
                     " port operations%s, %zu protocol problem%s\n",
                     us / 1000000, us % 1000000, board_->Bus().Counters().Total(),
                     UsbSummary().c_str(), problems.size(), problems.size() == 1 ? "" : "s");
        for (const std::string& p : problems)
            std::fprintf(stderr, "bench problem: %s\n", p.c_str());
    }

    static void Honour(void*) {
        plat::FlushOutput();
        if (active) {
            ftdi::InstallFtdiDevices(nullptr);
            active->board_->Uninstall();
            active->Finish();
        }
        plat::machine::kInterrupts.honour(plat::machine::kInterrupts.ctx);
    }
    static constexpr plat::InterruptOps kInterrupts{nullptr, Honour};
    static inline BenchRun* active = nullptr;

    const BenchSettings& settings_;
    std::unique_ptr<Board> board_;
    std::FILE* trace_ = nullptr;
};

}  // namespace

std::optional<BenchSettings> BenchSettingsFromEnvironment() {
    std::optional<std::string> board = Setting("ECBENCH");
    if (!board) return std::nullopt;
    return BenchSettings{*board, Setting("ECBENCH_STATE"), Setting("ECBENCH_TRACE"),
                         Setting("ECBENCH_STATE_WAIT"), Setting("ECBENCH_POWERCUT"),
                         Setting("ECTOOLS_TRACE")};
}

int RunInBenchMode(const BenchSettings& settings, int (*appMain)(int, char**), int argc,
                   char** argv) {
    std::string error;
    RunPlan plan;
    if (!CheckSettings(settings, error) || !PlanRun(settings, plan, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Held from before the state is loaded until the board has saved it and gone.
    StateLock lock;
    if (settings.stateFolder && !lock.Take(*settings.stateFolder, plan.stateWaitSeconds, error)) {
        std::fprintf(stderr, "ECBENCH_STATE=%s: %s\n", settings.stateFolder->c_str(),
                     error.c_str());
        return 1;
    }
    std::unique_ptr<Board> board =
        MakeBenchBoard(settings.board, error, settings.stateFolder.value_or(""));
    if (!board) {
        std::fprintf(stderr, "ECBENCH=%s: %s\n", settings.board.c_str(), error.c_str());
        return 1;
    }
    BenchRun run(settings, std::move(board));
    if (!run.OpenTrace(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return run.Run(appMain, argc, argv, plan.powerCutAt);
}

}  // namespace bench
