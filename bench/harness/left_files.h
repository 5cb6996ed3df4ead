// The new files a program left beside a target it writes (a dump, a page save, a download, a
// state file): created under the target's name, a fresh number and ".tmp", they are renamed into
// place or deleted on every way out, so a test that finds one has found a fault.
#pragma once

#include <string>
#include <vector>

namespace bench {

// The names in the target's folder that begin with its name and a '.' and end in ".tmp".
std::vector<std::string> NewFilesLeftBeside(const std::string& target);

}  // namespace bench
