#include "hostio/port_kit.h"

#include "hostio/platform_port_kit.h"
#include "platform/platform.h"

namespace {

const PortKit* installed = nullptr;

}  // namespace

void InstallPortKit(const PortKit* kit) {
    installed = kit;
}

const PortKit& ActivePortKit() {
    return installed ? *installed : PlatformPortKit();
}

void ReportKitRefusal(const PortKit& kit, int error) {
    const char* line = kit.refusalFor ? kit.refusalFor(error) : kit.refusal;
    if (line[0]) plat::Printf(line, error);
}
