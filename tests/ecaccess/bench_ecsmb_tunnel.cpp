// Block reads of a second EC through the mailbox tunnels (second argument: kind 2 or 4) over the
// scripted first EC, whose firmware answers at once: the protocol's shape in SMBus transactions
// per byte (2 + ceil(n / 32) per ReadRegs) and in accesses to the first EC per byte. Times on a
// real board follow from these and the inner transport's and the SMBus's own costs.
#include <benchmark/benchmark.h>

#include <vector>

#include "ecaccess/access_profile.h"
#include "ecaccess/ecsmb_tunnel.h"
#include "console/kavrin_access.h"
#include "platform/virtual_clock.h"
#include "tests/ecaccess/scripted_first_ec.h"

namespace {

void BM_MailboxTunnelRead(benchmark::State& state) {
    ResetEcAccessState(kKavrinAccess);
    plat::VirtualClock clock;
    plat::InstallClock(&clock.Ops());
    ectest::ScriptedFirstEc ec(clock);
    ectest::SmbdDevice device;
    device.mem[device.adrRegister] = 0xC0;
    ec.Attach(0, &device);
    ConnConfig config{};
    config.ecsmbKind = static_cast<int32_t>(state.range(1));
    config.tunnelInner = ec.Connection();
    config.slaveAdr = 0xC0;
    EcBus* bus = BuildEcsmbTunnel(config);
    const auto len = static_cast<int32_t>(state.range(0));
    std::vector<uint8_t> buf(static_cast<size_t>(len));
    for (auto _ : state) {
        ec.ClearLogs();
        bus->ReadRegs(bus->ctx, 0x1000, buf.data(), len);
        benchmark::DoNotOptimize(buf.data());
    }
    double bytes = static_cast<double>(len);
    state.counters["transactions_per_read"] = ec.TransactionCount();
    state.counters["transactions_per_byte"] = ec.TransactionCount() / bytes;
    state.counters["inner_accesses_per_byte"] =
        static_cast<double>(ec.Accesses()) / (bytes * static_cast<double>(state.iterations()));
    plat::InstallClock(nullptr);
    ResetEcAccessState(kKavrinAccess);
}
BENCHMARK(BM_MailboxTunnelRead)->ArgsProduct({{1, 32, 40, 256, 4096}, {2, 4}});

}  // namespace
