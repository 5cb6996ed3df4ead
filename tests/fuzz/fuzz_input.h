// What the fuzz targets share: the entry point libFuzzer calls, the input cut into command-line
// words, a parse run on the bench's machine, and the input kept as a file for the readers that
// take a path.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bench/harness/board.h"
#include "bench/harness/program_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

inline std::string_view Text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input as argv words, one a line; argv[0] is `program`. A NUL inside a line ends that word
// as it would in a real argv. Bounded, so that an input cannot ask for more words than a shell
// would pass.
inline std::vector<std::string> Words(const char* program, std::string_view text) {
    constexpr size_t kMaxWords = 64;
    std::vector<std::string> words{program};
    size_t at = 0;
    while (at <= text.size() && words.size() < kMaxWords) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string word(text.substr(at, end - at));
        word.resize(word.find('\0') == std::string::npos ? word.size() : word.find('\0'));
        words.push_back(word);
        at = end + 1;
    }
    return words;
}

// Runs `parse` on the bench's machine: captured output, an empty standard input (a question
// such as "Overwrite it?" is answered by the end of input), ports of an empty board, a virtual
// clock. Nothing of the real terminal or ports is reached.
template <typename Parse>
void RunOnBench(const std::vector<std::string>& words, Parse parse) {
    bench::Board board;
    bench::RunProgram(board, parse, words);
}

// The input written to a file of this process's own, for readers that take a path.
class InputFile {
  public:
    InputFile(const uint8_t* data, size_t size) {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir && *dir ? dir : "/tmp") + "/ectools-fuzz-" +
                std::to_string(::getpid()) + ".txt";
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        if (!f) return;
        ok_ = std::fwrite(data, 1, size, f) == size;
        ok_ = std::fclose(f) == 0 && ok_;
    }
    ~InputFile() { std::remove(path_.c_str()); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool ok() const { return ok_; }
    const char* path() const { return path_.c_str(); }

  private:
    std::string path_;
    bool ok_ = false;
};

}  // namespace fuzz
