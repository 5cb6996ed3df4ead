#include "bench/harness/program_run.h"

#include "debugif/ftdi_device.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define ECTOOLS_LEAK_CHECK 1
#else
#define ECTOOLS_LEAK_CHECK 0
#endif

namespace bench {
namespace {

// An honoured interrupt ends the program where it stands, as the machines' exit does.
struct ProgramInterrupted {};

void HonourInterrupt(void*) {
    throw ProgramInterrupted{};
}

const plat::InterruptOps kBenchInterrupts{nullptr, HonourInterrupt};

// Installs the simulated machine for one run (the board's FTDI chips too, so that a tool on the
// bench never finds the machine's USB devices) and puts the real one back, whatever way the run
// ends.
class MachineInstall {
  public:
    MachineInstall(Board& board, ScreenModel& screen, const plat::PortOps* ports)
        : board_(board), screen_(screen) {
        board_.Install();
        ftdi::InstallFtdiDevices(&board_.FtdiDevices().Ops());
        if (ports) plat::InstallPorts(ports);
        screen_.Install();
        plat::ResetInterrupts();
        plat::InstallInterrupts(&kBenchInterrupts);
    }
    ~MachineInstall() {
        plat::FlushOutput();
        plat::ResetInterrupts();
        plat::InstallInterrupts(nullptr);
        screen_.Uninstall();
        ftdi::InstallFtdiDevices(nullptr);
        board_.Uninstall();
    }
    MachineInstall(const MachineInstall&) = delete;
    MachineInstall& operator=(const MachineInstall&) = delete;

  private:
    Board& board_;
    ScreenModel& screen_;
};

// A run that a power cut ends stops where it stands, as a machine that loses its power does:
// what the program had allocated is never given back, so the leak check of a sanitizer build
// leaves out what such a run allocates.
class LeaksUncounted {
  public:
    explicit LeaksUncounted(bool on) : on_(on) {
#if ECTOOLS_LEAK_CHECK
        if (on_) __lsan_disable();
#endif
    }
    ~LeaksUncounted() {
#if ECTOOLS_LEAK_CHECK
        if (on_) __lsan_enable();
#endif
    }
    LeaksUncounted(const LeaksUncounted&) = delete;
    LeaksUncounted& operator=(const LeaksUncounted&) = delete;

  private:
    bool on_;
};

}  // namespace

RunResult RunProgram(Board& board, const ProgramMain& main, const std::vector<std::string>& args,
                     RunSetup setup) {
    std::vector<std::string> text = args;
    std::vector<char*> argv;
    for (auto& a : text)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Without a screen of the test's, standard input is empty and no terminal, as /dev/null is:
    // a program that would wait for keys is told there are none to wait for.
    ScreenModel ownScreen;
    ownScreen.SetInputTerminal(false);
    ScreenModel& screen = setup.screen ? *setup.screen : ownScreen;
    const size_t printedBefore = screen.Text().size();
    RunResult result;
    {
        LeaksUncounted uncounted(board.Bus().PowerCutPlanted());
        MachineInstall machine(board, screen, setup.ports);
        try {
            result.status = main(static_cast<int>(text.size()), argv.data());
        } catch (const BusAborted&) {
            result.status = kAbortedStatus;
        } catch (const ProgramInterrupted&) {
            result.status = kInterruptedStatus;
            result.interrupted = true;
        } catch (const PowerCut&) {
            result.status = kPowerCutStatus;
            result.powerCut = true;
        }
    }
    result.output = screen.Text().substr(printedBefore);
    result.budgetExceeded = board.Bus().BudgetExceeded() || board.FtdiDevices().BudgetExceeded();
    return result;
}

void InterruptAtPortOp(Board& board, uint64_t nth) {
    board.Bus().InterruptAt(nth);
}

void CutPowerAtPortOp(Board& board, uint64_t nth) {
    board.CutPowerAt(nth);
}

}  // namespace bench
