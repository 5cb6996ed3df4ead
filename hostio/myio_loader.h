// kavrin's start-up and exit steps on Windows: the kit's DLL, carried inside the program
// (myio_image.cpp), written into a fresh folder of its own under the temporary folder, loaded
// from there by its full path, its 24 entry points bound; at exit unloaded and the folder removed.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "hostio/myio/myio_api.h"

// The bound entry points, in binding order.
struct MyioEntries {
    myio::OpenFn Open;
    myio::CloseFn Close;
    myio::GetErrorFn GetError;
    myio::ReadPortUcharFn ReadPortUchar;
    myio::ReadPortUshortFn ReadPortUshort;
    myio::ReadPortUlongFn ReadPortUlong;
    myio::WritePortUcharFn WritePortUchar;
    myio::WritePortUshortFn WritePortUshort;
    myio::WritePortUlongFn WritePortUlong;
    myio::SetMemRangeFn SetMemRange;
    myio::ReadMemUcharsFn ReadMemUchars;
    myio::ReadMemUshortsFn ReadMemUshorts;
    myio::ReadMemUlongsFn ReadMemUlongs;
    myio::WriteMemUcharsFn WriteMemUchars;
    myio::WriteMemUshortsFn WriteMemUshorts;
    myio::WriteMemUlongsFn WriteMemUlongs;
    myio::EcSetIndexBaseFn EcSetIndexBase;
    myio::EcIndexReadFn EcIndexRead;
    myio::EcIndexReadBankFn EcIndexReadBank;
    myio::EcIndexWriteFn EcIndexWrite;
    myio::IsDriverInstalledFn IsDriverInstalled;
    myio::InstallFn Install;
    myio::UninstallFn Uninstall;
    myio::EnableDeviceFn EnableDevice;
};

extern MyioEntries myioEntries;
extern HMODULE myioModule;

// True once the kit is loaded and bound. On failure the step's message has been shown in a box
// (and on standard error), everything undone, and the program ends with status 1.
bool LoadMyio();
void UnloadMyio();

// 0 or the system error of the failing create or write. The file is created exclusively: a name
// that exists already is an error, never written through.
DWORD WriteBufferToFile(const char* folder, const char* name, const void* data, DWORD size);
// The folder and everything in it; the result of removing the folder itself.
BOOL RemoveFolder(const char* path);
