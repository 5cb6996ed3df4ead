/*
 * Judges an index base by its range, and an already built transport by probing registers through
 * it.
 */
#include "ecaccess/index_io.h"

#include "platform/platform.h"

namespace {

constexpr uint32_t kTestRegs[] = {0xFF00, 0xFF19};

int RegisterIsReadOnly(EcBus* bus, uint32_t reg) {
    uint8_t value = 0;
    // Reading 0xFF ends the probe before anything is written, and the next test register gets its
    // turn.
    if (!bus->ReadRegs(bus->ctx, reg, &value, 1) || value == 0xFF) return 0;
    uint8_t complement = static_cast<uint8_t>(~value);
    if (!bus->WriteRegs(bus->ctx, reg, &complement, 1)) return 0;
    uint8_t again = 0;
    // A register holding 0x41 is sent 0xBE and must still read 0x41.
    return bus->ReadRegs(bus->ctx, reg, &again, 1) && again == value;
}

}  // namespace

bool IndexBaseFits(uint16_t base) {
    return base >= 1 && base <= kIndexBaseLast;
}

int CheckIndexBase(uint16_t base) {
    if (IndexBaseFits(base)) return 1;
    plat::Printf("Invalid index I/O base.\n");
    return 0;
}

int ValidateIndexWindow(EcBus* bus) {
    for (uint32_t reg : kTestRegs) {
        if (RegisterIsReadOnly(bus, reg)) return 1;
    }
    return 0;
}
