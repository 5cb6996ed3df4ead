#include "console/replacing_file.h"

bool ReplacingFile::TargetAllowed(const char* target) {
    const char* refusal = plat::TargetRefusal(plat::GetTargetKind(target));
    if (!refusal) return true;
    plat::Printf("Cannot save to %s: it %s.\n", target, refusal);
    return false;
}

bool ReplacingFile::Open(const char* target) {
    if (!TargetAllowed(target)) return false;
    target_ = target;
    if (!plat::BeginReplacement(&fresh_, target)) {
        plat::Printf("Cannot create a new file beside %s.\n", target);
        return false;
    }
    writeFailed_ = false;
    return true;
}

bool ReplacingFile::Write(const std::string& text) {
    if (!fresh_.file || writeFailed_) return false;
    writeFailed_ = plat::FileWrite(fresh_.file, text.data(), text.size()) != text.size();
    if (writeFailed_) plat::Printf("Failed to write %s.\n", target_.c_str());
    return !writeFailed_;
}

bool ReplacingFile::Commit() {
    if (!fresh_.file) return false;
    if (writeFailed_) {
        Abandon();
        return false;
    }
    if (!plat::CommitReplacement(&fresh_, target_.c_str())) {
        plat::Printf("Failed to write %s.\n", target_.c_str());
        return false;
    }
    return true;
}

void ReplacingFile::Abandon() {
    plat::AbandonReplacement(&fresh_);
}
