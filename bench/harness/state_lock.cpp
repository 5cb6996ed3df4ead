#include "bench/harness/state_lock.h"

#include <chrono>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

namespace bench {
namespace {

// How often a waiting run tries the lock again.
constexpr auto kRetry = std::chrono::milliseconds(20);

std::string LockPath(const std::string& folder) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    return path + kStateLockName;
}

#ifdef _WIN32

intptr_t OpenLockFile(const std::string& path, std::string& error) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = "cannot open its lock file " + path;
        return -1;
    }
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        error = "its lock file " + path + " is not a regular file";
        return -1;
    }
    return reinterpret_cast<intptr_t>(h);
}

bool TryLock(intptr_t handle) {
    OVERLAPPED at{};
    return LockFileEx(reinterpret_cast<HANDLE>(handle),
                      LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

void CloseLockFile(intptr_t handle) {
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

void Pause() {
    Sleep(static_cast<DWORD>(kRetry.count()));
}

#else

intptr_t OpenLockFile(const std::string& path, std::string& error) {
    // Not through a link, and without waiting on a FIFO someone put there.
    const int fd =
        open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open its lock file " + path;
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        error = "its lock file " + path + " is not a regular file";
        return -1;
    }
    return fd;
}

bool TryLock(intptr_t handle) {
    return flock(static_cast<int>(handle), LOCK_EX | LOCK_NB) == 0;
}

void CloseLockFile(intptr_t handle) {
    close(static_cast<int>(handle));
}

void Pause() {
    const timespec pause{0, std::chrono::nanoseconds(kRetry).count()};
    nanosleep(&pause, nullptr);
}

#endif

}  // namespace

StateLock::~StateLock() {
    if (handle_ != -1) CloseLockFile(handle_);
}

bool StateLock::Take(const std::string& folder, uint32_t waitSeconds, std::string& error) {
    const std::string path = LockPath(folder);
    const intptr_t handle = OpenLockFile(path, error);
    if (handle == -1) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
    while (!TryLock(handle)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            CloseLockFile(handle);
            error = "the state folder is in use by another run";
            if (waitSeconds > 0) error += " (waited " + std::to_string(waitSeconds) + " s)";
            return false;
        }
        Pause();
    }
    handle_ = handle;
    return true;
}

}  // namespace bench
