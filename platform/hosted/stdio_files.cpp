// Files, heap and output of the hosted machines (Linux and Windows): the C library's stdio.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/hosted/stdio_file.h"
#include "platform/machine.h"

namespace plat {

File* WrapStream(FILE* fp) {
    if (!fp) return nullptr;
    auto* file = new (std::nothrow) File{fp};
    if (!file) std::fclose(fp);
    return file;
}

File* FileOpen(const char* path, FileMode mode) {
    static constexpr const char* kModes[] = {"rb", "wb", "ab", "r+b"};
    return WrapStream(std::fopen(path, kModes[static_cast<int>(mode)]));
}

size_t FileRead(File* file, void* buf, size_t len) {
    return std::fread(buf, 1, len, file->fp);
}

size_t FileWrite(File* file, const void* buf, size_t len) {
    return std::fwrite(buf, 1, len, file->fp);
}

bool FileSeek(File* file, uint64_t offset) {
    return std::fseek(file->fp, static_cast<long>(offset), SEEK_SET) == 0;
}

// Measures by seeking to the end, then puts the position back; *size is set only on success.
bool FileSize(File* file, uint64_t* size) {
    long here = std::ftell(file->fp);
    if (here < 0 || std::fseek(file->fp, 0, SEEK_END) != 0) return false;
    long end = std::ftell(file->fp);
    if (std::fseek(file->fp, here, SEEK_SET) != 0 || end < 0) return false;
    *size = static_cast<uint64_t>(end);
    return true;
}

bool FileClose(File* file) {
    // ferror also catches a write that failed earlier, even if this flush succeeds.
    bool ok = std::fflush(file->fp) == 0 && !std::ferror(file->fp);
    // fclose stands first in the condition so that it runs even after a failed flush.
    ok = std::fclose(file->fp) == 0 && ok;
    delete file;
    return ok;
}

bool FileDelete(const char* path) {
    return std::remove(path) == 0;
}

PathKind GetPathKind(const char* path) {
    struct stat info {};
    if (stat(path, &info) != 0) return PathKind::None;
    return S_ISREG(info.st_mode) ? PathKind::Regular : PathKind::Other;
}

void* HeapAlloc(size_t size) {
    // malloc(0) may return null, which a caller would take for a full heap.
    return std::malloc(size ? size : 1);
}
void HeapFree(void* ptr) {
    std::free(ptr);
}

namespace machine {
namespace {

void WriteStdout(void*, const char* text, size_t len) {
    std::fwrite(text, 1, len, stdout);
}
void FlushStdout(void*) {
    std::fflush(stdout);
}

}  // namespace

const OutputSink kOutput{nullptr, WriteStdout, FlushStdout};

}  // namespace machine
}  // namespace plat
