// A Windows tool on the board finds the SPB driver's device over its host SMBus adapter, and
// never the machine's.
#include "bench/harness/board.h"

namespace bench {

void Board::InstallHostSmbus() {
    spb::InstallSpbDriver(&spbDriver_.Ops());
}

void Board::UninstallHostSmbus() {
    spb::InstallSpbDriver(nullptr);
}

}  // namespace bench
