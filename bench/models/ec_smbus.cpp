#include "bench/models/ec_smbus.h"

#include "bench/models/ec_firmware.h"
#include "bench/models/smbus_host_controller.h"
#include "bench/models/smbus_mailbox_firmware.h"

namespace bench {
namespace {

struct ControllerRow {
    uint16_t base;
    uint8_t pair;
};

constexpr ControllerRow kSmbControllers[] = {{0xFF90, 0}, {0xFFD0, 1}};
constexpr ControllerRow kFsmbControllers[] = {{0x1600, 0}, {0x1700, 1}};

void AddControllers(EcChip& chip, plat::VirtualClock& clock, EcSmbus& buses) {
    const bool fsmb = EcSmbus::HasFsmb(chip.ChipId());
    const auto& rows = fsmb ? kFsmbControllers : kSmbControllers;
    const SmbusControllerLayout& layout =
        fsmb ? SmbusHostController::kFsmb : SmbusHostController::kSmb;
    for (const ControllerRow& row : rows) {
        auto& controller = chip.Keep(
            std::make_unique<SmbusHostController>(clock, chip, buses, layout, row.base, row.pair));
        controller.Attach();
    }
}

}  // namespace

EcSmbus::EcSmbus(plat::VirtualClock& clock) {
    for (uint8_t bus = 0; bus < kBuses; ++bus)
        segments_[bus] = std::make_unique<SmbusSegment>(clock, bus);
}

bool EcSmbus::HasFsmb(uint16_t chipId) {
    const uint16_t family = chipId & 0xFFF0;
    return family == 0x4F80 || family == 0x4F90;
}

SmbusCounters EcSmbus::Counters() const {
    SmbusCounters sum;
    for (const auto& s : segments_) {
        const SmbusCounters& c = s->Counters();
        sum.transactions += c.transactions;
        sum.wireBytes += c.wireBytes;
        sum.dataBytes += c.dataBytes;
        sum.nacks += c.nacks;
        sum.timeouts += c.timeouts;
        sum.busy += c.busy;
    }
    return sum;
}

void EcSmbus::SetTrace(const SmbusTraceSink& sink) {
    for (auto& s : segments_)
        s->SetTrace(sink);
}

void EcSmbus::SetFaultPlan(FaultPlan* plan, size_t ecIndex) {
    for (uint8_t bus = 0; bus < kBuses; ++bus)
        segments_[bus]->SetFaultPlan(plan, uint32_t(ecIndex * kBuses + bus));
}

EcSmbus* AddEcSmbus(EcChip& chip, plat::VirtualClock& clock) {
    if (auto* present = EcSmbusOf(chip)) return present;
    if (chip.IsPlainMemory()) return nullptr;
    EcSmbus& buses = chip.Keep(std::make_unique<EcSmbus>(clock));
    AddControllers(chip, clock, buses);
    if (chip.FindRegisters<NormalFirmware>()) {
        auto& firmware = chip.Keep(std::make_unique<SmbusMailboxFirmware>(clock, chip, buses));
        firmware.Attach();
    }
    return &buses;
}

EcSmbus* EcSmbusOf(const EcChip& chip) {
    return chip.FindRegisters<EcSmbus>();
}

}  // namespace bench
