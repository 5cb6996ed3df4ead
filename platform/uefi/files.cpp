// Files of the UEFI machine through the shell protocol, so that relative names resolve against
// the shell's current directory as they do for a command typed at its prompt.
#include "platform/platform.h"
#include "platform/uefi/efi.h"
#include "platform/uefi/wide_text.h"

namespace plat {

struct File {
    efi::ShellFile handle;
};

namespace {

efi::Shell* FindShell() {
    static efi::Shell* shell = nullptr;
    static bool looked = false;
    if (looked) return shell;
    looked = true;
    void* found = nullptr;
    if (efi::Failed(efi::Boot()->LocateProtocol(&efi::kShellGuid, nullptr, &found))) return nullptr;
    auto* candidate = static_cast<efi::Shell*>(found);
    // Version 1 shells have a different table; their file calls would land elsewhere.
    if (candidate && candidate->MajorVersion >= 2) shell = candidate;
    return shell;
}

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

}  // namespace plat
