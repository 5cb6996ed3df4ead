// Paths in the test run's temporary folder, private to this process.
#pragma once

#include <string>

namespace test {

// `<temporary folder><stem>_<process id>_<name>`: the stem names the suite, so that suites and
// runs side by side never share a file.
std::string TempPath(const std::string& stem, const std::string& name);

}  // namespace test
