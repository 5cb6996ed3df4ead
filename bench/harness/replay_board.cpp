#include "bench/harness/replay_board.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace bench {
namespace {

// The second word of a trace line: what kind of line it is.
std::string_view KindOf(std::string_view line) {
    const size_t start = line.find(' ');
    if (start == std::string_view::npos) return {};
    line.remove_prefix(start + 1);
    return line.substr(0, line.find(' '));
}

// Lines the bench's models write from the hardware's side: not operations of the host.
bool IsModelLine(std::string_view kind) {
    return kind.substr(0, 3) == "pd-" || kind == "smbus";
}

bool IsUsbLine(std::string_view kind) {
    return kind == "usb-write" || kind == "usb-read";
}

bool ReadWhole(const std::string& path, std::string& text, std::string& error) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "cannot read the recording " + path;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    if (!in) {
        error = "cannot read the recording " + path;
        return false;
    }
    text = whole.str();
    return true;
}

}  // namespace

bool ParseRecording(std::string_view text, std::vector<RecordedOp>& ops, std::string& error) {
    uint64_t lineNo = 0;
    while (!text.empty()) {
        ++lineNo;
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        RecordedOp op{{}, lineNo};
        if (ParsePortEvent(line, op.event)) {
            ops.push_back(op);
            continue;
        }
        const std::string_view kind = KindOf(line);
        if (IsModelLine(kind)) continue;
        error = std::to_string(lineNo) + ": ";
        error += IsUsbLine(kind) ? "a USB transfer: a replay answers port operations only"
                                 : "not a line of a port trace";
        return false;
    }
    return true;
}

std::unique_ptr<Board> MakeReplayBoard(const std::string& path, std::string& error) {
    if (path.empty()) {
        error = "replay: names no recording: replay:FILE";
        return nullptr;
    }
    std::string text;
    if (!ReadWhole(path, text, error)) return nullptr;
    std::vector<RecordedOp> ops;
    if (!ParseRecording(text, ops, error)) {
        error = path + ":" + error;
        return nullptr;
    }
    if (ops.empty()) {
        error = "the recording " + path + " holds no port operations";
        return nullptr;
    }
    auto board = std::make_unique<Board>();
    board->AddWholeAccessDevice(std::make_unique<PortReplay>(board->Clock(), path, std::move(ops)));
    return board;
}

}  // namespace bench
