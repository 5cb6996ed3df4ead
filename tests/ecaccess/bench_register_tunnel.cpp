// Block reads of a second EC through the kind-1 tunnel (second argument: 0 the SMB design of a
// 5D10, 1 the FSMB design of a 4F85) over the scripted first EC, whose controllers answer at
// once: SMBus transactions per read (2 + ceil(n / 8) on SMB, 2 + ceil(n / 32) on FSMB) and
// accesses to the first EC per byte, from which a real board's time follows with the inner
// transport's and the SMBus's own costs.
#include <benchmark/benchmark.h>

#include <vector>

#include "ecaccess/access_profile.h"
#include "ecaccess/ecsmb_tunnel.h"
#include "console/kavrin_access.h"
#include "platform/virtual_clock.h"
#include "tests/ecaccess/scripted_smb_host.h"

namespace {

void BM_RegisterTunnelRead(benchmark::State& state) {
    ResetEcAccessState(kKavrinAccess);
    plat::VirtualClock clock;
    plat::InstallClock(&clock.Ops());
    ectest::ScriptedSmbHost ec(clock, state.range(1) ? 0x4F85 : 0x5D10);
    ectest::SmbdDevice device;
    device.mem[device.adrRegister] = 0xC0;
    ec.Attach(0, &device);
    ConnConfig config{};
    config.ecsmbKind = 1;
    config.tunnelInner = ec.Connection();
    config.slaveAdr = 0xC0;
    EcBus* bus = BuildEcsmbTunnel(config);
    const auto len = static_cast<int32_t>(state.range(0));
    std::vector<uint8_t> buf(static_cast<size_t>(len));
    int before = ec.TransactionCount();
    uint64_t accessesBefore = ec.Accesses();
    for (auto _ : state) {
        ec.ClearLogs();
        bus->ReadRegs(bus->ctx, 0x1000, buf.data(), len);
        benchmark::DoNotOptimize(buf.data());
    }
    double reads = static_cast<double>(state.iterations());
    double bytes = static_cast<double>(len) * reads;
    state.counters["transactions_per_read"] = (ec.TransactionCount() - before) / reads;
    state.counters["inner_accesses_per_byte"] =
        static_cast<double>(ec.Accesses() - accessesBefore) / bytes;
    bus->close(bus->ctx);
    plat::InstallClock(nullptr);
    ResetEcAccessState(kKavrinAccess);
}
BENCHMARK(BM_RegisterTunnelRead)->ArgsProduct({{1, 8, 20, 32, 256, 4096}, {0, 1}});

}  // namespace
