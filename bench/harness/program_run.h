// Runs a program's entry in-process on a simulated machine: the board's ports and clock, a
// screen model as console and output, an empty standard input and the bench's interrupt service,
// with the arguments given as 8-bit text. Nothing of the real machine is reached: no test that
// runs a program through here reads the terminal or writes to it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bench/harness/board.h"
#include "bench/models/screen_model.h"

namespace bench {

// The status of a run the bus aborted because it kept going far past its operation budget.
constexpr int kAbortedStatus = -1;
// The status of a run that honoured an interrupt, as the machines end such a run.
constexpr int kInterruptedStatus = 1;
// The status of a run the board's power cut ended (Board::CutPowerAt): the program gave none.
constexpr int kPowerCutStatus = -2;

using ProgramMain = std::function<int(int argc, char** argv)>;

struct RunSetup {
    // The console and output of the run (keys and standard input are pushed into it); when
    // none, a fresh 80x25 screen whose standard input is empty and no terminal.
    ScreenModel* screen = nullptr;
    // Stands between the program and the board's bus when given (a scripted or recording port
    // service that forwards to the bus).
    const plat::PortOps* ports = nullptr;
};

struct RunResult {
    int status = 0;               // the program's exit status (0: success)
    std::string output;           // everything it printed
    bool budgetExceeded = false;  // the bus's operation budget ran out during the run
    bool interrupted = false;     // an interrupt was honoured: the run ended there
    bool powerCut = false;        // the board's power was cut: the run ended there
};

// argv[0] is args[0]; the machine is installed for the run and put back afterwards.
RunResult RunProgram(Board& board, const ProgramMain& main, const std::vector<std::string>& args,
                     RunSetup setup = {});

// Makes the program be interrupted (as by Ctrl-C) at the `nth` port operation of the run, counted
// from when this is called; 0 cancels. Held interrupts wait for the program to release them.
void InterruptAtPortOp(Board& board, uint64_t nth);
// Cuts the board's power once the `nth` port operation of the run, counted from when this is
// called, has happened (Board::CutPowerAt); 0 cancels.
void CutPowerAtPortOp(Board& board, uint64_t nth);

}  // namespace bench
