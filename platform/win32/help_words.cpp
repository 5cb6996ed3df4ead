// Help words of the Windows machine: only the programs' own options ask for help.
#include "platform/platform.h"

namespace plat {

bool DashWordsAskHelp() {
    return false;
}

}  // namespace plat
