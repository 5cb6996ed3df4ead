// One whole append on Linux: O_APPEND makes the kernel put each write at the file's end as one
// step, so a line written by one write() never interleaves with another process's line.
// O_NOFOLLOW refuses a link, O_NONBLOCK keeps a FIFO from holding the open, and the file opened
// must be a regular one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

namespace plat {
namespace {

bool WriteOnce(int fd, const void* data, size_t len) {
    ssize_t n = 0;
    do {
        n = write(fd, data, len);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(len);
}

}  // namespace

bool AppendWhole(const char* path, const void* data, size_t len) {
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                                  O_CLOEXEC,
                        0666);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && WriteOnce(fd, data, len);
    ok = close(fd) == 0 && ok;
    return ok;
}

}  // namespace plat
