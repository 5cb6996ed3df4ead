#include "bench/models/host_smbus_adapter.h"

namespace bench {
namespace {

bool IsBlock(SmbusProtocol p) {
    return p == SmbusProtocol::ReadBlock || p == SmbusProtocol::WriteBlock;
}

}  // namespace

SmbusOutcome HostSmbusAdapter::Perform(const SmbusRequest& request) {
    ++transactions_;
    if (IsBlock(request.protocol) && !setup_.blockTransfers) {
        clock_.AdvanceUs(kTransactionUs);
        SmbusOutcome refused;
        refused.status = SmbusStatus::UnsupportedProtocol;
        return refused;
    }
    clock_.AdvanceUs(kTransactionUs);
    SmbusOutcome outcome = wire_.Perform(request);
    clock_.AdvanceUs(outcome.durationUs);
    return outcome;
}

}  // namespace bench
