#include "eflash2/gorvi_options.h"

namespace gorvi {

bool GorviOptions::AsksForSomething() const {
    const bool firstSet = update || download || reset || failDelay || ex || shutdown || eraseEflash;
    const bool secondSet =
        swdt || useSizeLimit || disMirror || eraseAll || noProtectCheck || detail || debug;
    return firstSet || secondSet || identify;
}

}  // namespace gorvi
