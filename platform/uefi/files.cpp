// Files of the UEFI machine through the shell protocol, so that relative names resolve against
// the shell's current directory as they do for a command typed at its prompt.
#include "platform/platform.h"
#include "platform/uefi/efi.h"
#include "platform/uefi/shell.h"
#include "platform/uefi/wide_text.h"

namespace plat {

struct File {
    efi::ShellFile handle;
};

namespace {

using uefi::FindShell;

// Holds a path as the firmware wants it for the length of one call.
class WidePath {
  public:
    explicit WidePath(const char* path) : text_(uefi::WidenPath(path)) {}
    ~WidePath() { HeapFree(text_); }
    WidePath(const WidePath&) = delete;
    WidePath& operator=(const WidePath&) = delete;
    const char16_t* get() const { return text_; }

  private:
    char16_t* text_;
};

bool SeekToEnd(efi::Shell* shell, efi::ShellFile handle) {
    uint64_t size = 0;
    return !efi::Failed(shell->GetFileSize(handle, &size)) &&
           !efi::Failed(shell->SetFilePosition(handle, size));
}

// The shell's CreateFile opens an existing file as it is: delete it first, and refuse a file that
// still has contents (read-only, say) rather than leave old bytes behind the new ones.
efi::ShellFile CreateEmpty(efi::Shell* shell, const char16_t* name) {
    shell->DeleteFileByName(name);
    efi::ShellFile handle = nullptr;
    if (efi::Failed(shell->CreateFile(name, 0, &handle))) return nullptr;
    uint64_t size = 0;
    if (!efi::Failed(shell->GetFileSize(handle, &size)) && size == 0) return handle;
    shell->CloseFile(handle);
    return nullptr;
}

efi::ShellFile OpenHandle(efi::Shell* shell, const char16_t* name, FileMode mode) {
    efi::ShellFile handle = nullptr;
    switch (mode) {
        case FileMode::Read:
            if (efi::Failed(shell->OpenFileByName(name, &handle, efi::kFileRead))) return nullptr;
            return handle;
        case FileMode::Create:
            return CreateEmpty(shell, name);
        case FileMode::Append:
            if (efi::Failed(shell->OpenFileByName(
                    name, &handle, efi::kFileRead | efi::kFileWrite | efi::kFileCreate)))
                return nullptr;
            if (SeekToEnd(shell, handle)) return handle;
            shell->CloseFile(handle);
            return nullptr;
        case FileMode::ReadWrite:
            if (efi::Failed(shell->OpenFileByName(name, &handle, efi::kFileRead | efi::kFileWrite)))
                return nullptr;
            return handle;
    }
    return nullptr;
}

// The last part of a path: what a file in the same folder is renamed to.
const char16_t* LeafName(const char16_t* path) {
    const char16_t* leaf = path;
    for (const char16_t* p = path; *p; ++p) {
        if (*p == u'\\' || *p == u':') leaf = p + 1;
    }
    return leaf;
}

void CopyBytes(void* to, const void* from, size_t n) {
    auto* dst = static_cast<uint8_t*>(to);
    const auto* src = static_cast<const uint8_t*>(from);
    for (size_t i = 0; i < n; ++i)
        dst[i] = src[i];
}

size_t WideLength(const char16_t* text) {
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// Gives the open file the name `leaf` inside its folder, through a new FileName in its info.
bool RenameOpenFile(efi::Shell* shell, efi::ShellFile handle, const char16_t* leaf) {
    efi::FileInfo* info = shell->GetFileInfo(handle);
    if (!info) return false;
    const size_t nameUnits = WideLength(leaf) + 1;
    const size_t size = offsetof(efi::FileInfo, FileName) + nameUnits * sizeof(char16_t);
    auto* renamed = static_cast<efi::FileInfo*>(HeapAlloc(size));
    bool ok = false;
    if (renamed) {
        CopyBytes(renamed, info, offsetof(efi::FileInfo, FileName));
        renamed->Size = size;
        CopyBytes(renamed->FileName, leaf, nameUnits * sizeof(char16_t));
        ok = !efi::Failed(shell->SetFileInfo(handle, renamed));
        HeapFree(renamed);
    }
    efi::Boot()->FreePool(info);
    return ok;
}

bool RenameByName(efi::Shell* shell, const char16_t* name, const char16_t* leaf) {
    efi::ShellFile handle = nullptr;
    if (efi::Failed(shell->OpenFileByName(name, &handle, efi::kFileRead | efi::kFileWrite))) {
        return false;
    }
    bool renamed = RenameOpenFile(shell, handle, leaf);
    return !efi::Failed(shell->CloseFile(handle)) && renamed;
}

bool NameInUse(efi::Shell* shell, const char16_t* name) {
    efi::ShellFile handle = nullptr;
    if (efi::Failed(shell->OpenFileByName(name, &handle, efi::kFileRead))) return false;
    shell->CloseFile(handle);
    return true;
}

// A name beside `path` that nothing has: `path`, a random number, ".old"; nullptr when none
// was found.
char16_t* FreshAsideName(efi::Shell* shell, const char* path) {
    constexpr int kTries = 32;
    const size_t cap = TextLength(path) + 14;
    char* narrow = static_cast<char*>(HeapAlloc(cap));
    char16_t* wide = nullptr;
    for (int i = 0; narrow && !wide && i < kTries; ++i) {
        Format(narrow, cap, "%s.%08X.old", path, static_cast<unsigned>(FreshNameNumber()));
        wide = uefi::WidenPath(narrow);
        if (wide && NameInUse(shell, wide)) {
            HeapFree(wide);
            wide = nullptr;
        }
    }
    HeapFree(narrow);
    return wide;
}

}  // namespace

File* FileOpen(const char* path, FileMode mode) {
    efi::Shell* shell = FindShell();
    if (!shell) return nullptr;
    WidePath name(path);
    if (!name.get()) return nullptr;
    efi::ShellFile handle = OpenHandle(shell, name.get(), mode);
    if (!handle) return nullptr;
    auto* file = static_cast<File*>(HeapAlloc(sizeof(File)));
    if (!file) {
        shell->CloseFile(handle);
        return nullptr;
    }
    file->handle = handle;
    return file;
}

size_t FileRead(File* file, void* buf, size_t len) {
    auto* bytes = static_cast<uint8_t*>(buf);
    size_t done = 0;
    while (done < len) {
        uintptr_t n = len - done;
        if (efi::Failed(FindShell()->ReadFile(file->handle, &n, bytes + done)) || n == 0) break;
        done += n;
    }
    return done;
}

size_t FileWrite(File* file, const void* buf, size_t len) {
    uintptr_t n = len;
    if (efi::Failed(FindShell()->WriteFile(file->handle, &n, const_cast<void*>(buf)))) return 0;
    return n;
}

bool FileSeek(File* file, uint64_t offset) {
    return !efi::Failed(FindShell()->SetFilePosition(file->handle, offset));
}

bool FileSize(File* file, uint64_t* size) {
    return !efi::Failed(FindShell()->GetFileSize(file->handle, size));
}

bool FileClose(File* file) {
    efi::Shell* shell = FindShell();
    bool ok = !efi::Failed(shell->FlushFile(file->handle));
    ok = !efi::Failed(shell->CloseFile(file->handle)) && ok;
    HeapFree(file);
    return ok;
}

bool FileDelete(const char* path) {
    efi::Shell* shell = FindShell();
    if (!shell) return false;
    WidePath name(path);
    return name.get() && !efi::Failed(shell->DeleteFileByName(name.get()));
}

PathKind GetPathKind(const char* path) {
    efi::Shell* shell = FindShell();
    WidePath name(path);
    efi::ShellFile handle = nullptr;
    if (!shell || !name.get() ||
        efi::Failed(shell->OpenFileByName(name.get(), &handle, efi::kFileRead))) {
        return PathKind::None;
    }
    efi::FileInfo* info = shell->GetFileInfo(handle);
    shell->CloseFile(handle);
    // A file that opens but tells nothing of itself is not taken for a regular one.
    const bool regular = info && !(info->Attribute & efi::kFileDirectory);
    if (info) efi::Boot()->FreePool(info);
    return regular ? PathKind::Regular : PathKind::Other;
}

// The file protocol renames by a new FileName in the file's info, inside the file's folder, and
// refuses a name that is taken. So the old file is first renamed aside, the new one then takes
// its name, and only then is the old one deleted; should the second rename fail, the old file
// gets its name back.
bool FileReplace(const char* from, const char* to) {
    efi::Shell* shell = FindShell();
    if (!shell || GetPathKind(to) == PathKind::Other) return false;
    WidePath source(from);
    WidePath target(to);
    if (!source.get() || !target.get()) return false;
    const char16_t* leaf = LeafName(target.get());
    char16_t* aside = nullptr;
    if (NameInUse(shell, target.get())) {
        aside = FreshAsideName(shell, to);
        if (!aside || !RenameByName(shell, target.get(), LeafName(aside))) {
            HeapFree(aside);
            return false;
        }
    }
    const bool renamed = RenameByName(shell, source.get(), leaf);
    if (aside && renamed) shell->DeleteFileByName(aside);
    if (aside && !renamed) RenameByName(shell, aside, leaf);
    HeapFree(aside);
    return renamed;
}

// The file protocol has no exclusive create: its create opens a file of that name as it is. So
// the name is looked up first, and the file that was created must be empty and no folder. In
// the shell nothing else runs between the look-up and the create, so no one can place a name
// there in between; a file system that some other code writes at the same time could, and then
// the new file is refused only when that file is not empty. There are no links to follow.
File* FileCreateNew(const char* path, bool* taken) {
    *taken = false;
    efi::Shell* shell = FindShell();
    WidePath name(path);
    if (!shell || !name.get()) return nullptr;
    if (NameInUse(shell, name.get())) {
        *taken = true;
        return nullptr;
    }
    efi::ShellFile handle = nullptr;
    if (efi::Failed(shell->CreateFile(name.get(), 0, &handle))) return nullptr;
    efi::FileInfo* info = shell->GetFileInfo(handle);
    const bool fresh = info && info->FileSize == 0 && !(info->Attribute & efi::kFileDirectory);
    if (info) efi::Boot()->FreePool(info);
    if (!fresh) {
        // Not ours: it was there after all.
        shell->CloseFile(handle);
        *taken = true;
        return nullptr;
    }
    auto* file = static_cast<File*>(HeapAlloc(sizeof(File)));
    if (!file) {
        shell->DeleteFile(handle);
        return nullptr;
    }
    file->handle = handle;
    return file;
}

// The firmware need not offer random numbers, and nothing else runs in the shell to foresee
// them: the time-stamp counter and a count of calls make names that are not taken.
uint32_t FreshNameNumber() {
    static uint32_t calls = 0;
    const uint64_t tsc = __builtin_ia32_rdtsc();
    return static_cast<uint32_t>(tsc) ^ static_cast<uint32_t>(tsc >> 32) ^ (++calls * 0x9E3779B9u);
}

TargetKind GetTargetKind(const char* path) {
    efi::Shell* shell = FindShell();
    WidePath name(path);
    efi::ShellFile handle = nullptr;
    if (!shell || !name.get() ||
        efi::Failed(shell->OpenFileByName(name.get(), &handle, efi::kFileRead))) {
        return TargetKind::Absent;
    }
    efi::FileInfo* info = shell->GetFileInfo(handle);
    shell->CloseFile(handle);
    const uint64_t attributes = info ? info->Attribute : efi::kFileDirectory;
    if (info) efi::Boot()->FreePool(info);
    if (attributes & efi::kFileDirectory) return TargetKind::NotRegular;
    if (attributes & efi::kFileReadOnly) return TargetKind::Unwritable;
    // A volume that cannot be written refuses the open for writing, which changes nothing.
    if (efi::Failed(shell->OpenFileByName(name.get(), &handle, efi::kFileRead | efi::kFileWrite)))
        return TargetKind::Unwritable;
    shell->CloseFile(handle);
    return TargetKind::Writable;
}

}  // namespace plat
