// MyioImage: the kit's DLL as kavrin.exe carries it, a resource the build makes from the DLL file.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

struct MyioImageData {
    const void* data;
    DWORD size;  // 0 when the program carries none
};

MyioImageData MyioImage();
