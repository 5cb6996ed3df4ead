#include "eflash2/gorvi_options.h"

#include "eflash2/eflash_mode.h"

namespace gorvi {

GorviOptions options{};

void ResetOptions() {
    options = GorviOptions{};
}

bool GorviOptions::AsksForSomething() const {
    bool firstSet = update || download || reset || failDelay || ex || shutdown || eraseEflash;
    bool secondSet =
        swdt || useSizeLimit || disMirror || eraseAll || noProtectCheck || detail || debugTrace;
    return firstSet || secondSet;
}

}  // namespace gorvi
