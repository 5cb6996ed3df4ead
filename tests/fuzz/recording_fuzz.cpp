// Recordings of runs: any text gives the host's operations or one line, with its line number,
// that says why not; and a board built from the operations taken meets the same operations made
// again with no problem.
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/harness/board.h"
#include "bench/harness/replay_board.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

void MakeAgain(bench::PortBus& bus, const bench::PortEvent& e) {
    if (!e.write) {
        if (e.width == 1) bus.In8(e.port);
        if (e.width == 2) bus.In16(e.port);
        if (e.width == 4) bus.In32(e.port);
        return;
    }
    if (e.width == 1) bus.Out8(e.port, static_cast<uint8_t>(e.value));
    if (e.width == 2) bus.Out16(e.port, static_cast<uint16_t>(e.value));
    if (e.width == 4) bus.Out32(e.port, e.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<bench::RecordedOp> ops;
    std::string error;
    if (!bench::ParseRecording(fuzz::Text(data, size), ops, error)) {
        if (error.empty() || error.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    bench::Board board;
    const std::vector<bench::RecordedOp> made = ops;
    board.AddWholeAccessDevice(
        std::make_unique<bench::PortReplay>(board.Clock(), "fuzz.txt", std::move(ops)));
    for (const bench::RecordedOp& op : made)
        MakeAgain(board.Bus(), op.event);
    if (!board.Problems().empty()) std::abort();
    return 0;
}
