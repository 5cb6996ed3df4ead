#include "gorvi_bench.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "eflash2/gorvi_main.h"
#include "tests/support/byte_files.h"

namespace gorvi_test {

GorviBench::GorviBench(uint32_t eflashSize, bool pair686C)
    : ec_(bench::AddSecondVendorEc(board_, eflashSize, true, pair686C)),
      screen_({{80, 25}, {100, 31}, {128, 40}}) {
    // The process id keeps test processes that run at once apart, the counter the benches within
    // one process.
    static int serial = 0;
    folder_ = ::testing::TempDir() + "gorvi_bench_" + std::to_string(::getpid()) + "_" +
              std::to_string(serial++);
    std::filesystem::create_directories(folder_);
}

GorviBench::~GorviBench() {
    std::filesystem::remove_all(folder_);
}

int GorviBench::Run(std::vector<std::string> args, const plat::PortOps* ports) {
    args.insert(args.begin(), "gorvi");
    result_ = bench::RunProgram(board_, GorviMain, args, {&screen_, ports});
    return result_.status;
}

std::string GorviBench::WriteFile(const std::string& name,
                                  const std::vector<uint8_t>& bytes) const {
    test::WriteBytes(Path(name), bytes);
    return Path(name);
}

std::vector<uint8_t> GorviBench::ReadFile(const std::string& name) const {
    return test::ReadBytes(Path(name));
}

std::vector<uint8_t> TestImage(uint32_t size, uint8_t seed) {
    std::vector<uint8_t> image(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : image) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    // For size 0x20000 the blank part starts at 0x1FFF0; an image under 16 bytes is blank
    // throughout.
    for (uint32_t i = size >= 16 ? size - 16 : 0; i < size; ++i)
        image[i] = 0xFF;
    return image;
}

void ExpectCleanTraffic(GorviBench& b) {
    for (const auto& e : b.Ec().Problems())
        ADD_FAILURE() << "EC: " << e;
    EXPECT_FALSE(b.Ec().InEflashMode());
}

}  // namespace gorvi_test
