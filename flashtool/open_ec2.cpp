#include "flashtool/open_ec2.h"

#include "ecaccess/ecsmb_tunnel.h"
#include "flashtool/report_error.h"
#include "platform/platform.h"

namespace {

// One open of the tunnel at `adr`. A muted attempt formats its messages but shows none: the
// tunnel and its inner transport print through the platform, not through ReportError, so their
// output goes to a sink that drops it while `mute` is on.
bool OpenTunnelAt(ConnectionChain* chain, ConnConfig config, uint8_t adr, bool muted) {
    config.slaveAdr = adr;
    const plat::OutputSink* shown = plat::InstalledOutput();
    if (muted) {
        shown = plat::MuteOutput();
        mute = true;
    }
    bool opened = OpenSecondLink(chain, _CONN_ECSMB, config);
    if (muted) {
        mute = false;
        plat::InstallOutput(shown);
    }
    return opened;
}

}  // namespace

EcConnection* OpenEc2(ConnectionChain* chain, const ConnConfig& tunnel, uint8_t target, bool move) {
    const bool moved = target != kEc2PowerUpAdr;
    if (!OpenTunnelAt(chain, tunnel, kEc2PowerUpAdr, moved)) {
        if (!moved) {
            if (!silent) plat::Printf("Failed to init EC2 using addr 0xC0\n");
            return nullptr;
        }
        // EC2 was moved by an earlier run and has stayed powered since.
        if (!OpenTunnelAt(chain, tunnel, target, false)) {
            if (!silent) plat::Printf("Failed to init EC2 using addr 0xC0 and 0x%02X\n", target);
            return nullptr;
        }
        return chain->second;
    }
    if (moved && move && !ChangeSlaveAdr(chain->second, target)) {
        if (!silent) plat::Printf("Failed to change EC2's addr from 0xC0 to 0x%02X\n", target);
        CloseSecondLink(chain);
        return nullptr;
    }
    return chain->second;
}
