#include "eflash2/gorvi_state.h"

namespace gorvi {

GorviState state{};

}  // namespace gorvi
