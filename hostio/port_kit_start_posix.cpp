// On Linux the stand-in kit over the machine's ports is the provider: nothing to start.
#include "hostio/port_kit_start.h"

bool StartPortKit() {
    return true;
}
