// A file written beside its target under a fresh name and renamed into place once complete.
#include "platform/platform.h"

namespace plat {
namespace {

// A fresh name that is taken is tried again with another number; names taken this often mean
// something is wrong with the folder, not bad luck.
constexpr int kFreshNameTries = 32;
// "." and eight hexadecimal digits and ".tmp" after the target's name.
constexpr size_t kFreshNameExtra = 1 + 8 + 4;

struct Refusal {
    TargetKind kind;
    const char* text;
};
constexpr Refusal kRefusals[] = {
    {TargetKind::Link, "is a link"},
    {TargetKind::NotRegular, "is not a regular file"},
    {TargetKind::Unwritable, "is read-only"},
};

bool MayReplace(TargetKind kind) {
    return kind == TargetKind::Absent || kind == TargetKind::Writable;
}

void Forget(Replacement* r) {
    HeapFree(r->fresh);
    r->fresh = nullptr;
    r->file = nullptr;
}

}  // namespace

const char* TargetRefusal(TargetKind kind) {
    for (const Refusal& r : kRefusals) {
        if (r.kind == kind) return r.text;
    }
    return nullptr;
}

bool BeginReplacement(Replacement* r, const char* target) {
    const size_t cap = TextLength(target) + kFreshNameExtra + 1;
    r->file = nullptr;
    r->fresh = nullptr;
    if (!MayReplace(GetTargetKind(target))) return false;
    r->fresh = static_cast<char*>(HeapAlloc(cap));
    if (!r->fresh) return false;
    for (int i = 0; i < kFreshNameTries; ++i) {
        Format(r->fresh, cap, "%s.%08X.tmp", target, static_cast<unsigned>(FreshNameNumber()));
        bool taken = false;
        r->file = FileCreateNew(r->fresh, &taken);
        if (r->file) return true;
        if (!taken) break;
    }
    Forget(r);
    return false;
}

bool CommitReplacement(Replacement* r, const char* target) {
    if (!r->file) return false;
    bool ok = FileClose(r->file);
    r->file = nullptr;
    ok = ok && MayReplace(GetTargetKind(target)) && FileReplace(r->fresh, target);
    if (!ok) FileDelete(r->fresh);
    Forget(r);
    return ok;
}

void AbandonReplacement(Replacement* r) {
    if (!r->file) return;
    FileClose(r->file);
    FileDelete(r->fresh);
    Forget(r);
}

}  // namespace plat
