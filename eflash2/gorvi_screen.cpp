#include "eflash2/gorvi_screen.h"

#include <cstdarg>

#include "eflash2/gorvi_state.h"
#include "platform/result_record.h"

namespace gorvi {
namespace {

void Put(const char* text, size_t len) {
    if (len == 0) return;
    plat::PutText(text, len);
    state.screen.lineOpen = text[len - 1] != '\n';
}

}  // namespace

void BeginScreen() {
    state.screen.terminal = plat::OutputIsTerminal();
}

bool OnTerminal() {
    return state.screen.terminal;
}

void At(int col, int row) {
    if (state.screen.terminal) {
        plat::SetCursor(col, row);
        return;
    }
    if (state.screen.lineOpen) Put("\n", 1);
}

namespace {

void SayV(const char* fmt, va_list ap) {
    char small[256];
    va_list again;
    va_copy(again, ap);
    size_t len = plat::FormatV(small, sizeof small, fmt, ap);
    if (len < sizeof small) {
        va_end(again);
        Put(small, len);
        return;
    }
    // A long file name in a message: the whole text, from the heap.
    char* big = static_cast<char*>(plat::HeapAlloc(len + 1));
    if (big) {
        plat::FormatV(big, len + 1, fmt, again);
        Put(big, len);
        plat::HeapFree(big);
    } else {
        Put(small, sizeof small - 1);
    }
    va_end(again);
}

}  // namespace

void Say(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    SayV(fmt, ap);
    va_end(ap);
}

void Note(const char* fmt, ...) {
    record::NormalOutput normal;
    va_list ap;
    va_start(ap, fmt);
    SayV(fmt, ap);
    va_end(ap);
}

}  // namespace gorvi
