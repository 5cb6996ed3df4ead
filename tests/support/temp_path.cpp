#include "tests/support/temp_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace test {

std::string TempPath(const std::string& stem, const std::string& name) {
    return ::testing::TempDir() + stem + "_" + std::to_string(::getpid()) + "_" + name;
}

}  // namespace test
