// A bench board carrying the second vendor's EC, a text screen, and a temporary folder for image
// and download files; runs GorviMain in-process on the board through the bench's program runner.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/harness/board.h"
#include "bench/harness/program_run.h"
#include "bench/models/screen_model.h"
#include "bench/models/second_vendor_ec.h"

namespace gorvi_test {

class GorviBench {
  public:
    // The EC answers at 0x62/0x66 always, at 0x68/0x6C only with pair686C.
    explicit GorviBench(uint32_t eflashSize = bench::EflashModel::k128K, bool pair686C = true);
    ~GorviBench();

    // Runs gorvi with `args` (argv[0] added) and returns its status. `ports`, when given, stands
    // between the program and the board's bus.
    int Run(std::vector<std::string> args, const plat::PortOps* ports = nullptr);
    // What the last run printed, and how it ended.
    const std::string& Output() const { return result_.output; }
    const bench::RunResult& Result() const { return result_; }

    // A file in the run's folder.
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::vector<uint8_t> ReadFile(const std::string& name) const;

    bench::Board& Board() { return board_; }
    bench::SecondVendorEc& Ec() { return *ec_; }
    bench::EflashModel& Eflash() { return ec_->Eflash(); }
    bench::ScreenModel& Screen() { return screen_; }

  private:
    bench::Board board_;
    bench::SecondVendorEc* ec_;
    bench::ScreenModel screen_;
    std::string folder_;
    bench::RunResult result_;
};

// A recognisable image of `size` bytes whose last 16 bytes are blank, so that the eflash is not
// taken for protected after it has been programmed.
std::vector<uint8_t> TestImage(uint32_t size, uint8_t seed = 1);

// The EC's and the eflash's protocol problems, each one a test failure, and eflash mode left.
void ExpectCleanTraffic(GorviBench& b);

}  // namespace gorvi_test
