// Bench mode with the first EC's SMBus: the trace has a line for each transaction its firmware
// performs, and "+nosmbfw" gives a firmware that never serves the request blocks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/harness/bench_mode.h"
#include "platform/platform.h"

namespace bench {
namespace {

constexpr uint16_t kWindow = 0xFF2C;

void Put(uint16_t addr, uint8_t value) {
    plat::Out8(kWindow + 1, uint8_t(addr >> 8));
    plat::Out8(kWindow + 2, uint8_t(addr));
    plat::Out8(kWindow + 3, value);
}

uint8_t Get(uint16_t addr) {
    plat::Out8(kWindow + 1, uint8_t(addr >> 8));
    plat::Out8(kWindow + 2, uint8_t(addr));
    return plat::In8(kWindow + 3);
}

// A read byte of command 0x81 from 0xC0 on bus 1 through the block at 0xF460; its status byte,
// or 0 when the done bit did not come within some 6 ms of polling (the firmware takes a request 1
// ms after its start).
int ReadByteThroughTheSramBlock(int, char**) {
    Put(0xF460, 0x07);
    Put(0xF462, 0xC0);
    Put(0xF463, 0x81);
    Put(0xF461, 0x00);
    Put(0xF32B, 0x81);
    for (int i = 0; i < 2000; ++i) {
        const uint8_t status = Get(0xF461);
        if (status & 0x80) return status;
    }
    return 0;
}

class SmbusBenchRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("smbus_bench_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    int Run(const std::string& boardText, std::string& trace) {
        const std::string path = (dir_ / "trace.txt").string();
        char name[] = "tool";
        char* argv[] = {name, nullptr};
        ::testing::internal::CaptureStderr();
        const int status =
            RunInBenchMode({boardText, std::nullopt, path}, ReadByteThroughTheSramBlock, 1, argv);
        ::testing::internal::GetCapturedStderr();
        std::ifstream in(path);
        trace.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return status;
    }

    std::filesystem::path dir_;
};

TEST_F(SmbusBenchRun, TraceHasTheTransactionAndNoSmbusFirmwareServesNone) {
    std::string trace;
    EXPECT_EQ(Run("5d21", trace), 0x90);  // nobody at 0xC0 on an empty bus
    EXPECT_NE(trace.find(" smbus 1 read-byte c0 cmd 81 0 bytes addr-nack\n"), std::string::npos)
        << trace;
    EXPECT_EQ(Run("5d21+nosmbfw", trace), 0);
    EXPECT_EQ(trace.find(" smbus "), std::string::npos);
}

}  // namespace
}  // namespace bench
