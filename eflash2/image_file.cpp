#include "eflash2/image_file.h"

#include "eflash2/eflash_mode.h"
#include "eflash2/eflash_size.h"
#include "eflash2/gorvi_options.h"
#include "platform/platform.h"

namespace gorvi {
namespace {

constexpr uint32_t kMessagePauseUs = 3000000;
constexpr uint8_t kMirrorKept = 0xAA;

bool FailAfterPause(const char* message) {
    plat::Printf("%s", message);
    plat::FlushOutput();
    plat::StallUs(kMessagePauseUs);
    return false;
}

}  // namespace

bool CheckFlashBinFile(const char* name, uint32_t* size) {
    plat::File* file = plat::FileOpen(name, plat::FileMode::Read);
    if (!file) {
        plat::Printf("\nCan't find %s !", name);
        return false;
    }
    uint64_t length = 0;
    bool measured = plat::FileSize(file, &length);
    plat::FileClose(file);
    if (!measured) {
        plat::Printf("\n ERROR: %s could not be Open. Aborting.\n", name);
        return false;
    }
    if (length > eflashSize) {
        return FailAfterPause(
            "\nYour bin file is bigger than chip eflash size, Please Check again!\n");
    }
    *size = static_cast<uint32_t>(length);
    if (options.useSizeLimit && options.sizeLimit > *size) {
        return FailAfterPause(
            "\nYour limit size is larger than binfile size, Please Check again!\n");
    }
    if (debugTrace) plat::Printf("CheckFlashBinFile ok!\n");
    return true;
}

bool vReadFileSizeKBytesToBuf(const char* name, uint8_t* buffer, uint32_t size) {
    if (!name[0]) {
        plat::Printf("Please Check your EC bin file\n");
        return false;
    }
    plat::File* file = plat::FileOpen(name, plat::FileMode::Read);
    if (!file) {
        plat::Printf("\n ERROR: %s could not be Open. Aborting.\n", name);
        return false;
    }
    bool complete = plat::FileRead(file, buffer, size) == size;
    plat::FileClose(file);
    // A short read would program whatever the buffer held in place of the image.
    if (!complete) {
        plat::Printf("\n ERROR: %s could not be Read. Aborting.\n", name);
        return false;
    }
    return true;
}

void DisableMirror(uint8_t* buffer) {
    if (buffer[mirrorOffset] != kMirrorKept) buffer[mirrorOffset] = 0x00;
}

}  // namespace gorvi
