// The flash list file: any text is read into a list or refused, and every entry of a list is
// one the SPI engine can take (a zero-terminated model name, an ID, the list ended by ID 0).
#include <cstdlib>
#include <cstring>

#include "flashtool/flash_list.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputFile input(data, size);
    if (!input.ok()) return 0;
    FlashListEntry* list = LoadFlashList(input.path());
    if (!list) return 0;
    // At most one entry a section, and a section needs at least "[]".
    size_t n = 0;
    for (; list[n].id != 0; ++n) {
        if (n > size / 2) std::abort();
        if (std::memchr(list[n].model, '\0', sizeof list[n].model) == nullptr) std::abort();
    }
    FreeFlashList(list);
    return 0;
}
