// The lines that say why Linux refused port access. ioperm fails with EPERM without root or
// CAP_SYS_RAWIO, and for everyone under the lockdown that Secure Boot brings; with ENOSYS when
// the kernel was built without port I/O support (CONFIG_X86_IOPL_IOPERM off), which no right
// can overcome.
#include "platform/posix/port_refusal.h"

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace plat::machine {
namespace {

struct Refusal {
    int err;
    const char* line;
};

constexpr Refusal kRefusals[] = {
    {ENOSYS, "Port I/O not available: this kernel was built without port I/O support.\n"},
    {EPERM,
     "Port I/O refused: run as root (CAP_SYS_RAWIO); with Secure Boot the kernel's lockdown "
     "refuses it to everyone.\n"},
};

}  // namespace

void ReportPortRefusal(int err) {
    for (const Refusal& refusal : kRefusals) {
        if (refusal.err == err) {
            Printf("%s", refusal.line);
            return;
        }
    }
    Printf("Port I/O not available: %s.\n", std::strerror(err));
}

}  // namespace plat::machine
