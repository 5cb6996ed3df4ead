// The board of ECBENCH=replay:FILE: nothing but a recording of a run (ECTOOLS_TRACE on real
// ports, or ECBENCH_TRACE on the bench), answering the host from it (port_replay.h). A program
// run on it makes every operation it made when it was recorded, or the bench's summary names
// where it departs.
//
// The recording's port lines are answered; the lines the bench's own models add to a trace (the
// USB-PD bridge's CC line, the EC's SMBus transactions, from the hardware's side) are skipped;
// USB transfers are refused: this board answers port operations only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/harness/board.h"
#include "bench/models/port_replay.h"

namespace bench {

constexpr std::string_view kReplayPrefix = "replay:";

// The host's operations of a recording's text, with their lines; false with `error` holding
// "LINE: why" at the first line that cannot be taken.
bool ParseRecording(std::string_view text, std::vector<RecordedOp>& ops, std::string& error);

// The board that answers from the recording at `path`, or null with one line in `error`.
std::unique_ptr<Board> MakeReplayBoard(const std::string& path, std::string& error);

}  // namespace bench
