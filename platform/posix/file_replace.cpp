// Replacing a file on Linux: the new file is created with O_EXCL beside its target, which never
// opens a name that exists (O_NOFOLLOW keeps it so for a link), and rename() puts it in place in
// one step, replacing a link itself rather than the file it points to.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/hosted/stdio_file.h"

namespace plat {

bool FileReplace(const char* from, const char* to) {
    return std::rename(from, to) == 0;
}

File* FileCreateNew(const char* path, bool* taken) {
    *taken = false;
    const int fd =
        open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        *taken = errno == EEXIST;
        return nullptr;
    }
    FILE* fp = fdopen(fd, "wb");
    if (!fp) close(fd);
    File* file = WrapStream(fp);
    if (!file) unlink(path);
    return file;
}

uint32_t FreshNameNumber() {
    uint32_t number = 0;
    if (getrandom(&number, sizeof number, GRND_NONBLOCK) == sizeof number) return number;
    // Early in a boot the kernel may not have its randomness yet: the time and the process will
    // do, since a name that is taken is only tried again.
    static uint32_t calls = 0;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(now.tv_nsec) ^ (static_cast<uint32_t>(getpid()) << 16) ^ ++calls;
}

TargetKind GetTargetKind(const char* path) {
    struct stat info {};
    if (lstat(path, &info) != 0) return TargetKind::Absent;
    if (S_ISLNK(info.st_mode)) return TargetKind::Link;
    if (!S_ISREG(info.st_mode)) return TargetKind::NotRegular;
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return TargetKind::Unwritable;
    if (faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) return TargetKind::Unwritable;
    return TargetKind::Writable;
}

}  // namespace plat
