// A stand-in for FTDI's D2XX library (FTD2XX.dll) for the Wine tests: it exports the fourteen
// FT_* entry points kavrin.exe loads at run time and answers them from a bench board's FTDI
// chips, so that the program's own loading and D2XX path run against the bench's adapters and
// debug interfaces.
//
//   ECBENCH_FTD2XX=4f85+vuxspi   the board, as ECBENCH names one (ECBENCH itself must stay unset,
//                                or the program runs in bench mode and never loads the library)
//   ECBENCH_FTD2XX_LOG=file      the summary line, then the problems the models saw, written
//                                again at every FT_Close
//
// Without ECBENCH_FTD2XX (or with a board that cannot be built) the library lists no device. The
// board is built at the first call and lives until the library is unloaded; its clock runs on
// the calls alone.
#include <windows.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bench/harness/bench_mode.h"

namespace {

using FtStatus = ULONG;

constexpr FtStatus kFtOk = 0;
constexpr FtStatus kFtInvalidHandle = 1;
constexpr FtStatus kFtDeviceNotFound = 2;
constexpr FtStatus kFtInvalidParameter = 6;
constexpr FtStatus kFtNotSupported = 17;

constexpr DWORD kListNumberOnly = 0x80000000;
constexpr DWORD kOpenBySerial = 1;
constexpr DWORD kOpenByDescription = 2;
constexpr DWORD kUsbIdFt2232 = 0x04036010;  // vendor 0403, product 6010
constexpr DWORD kUsbIdFt4232 = 0x04036011;

std::unique_ptr<bench::Board>& TheBoard() {
    static std::unique_ptr<bench::Board> board;
    static bool built = false;
    if (built) return board;
    built = true;
    const char* text = std::getenv("ECBENCH_FTD2XX");
    if (!text || !*text) return board;
    std::string error;
    board = bench::MakeBenchBoard(text, error);
    if (!board) std::fprintf(stderr, "ECBENCH_FTD2XX=%s: %s\n", text, error.c_str());
    return board;
}

const ftdi::DeviceOps* Ops() {
    std::unique_ptr<bench::Board>& board = TheBoard();
    return board ? &board->FtdiDevices().Ops() : nullptr;
}

// The summary bench mode prints, for the test to look at once the program has ended.
void WriteLog() {
    const char* path = std::getenv("ECBENCH_FTD2XX_LOG");
    std::unique_ptr<bench::Board>& board = TheBoard();
    if (!path || !*path || !board) return;
    std::FILE* log = std::fopen(path, "wb");  // the test reads LF line ends
    if (!log) return;
    uint64_t trips = 0;
    for (size_t i = 0; i < board->FtdiCount(); ++i)
        trips += board->Ftdi(i).Counters().RoundTrips();
    const uint64_t us = board->Clock().NowUs();
    const std::vector<std::string> problems = board->Problems();
    std::fprintf(log,
                 "bench: %" PRIu64 ".%06" PRIu64 " s predicted on real hardware, %" PRIu64
                 " USB round trips, %zu protocol problems\n",
                 us / 1000000, us % 1000000, trips, problems.size());
    for (const std::string& p : problems)
        std::fprintf(log, "bench problem: %s\n", p.c_str());
    std::fclose(log);
}

bool SameText(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

}  // namespace

extern "C" {

__declspec(dllexport) FtStatus WINAPI FT_ListDevices(PVOID arg1, PVOID arg2, DWORD flags) {
    (void)arg2;
    if (!(flags & kListNumberOnly)) return kFtNotSupported;
    uint32_t n = 0;
    if (const ftdi::DeviceOps* ops = Ops()) ops->count(ops->ctx, &n);
    *static_cast<DWORD*>(arg1) = n;
    return kFtOk;
}

__declspec(dllexport) FtStatus WINAPI FT_Open(int index, PVOID* handle) {
    *handle = nullptr;
    const ftdi::DeviceOps* ops = Ops();
    if (!ops || index < 0) return kFtDeviceNotFound;
    return static_cast<FtStatus>(ops->open(ops->ctx, static_cast<uint32_t>(index), handle));
}

__declspec(dllexport) FtStatus WINAPI
    FT_GetDeviceInfo(PVOID handle, ULONG* type, LPDWORD id, PCHAR serial, PCHAR description,
                     LPVOID dummy) {
    (void)dummy;
    const ftdi::DeviceOps* ops = Ops();
    if (!ops) return kFtInvalidHandle;
    ftdi::DeviceInfo info{};
    const int status = ops->info(ops->ctx, handle, &info);
    if (status != ftdi::kFtOk) return static_cast<FtStatus>(status);
    if (type) *type = info.type;
    if (id) *id = info.type == ftdi::kTypeFt4232H ? kUsbIdFt4232 : kUsbIdFt2232;
    if (serial) std::memcpy(serial, info.serial, sizeof info.serial);
    if (description) std::memcpy(description, info.description, sizeof info.description);
    return kFtOk;
}

// By serial number or description, as the driver's list gives them.
__declspec(dllexport) FtStatus WINAPI FT_OpenEx(PVOID arg, DWORD flags, PVOID* handle) {
    *handle = nullptr;
    const ftdi::DeviceOps* ops = Ops();
    if (!ops) return kFtDeviceNotFound;
    if (flags != kOpenBySerial && flags != kOpenByDescription) return kFtInvalidParameter;
    uint32_t n = 0;
    ops->count(ops->ctx, &n);
    for (uint32_t i = 0; i < n; ++i) {
        PVOID h = nullptr;
        if (ops->open(ops->ctx, i, &h) != ftdi::kFtOk) continue;
        ftdi::DeviceInfo info{};
        ops->info(ops->ctx, h, &info);
        const char* name = flags == kOpenBySerial ? info.serial : info.description;
        if (SameText(name, static_cast<const char*>(arg))) {
            *handle = h;
            return kFtOk;
        }
        ops->close(ops->ctx, h);
    }
    return kFtDeviceNotFound;
}

__declspec(dllexport) FtStatus WINAPI FT_Close(PVOID handle) {
    const ftdi::DeviceOps* ops = Ops();
    if (!ops) return kFtInvalidHandle;
    const auto status = static_cast<FtStatus>(ops->close(ops->ctx, handle));
    WriteLog();
    return status;
}

__declspec(dllexport) FtStatus WINAPI FT_SetLatencyTimer(PVOID handle, UCHAR ms) {
    const ftdi::DeviceOps* ops = Ops();
    return ops ? static_cast<FtStatus>(ops->setLatency(ops->ctx, handle, ms)) : kFtInvalidHandle;
}

__declspec(dllexport) FtStatus WINAPI FT_SetBitMode(PVOID handle, UCHAR mask, UCHAR mode) {
    const ftdi::DeviceOps* ops = Ops();
    return ops ? static_cast<FtStatus>(ops->setBitMode(ops->ctx, handle, mask, mode))
               : kFtInvalidHandle;
}

__declspec(dllexport) FtStatus WINAPI
    FT_Write(PVOID handle, LPVOID buf, DWORD len, LPDWORD written) {
    *written = 0;
    const ftdi::DeviceOps* ops = Ops();
    if (!ops) return kFtInvalidHandle;
    uint32_t n = 0;
    const int status = ops->write(ops->ctx, handle, static_cast<const uint8_t*>(buf), len, &n);
    *written = n;
    return static_cast<FtStatus>(status);
}

__declspec(dllexport) FtStatus WINAPI FT_GetQueueStatus(PVOID handle, DWORD* waiting) {
    *waiting = 0;
    const ftdi::DeviceOps* ops = Ops();
    if (!ops) return kFtInvalidHandle;
    uint32_t n = 0;
    const int status = ops->queueStatus(ops->ctx, handle, &n);
    *waiting = n;
    return static_cast<FtStatus>(status);
}

__declspec(dllexport) FtStatus WINAPI FT_Read(PVOID handle, LPVOID buf, DWORD len, LPDWORD got) {
    *got = 0;
    const ftdi::DeviceOps* ops = Ops();
    if (!ops) return kFtInvalidHandle;
    uint32_t n = 0;
    const int status = ops->read(ops->ctx, handle, static_cast<uint8_t*>(buf), len, &n);
    *got = n;
    return static_cast<FtStatus>(status);
}

// The UART's settings and events mean nothing to a channel in MPSSE mode.
__declspec(dllexport) FtStatus WINAPI
    FT_SetEventNotification(PVOID handle, DWORD mask, PVOID param) {
    (void)mask;
    (void)param;
    return handle ? kFtOk : kFtInvalidHandle;
}

__declspec(dllexport) FtStatus WINAPI FT_SetBaudRate(PVOID handle, ULONG baud) {
    (void)baud;
    return handle ? kFtOk : kFtInvalidHandle;
}

__declspec(dllexport) FtStatus WINAPI
    FT_SetDataCharacteristics(PVOID handle, UCHAR bits, UCHAR stop, UCHAR parity) {
    (void)bits;
    (void)stop;
    (void)parity;
    return handle ? kFtOk : kFtInvalidHandle;
}

// No virtual COM port is loaded for a channel the program drives directly.
__declspec(dllexport) FtStatus WINAPI FT_GetComPortNumber(PVOID handle, LPLONG port) {
    *port = -1;
    return handle ? kFtOk : kFtInvalidHandle;
}

}  // extern "C"
