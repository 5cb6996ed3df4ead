#include "ecaccess/index_io.h"

#include "ecaccess/index_port_kit.h"
#include "ecaccess/index_window.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t kTestRegs[] = {0xFF00, 0xFF19};

int RegisterIsReadOnly(EcBus* bus, uint32_t reg) {
    uint8_t value = 0;
    if (!bus->ReadRegs(bus, reg, &value, 1) || value == 0xFF) return 0;
    uint8_t complement = static_cast<uint8_t>(~value);
    if (!bus->WriteRegs(bus, reg, &complement, 1)) return 0;
    uint8_t again = 0;
    return bus->ReadRegs(bus, reg, &again, 1) && again == value;
}

#if ECACCESS_FOR_ZELFLASH

// The flash tool drives the window itself; transfers through it cannot fail.
struct IndexIoBus {
    EcBus bus;
    IndexWindow window;  // base non-zero while open
};

IndexIoBus record{};

IndexIoBus* Record(EcBus* bus) {
    return reinterpret_cast<IndexIoBus*>(bus);
}

void CloseIndexIo(EcBus* bus) {
    Record(bus)->window = {};
}

int ReadIndexIo(EcBus* bus, uint32_t addr, uint8_t* buf, int32_t len) {
    WindowRead(Record(bus)->window, addr, buf, len);
    return 1;
}

int WriteIndexIo(EcBus* bus, uint32_t addr, const uint8_t* buf, int32_t len) {
    WindowWrite(Record(bus)->window, addr, buf, len);
    return 1;
}

EcBus* Build(uint16_t base) {
    record = {};
    record.bus = EcBus{CloseIndexIo, ReadIndexIo, WriteIndexIo, 0};
    record.window = MakeIndexWindow(base);
    if (!ValidateIndexWindow(&record.bus)) {
        plat::Printf("Bad index I/O base for EC.\n");
        record.window = {};
        return nullptr;
    }
    record.bus.connType = _CONN_IDX;
    return &record.bus;
}

#else

// The console goes through the port-I/O kit's index functions.
struct IndexIoBus {
    EcBus bus;
    KitHandle handle;  // non-zero while open
};

IndexIoBus record{};

IndexIoBus* Record(EcBus* bus) {
    return reinterpret_cast<IndexIoBus*>(bus);
}

void CloseKit() {
    if (record.handle) ActiveIndexPortKit().close(record.handle);
    record.handle = 0;
}

void CloseIndexIo(EcBus*) {
    CloseKit();
}

int ReadIndexIo(EcBus* bus, uint32_t addr, uint8_t* buf, int32_t len) {
    return ActiveIndexPortKit().readBank(Record(bus)->handle, addr, buf, len);
}

int WriteIndexIo(EcBus* bus, uint32_t addr, const uint8_t* buf, int32_t len) {
    const IndexPortKit& kit = ActiveIndexPortKit();
    for (int32_t i = 0; i < len; ++i) {
        if (!kit.write(Record(bus)->handle, addr + static_cast<uint32_t>(i), buf[i])) return 0;
    }
    return 1;
}

EcBus* Build(uint16_t base) {
    record = {};
    record.bus = EcBus{CloseIndexIo, ReadIndexIo, WriteIndexIo, 0};
    const IndexPortKit& kit = ActiveIndexPortKit();
    int error = 0;
    record.handle = kit.open(&error);
    if (!record.handle) {
        plat::Printf("Failed to open I/O driver (%d), try Administrator.\n", error);
        return nullptr;
    }
    if (!kit.setIndexBase(record.handle, base)) {
        plat::Printf("EcSetIndexBase() failed.\n");
        CloseKit();
        return nullptr;
    }
    if (!ValidateIndexWindow(&record.bus)) {
        plat::Printf("Bad index I/O base for EC.\n");
        CloseKit();
        return nullptr;
    }
    record.bus.connType = _CONN_IDX;
    return &record.bus;
}

#endif

}  // namespace

int ValidateIndexWindow(EcBus* bus) {
    for (uint32_t reg : kTestRegs) {
        if (RegisterIsReadOnly(bus, reg)) return 1;
    }
    return 0;
}

EcBus* BuildIndexIo(const ConnConfig& config) {
    return Build(config.indexBase);
}

void ResetIndexIo() {
    record = {};
}
