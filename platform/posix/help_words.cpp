// Help words of the Linux machine: programs there answer -h and --help with their help.
#include "platform/platform.h"

namespace plat {

bool DashWordsAskHelp() {
    return true;
}

}  // namespace plat
