#include "hostio/myio_image.h"

namespace {

// The name the program's resource script gives the kit's DLL (myio_image.rc).
constexpr char kResource[] = "MYIOIMAGE";

}  // namespace

MyioImageData MyioImage() {
    HMODULE program = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(program, kResource, MAKEINTRESOURCEA(10));  // RT_RCDATA
    if (!found) return {nullptr, 0};
    HGLOBAL loaded = LoadResource(program, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    return data ? MyioImageData{data, SizeofResource(program, found)} : MyioImageData{nullptr, 0};
}
