// The kernel's i2c-dev devices.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "hostio/i2c_dev.h"

namespace i2cdev {
namespace {

const DeviceOps* installed = nullptr;

int Open(void*, const char* path) {
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
}

int Ioctl(void*, int fd, unsigned long request, void* arg) {
    return ::ioctl(fd, request, arg) >= 0 ? 0 : -errno;
}

void Close(void*, int fd) {
    ::close(fd);
}

}  // namespace

const DeviceOps kMachineDevices{nullptr, Open, Ioctl, Close};

const DeviceOps& Devices() {
    return installed ? *installed : kMachineDevices;
}

void InstallI2cDevices(const DeviceOps* ops) {
    installed = ops;
}

}  // namespace i2cdev
