// The interactive console's command line: the input is typed into kavrin on a fake 4F70 (a line
// feed is Enter), then "q" ends the session. The console may save pages ("s") under a name of
// its own in the current folder, so the target works in a folder of its own that it empties
// after each input.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/models/screen_model.h"
#include "console/kavrin_main.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

const std::filesystem::path& WorkFolder() {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() /
                    ("ectools-fuzz-console-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        std::filesystem::current_path(path);
        return path;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A session reads at most a screenful of typing; longer inputs say nothing new.
    if (size > 512) return 0;
    const auto& folder = WorkFolder();
    bench::Board board;
    bench::ScreenModel screen{{{80, 25}}};
    for (size_t i = 0; i < size; ++i)
        screen.PushKey(data[i] == '\n' ? '\r' : data[i]);
    for (char c : std::string("\x1b\rq\r"))
        screen.PushKey(static_cast<unsigned char>(c));
    bench::RunProgram(board, KavrinMain, {"kavrin", "/fake", "4f70"}, {.screen = &screen});
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::remove_all(entry.path());
    return 0;
}
