#include "bench/harness/left_files.h"

#include <filesystem>
#include <system_error>

namespace bench {

std::vector<std::string> NewFilesLeftBeside(const std::string& target) {
    const std::filesystem::path path(target);
    const std::string prefix = path.filename().string() + ".";
    const std::string suffix = ".tmp";
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    std::vector<std::string> left;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < prefix.size() + suffix.size()) continue;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        left.push_back(entry.path().string());
    }
    return left;
}

}  // namespace bench
