// The kit's driver as a kernel service: its file written from the copy the DLL carries, the
// service registered, started, stopped and removed through the service manager.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace myio {

// The DLL's own module, where the driver's image is kept as a resource.
void SetKitModule(HMODULE module);

// Each 0 or the Windows error of the failing step.
DWORD InstallDriver();
DWORD UninstallDriver();
// Installed if it was not, then started (running already counts as started).
DWORD StartDriver();
bool DriverInstalled();

}  // namespace myio
