#include "eflash2/image_file.h"

#include "eflash2/gorvi_screen.h"
#include "platform/platform.h"

namespace gorvi {
namespace {

constexpr uint32_t kMessagePauseUs = 3000000;
constexpr uint8_t kMirrorKept = 0xAA;

bool FailAfterPause(const char* message) {
    Say("%s", message);
    plat::FlushOutput();
    plat::StallUs(kMessagePauseUs);
    return false;
}

}  // namespace

bool CheckFileKind(const char* name) {
    if (plat::GetPathKind(name) != plat::PathKind::Other) return true;
    Say("\n ERROR: %s is not a regular file. Aborting.\n", name);
    return false;
}

bool CheckDownloadTarget(const char* name) {
    const char* refusal = plat::TargetRefusal(plat::GetTargetKind(name));
    if (!refusal) return true;
    Say("\n ERROR: %s %s. Aborting.\n", name, refusal);
    return false;
}

bool CheckFlashBinFile(const char* name, uint32_t eflashSize, uint32_t sizeLimit, bool debug,
                       uint32_t* size) {
    plat::File* file = plat::FileOpen(name, plat::FileMode::Read);
    if (!file) {
        Say("\nCan't find %s !", name);
        return false;
    }
    uint64_t length = 0;
    const bool measured = plat::FileSize(file, &length);
    plat::FileClose(file);
    if (!measured) {
        Say("\n ERROR: %s could not be Open. Aborting.\n", name);
        return false;
    }
    if (length > eflashSize) {
        return FailAfterPause(
            "\nYour bin file is bigger than chip eflash size, Please Check again!\n");
    }
    *size = static_cast<uint32_t>(length);
    if (sizeLimit > *size) {
        return FailAfterPause(
            "\nYour limit size is larger than binfile size, Please Check again!\n");
    }
    if (debug) Note("CheckFlashBinFile ok!\n");
    return true;
}

bool vReadFileSizeKBytesToBuf(const char* name, uint8_t* buffer, uint32_t size) {
    if (!name[0]) {
        Say("Please Check your EC bin file\n");
        return false;
    }
    plat::File* file = plat::FileOpen(name, plat::FileMode::Read);
    if (!file) {
        Say("\n ERROR: %s could not be Open. Aborting.\n", name);
        return false;
    }
    const bool complete = plat::FileRead(file, buffer, size) == size;
    plat::FileClose(file);
    // A short read would program whatever the buffer held in place of the image.
    if (!complete) {
        Say("\n ERROR: %s could not be Read. Aborting.\n", name);
        return false;
    }
    return true;
}

void DisableMirror(uint8_t* buffer, uint32_t mirrorOffset) {
    if (buffer[mirrorOffset] != kMirrorKept) buffer[mirrorOffset] = 0x00;
}

}  // namespace gorvi
