// Linux's i2c-dev character devices (/dev/i2c-N, one an I2C or SMBus adapter) as kavrin's /spb
// uses them: open, the adapter's ioctls (I2C_FUNCS, I2C_SLAVE, I2C_SMBUS of linux/i2c-dev.h) and
// close, as one record of operations so that a bench adapter can stand behind the same calls;
// InstallI2cDevices is the one place a provider plugs in. The ioctls keep the kernel's meaning:
// `arg` is what ioctl(2) is given (a pointer, or I2C_SLAVE's address as a number).
#pragma once

namespace i2cdev {

struct DeviceOps {
    void* ctx;
    // open(path, O_RDWR): a descriptor, or -errno.
    int (*open)(void* ctx, const char* path);
    // ioctl(fd, request, arg): 0 on success, or -errno.
    int (*ioctl)(void* ctx, int fd, unsigned long request, void* arg);
    void (*close)(void* ctx, int fd);
};

// The machine's own (the kernel's).
extern const DeviceOps kMachineDevices;

// The provider in use: the one installed, else the machine's.
const DeviceOps& Devices();
// Puts a provider in place of the machine's (the bench, tests); nullptr puts the machine's back.
void InstallI2cDevices(const DeviceOps* ops);

}  // namespace i2cdev
