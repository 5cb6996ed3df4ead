// The part of the UEFI interfaces the tools use, written from the published tables: the system
// table, boot and runtime services, simple text in/out, the shell and its parameters protocol.
// Only the members we call are typed; the others are kept as opaque slots so that every offset
// stays right. Built with mingw-w64, whose default calling convention is the UEFI one on both
// x86-64 (Microsoft x64) and IA-32 (cdecl), so no calling-convention attribute is needed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace efi {

using Status = uintptr_t;  // UINTN: 32 bits on IA-32, 64 on x86-64
using Handle = void*;
using Event = void*;
using Char16 = char16_t;
using Boolean = uint8_t;
using Slot = void*;  // a table entry we never call

constexpr Status kErrorBit = Status{1} << (sizeof(Status) * 8 - 1);
constexpr Status kSuccess = 0;
constexpr Status kInvalidParameter = kErrorBit | 2;
constexpr Status kUnsupported = kErrorBit | 3;
constexpr Status kBufferTooSmall = kErrorBit | 5;
constexpr Status kNotReady = kErrorBit | 6;
constexpr Status kOutOfResources = kErrorBit | 9;
constexpr Status kNotFound = kErrorBit | 14;
constexpr Status kAborted = kErrorBit | 21;

inline bool Failed(Status s) {
    return (s & kErrorBit) != 0;
}

struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

struct TableHeader {
    uint64_t signature;
    uint32_t revision;
    uint32_t headerSize;
    uint32_t crc32;
    uint32_t reserved;
};

// ---- Simple text input / output ---------------------------------------------------------------

struct InputKey {
    uint16_t scanCode;
    Char16 unicodeChar;
};

struct SimpleTextInput {
    Status (*Reset)(SimpleTextInput* self, Boolean extended);
    Status (*ReadKeyStroke)(SimpleTextInput* self, InputKey* key);
    Event WaitForKey;
};

struct SimpleTextOutputMode {
    int32_t MaxMode;
    int32_t Mode;
    int32_t Attribute;
    int32_t CursorColumn;
    int32_t CursorRow;
    Boolean CursorVisible;
};

struct SimpleTextOutput {
    Status (*Reset)(SimpleTextOutput* self, Boolean extended);
    Status (*OutputString)(SimpleTextOutput* self, const Char16* text);
    Slot TestString;
    Status (*QueryMode)(SimpleTextOutput* self, uintptr_t mode, uintptr_t* cols, uintptr_t* rows);
    Status (*SetMode)(SimpleTextOutput* self, uintptr_t mode);
    Status (*SetAttribute)(SimpleTextOutput* self, uintptr_t attribute);
    Status (*ClearScreen)(SimpleTextOutput* self);
    Status (*SetCursorPosition)(SimpleTextOutput* self, uintptr_t col, uintptr_t row);
    Status (*EnableCursor)(SimpleTextOutput* self, Boolean visible);
    SimpleTextOutputMode* Mode;
};

// Scan codes of keys without a character.
constexpr uint16_t kScanUp = 0x01;
constexpr uint16_t kScanDown = 0x02;
constexpr uint16_t kScanRight = 0x03;
constexpr uint16_t kScanLeft = 0x04;
constexpr uint16_t kScanPageUp = 0x09;
constexpr uint16_t kScanPageDown = 0x0A;
constexpr uint16_t kScanEscape = 0x17;

// ---- Runtime services -------------------------------------------------------------------------

struct Time {
    uint16_t Year;
    uint8_t Month;
    uint8_t Day;
    uint8_t Hour;
    uint8_t Minute;
    uint8_t Second;
    uint8_t Pad1;
    uint32_t Nanosecond;
    int16_t TimeZone;
    uint8_t Daylight;
    uint8_t Pad2;
};

struct RuntimeServices {
    TableHeader Hdr;
    Status (*GetTime)(Time* time, void* capabilities);
    // SetTime and the rest are never called.
};

// ---- Boot services ----------------------------------------------------------------------------

constexpr uint32_t kLoaderData = 2;                // EfiLoaderData, the pool type of a program
constexpr uint32_t kOpenGetProtocol = 0x00000002;  // OpenProtocol without taking ownership

struct BootServices {
    TableHeader Hdr;
    Slot RaiseTPL;
    Slot RestoreTPL;
    Slot AllocatePages;
    Slot FreePages;
    Slot GetMemoryMap;
    Status (*AllocatePool)(uint32_t poolType, uintptr_t size, void** buffer);
    Status (*FreePool)(void* buffer);
    Slot CreateEvent;
    Slot SetTimer;
    Status (*WaitForEvent)(uintptr_t count, Event* events, uintptr_t* index);
    Slot SignalEvent;
    Slot CloseEvent;
    Slot CheckEvent;
    Slot InstallProtocolInterface;
    Slot ReinstallProtocolInterface;
    Slot UninstallProtocolInterface;
    Slot HandleProtocol;
    Slot Reserved;
    Slot RegisterProtocolNotify;
    Slot LocateHandle;
    Slot LocateDevicePath;
    Slot InstallConfigurationTable;
    Slot LoadImage;
    Slot StartImage;
    Status (*Exit)(Handle image, Status status, uintptr_t dataSize, Char16* data);
    Slot UnloadImage;
    Slot ExitBootServices;
    Slot GetNextMonotonicCount;
    Status (*Stall)(uintptr_t microseconds);
    Status (*SetWatchdogTimer)(uintptr_t timeout, uint64_t code, uintptr_t dataSize, Char16* data);
    Slot ConnectController;
    Slot DisconnectController;
    Status (*OpenProtocol)(Handle handle, const Guid* protocol, void** iface, Handle agent,
                           Handle controller, uint32_t attributes);
    Slot CloseProtocol;
    Slot OpenProtocolInformation;
    Slot ProtocolsPerHandle;
    Slot LocateHandleBuffer;
    Status (*LocateProtocol)(const Guid* protocol, void* registration, void** iface);
};

// ---- System table -----------------------------------------------------------------------------

struct SystemTable {
    TableHeader Hdr;
    Char16* FirmwareVendor;
    uint32_t FirmwareRevision;
    Handle ConsoleInHandle;
    SimpleTextInput* ConIn;
    Handle ConsoleOutHandle;
    SimpleTextOutput* ConOut;
    Handle StandardErrorHandle;
    SimpleTextOutput* StdErr;
    RuntimeServices* RuntimeServices;
    BootServices* BootServices;
    uintptr_t NumberOfTableEntries;
    void* ConfigurationTable;
};

// ---- Shell ------------------------------------------------------------------------------------

using ShellFile = void*;

constexpr uint64_t kFileRead = 0x1;
constexpr uint64_t kFileWrite = 0x2;
constexpr uint64_t kFileCreate = 0x8000000000000000ULL;

// What the file system says of a file. Setting it with another FileName renames the file inside
// its folder.
struct FileInfo {
    uint64_t Size;  // of the whole record, the name's terminating NUL included
    uint64_t FileSize;
    uint64_t PhysicalSize;
    Time CreateTime;
    Time LastAccessTime;
    Time ModificationTime;
    uint64_t Attribute;
    Char16 FileName[1];
};
constexpr uint64_t kFileReadOnly = 0x1;
constexpr uint64_t kFileDirectory = 0x10;

// The shell parameters protocol installed on the image handle of a program the shell starts.
struct ShellParameters {
    Char16** Argv;
    uintptr_t Argc;
    ShellFile StdIn;
    ShellFile StdOut;
    ShellFile StdErr;
};

// The shell protocol (version 2): file names given to it resolve against the shell's current
// directory.
struct Shell {
    Slot Execute;
    // The value of a shell variable (the shell keeps it: not to be freed), null when unset.
    const Char16* (*GetEnv)(const Char16* name);
    Slot SetEnv;
    Slot GetAlias;
    Slot SetAlias;
    Slot GetHelpText;
    Slot GetDevicePathFromMap;
    Slot GetMapFromDevicePath;
    Slot GetDevicePathFromFilePath;
    Slot GetFilePathFromDevicePath;
    Slot SetMap;
    Slot GetCurDir;
    Slot SetCurDir;
    Slot OpenFileList;
    Slot FreeFileList;
    Slot RemoveDupInFileList;
    Slot BatchIsActive;
    Slot IsRootShell;
    Slot EnablePageBreak;
    Slot DisablePageBreak;
    Slot GetPageBreak;
    Slot GetDeviceName;
    FileInfo* (*GetFileInfo)(ShellFile file);  // from the pool: the caller frees it
    Status (*SetFileInfo)(ShellFile file, const FileInfo* info);
    Status (*OpenFileByName)(const Char16* name, ShellFile* file, uint64_t mode);
    Status (*CloseFile)(ShellFile file);
    Status (*CreateFile)(const Char16* name, uint64_t attributes, ShellFile* file);
    Status (*ReadFile)(ShellFile file, uintptr_t* size, void* buffer);
    Status (*WriteFile)(ShellFile file, uintptr_t* size, void* buffer);
    Status (*DeleteFile)(ShellFile file);
    Status (*DeleteFileByName)(const Char16* name);
    Status (*GetFilePosition)(ShellFile file, uint64_t* position);
    Status (*SetFilePosition)(ShellFile file, uint64_t position);
    Status (*FlushFile)(ShellFile file);
    Slot FindFiles;
    Slot FindFilesInDir;
    Status (*GetFileSize)(ShellFile file, uint64_t* size);
    Slot OpenRoot;
    Slot OpenRootByHandle;
    Event ExecutionBreak;
    uint32_t MajorVersion;
    uint32_t MinorVersion;
};

constexpr Guid kShellParametersGuid = {
    0x752f3136, 0x4e16, 0x4fdc, {0xa2, 0x2a, 0xe5, 0xf4, 0x68, 0x12, 0xf4, 0xca}};
constexpr Guid kShellGuid = {
    0x6302d008, 0x7f9b, 0x4f30, {0x87, 0xac, 0x60, 0xc9, 0xfe, 0xf5, 0xda, 0x4e}};

// ---- Layout checks: the tables are shared with the firmware, so a wrong offset is a crash ----

constexpr size_t kPtr = sizeof(void*);
static_assert(sizeof(TableHeader) == 24);
static_assert(sizeof(Time) == 16);
static_assert(sizeof(InputKey) == 4);
static_assert(offsetof(SystemTable, FirmwareVendor) == 24);
static_assert(offsetof(SystemTable, ConIn) == (kPtr == 8 ? 48 : 36));
static_assert(offsetof(SystemTable, ConOut) == (kPtr == 8 ? 64 : 44));
static_assert(offsetof(SystemTable, RuntimeServices) == (kPtr == 8 ? 88 : 56));
static_assert(offsetof(SystemTable, BootServices) == (kPtr == 8 ? 96 : 60));
static_assert(offsetof(SimpleTextOutput, Mode) == 9 * kPtr);
static_assert(offsetof(RuntimeServices, GetTime) == 24);
static_assert(offsetof(BootServices, AllocatePool) == 24 + 5 * kPtr);
static_assert(offsetof(BootServices, WaitForEvent) == 24 + 9 * kPtr);
static_assert(offsetof(BootServices, Exit) == 24 + 24 * kPtr);
static_assert(offsetof(BootServices, Stall) == 24 + 28 * kPtr);
static_assert(offsetof(BootServices, OpenProtocol) == 24 + 32 * kPtr);
static_assert(offsetof(BootServices, LocateProtocol) == 24 + 37 * kPtr);
static_assert(offsetof(ShellParameters, Argc) == kPtr);
static_assert(offsetof(FileInfo, Attribute) == 72);
static_assert(offsetof(FileInfo, FileName) == 80);
static_assert(offsetof(Shell, GetFileInfo) == 22 * kPtr);
static_assert(offsetof(Shell, OpenFileByName) == 24 * kPtr);
static_assert(offsetof(Shell, GetFileSize) == 36 * kPtr);
static_assert(offsetof(Shell, MajorVersion) == 40 * kPtr);

// The program's image handle and system table, set by the entry before anything else runs.
extern Handle image;
extern SystemTable* system;

inline BootServices* Boot() {
    return system->BootServices;
}

}  // namespace efi
