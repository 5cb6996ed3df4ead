/*
 * Routes device access to an installed provider record, kept by pointer, so it must outlive its
 * use.
 */
#include "debugif/ftdi_device.h"

namespace ftdi {
namespace {

const DeviceOps* installed = nullptr;

}  // namespace

const DeviceOps& Devices() {
    return installed ? *installed : kMachineDevices;
}

void InstallFtdiDevices(const DeviceOps* ops) {
    installed = ops;
}

}  // namespace ftdi
