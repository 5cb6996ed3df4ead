#include "hostio/myio/driver_service.h"

#include <stdint.h>

#include "hostio/myio/myio_api.h"

namespace myio {
namespace {

HMODULE kitModule = nullptr;

// The resource of the DLL that holds the driver's image (driver_image.rc).
constexpr char kDriverResource[] = "ECMYIODRIVER";
constexpr size_t kPathCap = MAX_PATH;
constexpr int kFreshNameTries = 16;

// Closes a service-manager handle at the end of a scope.
struct ServiceHandle {
    SC_HANDLE handle;
    ~ServiceHandle() {
        if (handle) CloseServiceHandle(handle);
    }
};

// %SystemRoot%\System32\drivers\EcMyioPort.sys; false when it does not fit.
bool DriverPath(wchar_t* path) {
    UINT n = GetSystemDirectoryW(path, kPathCap);
    if (n == 0 || n >= kPathCap) return false;
    return wsprintfW(path + n, L"\\drivers\\%s", kDriverFileName) > 0 &&
           lstrlenW(path) < static_cast<int>(kPathCap) - 16;
}

bool DriverImage(const void** data, DWORD* size) {
    HRSRC found = FindResourceA(kitModule, kDriverResource, MAKEINTRESOURCEA(10));  // RT_RCDATA
    if (!found) return false;
    HGLOBAL loaded = LoadResource(kitModule, found);
    *data = loaded ? LockResource(loaded) : nullptr;
    *size = SizeofResource(kitModule, found);
    return *data && *size;
}

// The whole image to a fresh file beside `path`, created exclusively, then renamed over it: no
// name anyone else could have placed is written through.
DWORD WriteDriverFile(const wchar_t* path) {
    const void* data = nullptr;
    DWORD size = 0;
    if (!DriverImage(&data, &size)) return ERROR_RESOURCE_DATA_NOT_FOUND;
    wchar_t fresh[kPathCap + 16];
    for (int i = 0; i < kFreshNameTries; ++i) {
        wsprintfW(fresh, L"%s.%08X.tmp", path, GetTickCount() ^ (static_cast<DWORD>(i) << 20));
        HANDLE file = CreateFileW(fresh, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return GetLastError();
        }
        DWORD written = 0;
        BOOL ok = WriteFile(file, data, size, &written, nullptr) && written == size;
        DWORD error = ok ? ERROR_SUCCESS : GetLastError();
        CloseHandle(file);
        if (ok && !MoveFileExW(fresh, path, MOVEFILE_REPLACE_EXISTING)) error = GetLastError();
        if (error) DeleteFileW(fresh);
        return error;
    }
    return ERROR_FILE_EXISTS;
}

DWORD Register(SC_HANDLE manager, const wchar_t* path) {
    ServiceHandle service{CreateServiceW(manager, kServiceName, kServiceName, SERVICE_QUERY_STATUS,
                                         SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START,
                                         SERVICE_ERROR_NORMAL, path, nullptr, nullptr, nullptr,
                                         nullptr, nullptr)};
    if (service.handle || GetLastError() == ERROR_SERVICE_EXISTS) return ERROR_SUCCESS;
    return GetLastError();
}

}  // namespace

void SetKitModule(HMODULE module) {
    kitModule = module;
}

DWORD InstallDriver() {
    ServiceHandle manager{
        OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE)};
    if (!manager.handle) return GetLastError();
    wchar_t path[kPathCap];
    if (!DriverPath(path)) return ERROR_BUFFER_OVERFLOW;
    if (DWORD error = WriteDriverFile(path)) return error;
    return Register(manager.handle, path);
}

DWORD UninstallDriver() {
    ServiceHandle manager{OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT)};
    if (!manager.handle) return GetLastError();
    ServiceHandle service{
        OpenServiceW(manager.handle, kServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE)};
    if (!service.handle) return GetLastError();
    SERVICE_STATUS status{};
    ControlService(service.handle, SERVICE_CONTROL_STOP, &status);
    if (!DeleteService(service.handle) && GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE)
        return GetLastError();
    wchar_t path[kPathCap];
    if (DriverPath(path)) DeleteFileW(path);
    return ERROR_SUCCESS;
}

DWORD StartDriver() {
    ServiceHandle manager{OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT)};
    if (!manager.handle) return GetLastError();
    ServiceHandle service{OpenServiceW(manager.handle, kServiceName, SERVICE_START)};
    if (!service.handle && GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) {
        if (DWORD error = InstallDriver()) return error;
        service.handle = OpenServiceW(manager.handle, kServiceName, SERVICE_START);
    }
    if (!service.handle) return GetLastError();
    if (StartServiceW(service.handle, 0, nullptr) ||
        GetLastError() == ERROR_SERVICE_ALREADY_RUNNING)
        return ERROR_SUCCESS;
    return GetLastError();
}

bool DriverInstalled() {
    ServiceHandle manager{OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT)};
    if (!manager.handle) return false;
    ServiceHandle service{OpenServiceW(manager.handle, kServiceName, SERVICE_QUERY_STATUS)};
    return service.handle != nullptr;
}

}  // namespace myio
