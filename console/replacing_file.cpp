#include "console/replacing_file.h"

namespace {

// The new file's name beside the target.
constexpr const char* kFreshSuffix = ".new";

}  // namespace

bool ReplacingFile::Open(const char* target) {
    if (plat::GetPathKind(target) == plat::PathKind::Other) {
        plat::Printf("Cannot save to %s: it is not a regular file.\n", target);
        return false;
    }
    target_ = target;
    fresh_ = target_ + kFreshSuffix;
    file_ = plat::FileOpen(fresh_.c_str(), plat::FileMode::Create);
    if (!file_) {
        plat::Printf("Cannot create %s.\n", fresh_.c_str());
        return false;
    }
    writeFailed_ = false;
    return true;
}

bool ReplacingFile::Write(const std::string& text) {
    if (!file_ || writeFailed_) return false;
    writeFailed_ = plat::FileWrite(file_, text.data(), text.size()) != text.size();
    if (writeFailed_) plat::Printf("Failed to write %s.\n", target_.c_str());
    return !writeFailed_;
}

bool ReplacingFile::Commit() {
    if (!file_) return false;
    bool closed = plat::FileClose(file_);
    file_ = nullptr;
    if (!closed || writeFailed_) {
        if (!writeFailed_) plat::Printf("Failed to write %s.\n", target_.c_str());
        plat::FileDelete(fresh_.c_str());
        return false;
    }
    if (!plat::FileReplace(fresh_.c_str(), target_.c_str())) {
        plat::Printf("Cannot put %s in the place of %s.\n", fresh_.c_str(), target_.c_str());
        plat::FileDelete(fresh_.c_str());
        return false;
    }
    return true;
}

void ReplacingFile::Abandon() {
    if (!file_) return;
    plat::FileClose(file_);
    file_ = nullptr;
    plat::FileDelete(fresh_.c_str());
}
