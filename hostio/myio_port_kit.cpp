#include "hostio/myio_port_kit.h"

#include "hostio/myio_loader.h"
#include "hostio/port_request.h"
#include "platform/platform.h"
#include "platform/port_recording.h"

namespace {

// Not a Windows code: the refusal of a port the driver does not serve, said by Grant itself.
constexpr int kRefusedPort = -1;
// Windows cannot verify the digital signature of the file (a driver not signed for the machine).
constexpr int kInvalidImageHash = 577;

struct Refusal {
    int error;
    const char* line;
};
// Only where rights can help does the line send the user to them; a driver that Windows will
// not load or cannot find is named as such (README: Windows).
constexpr Refusal kRefusals[] = {
    {ERROR_ACCESS_DENIED, "Failed to open I/O driver (%d), try Administrator.\n"},
    {kInvalidImageHash,
     "Failed to open I/O driver (%d): Windows does not accept the driver's signature.\n"},
    {ERROR_DRIVER_BLOCKED, "Failed to open I/O driver (%d): Windows blocks the driver.\n"},
    {ERROR_SERVICE_DOES_NOT_EXIST,
     "Failed to open I/O driver (%d): the driver is not installed.\n"},
    {ERROR_FILE_NOT_FOUND, "Failed to open I/O driver (%d): the driver is not installed.\n"},
    {ERROR_SERVICE_DISABLED, "Failed to open I/O driver (%d): the driver's service is disabled.\n"},
    {kRefusedPort, ""},
};
constexpr char kOtherRefusal[] = "Failed to open I/O driver (%d).\n";

myio::Handle Kit(KitHandle handle) {
    return reinterpret_cast<myio::Handle>(handle);
}

// Ports that are not the machine's own (a simulated board, a test's) are handed to the kit, which
// then serves its calls from them, with its driver's checks, in place of its driver.
void AttachReplacedPorts() {
    static constexpr myio::PortLines kLines{
        nullptr,
        [](void*, uint16_t port, uint32_t width) -> uint32_t {
            if (width == 2) return plat::In16(port);
            if (width == 4) return plat::In32(port);
            return plat::In8(port);
        },
        [](void*, uint16_t port, uint32_t width, uint32_t value) {
            if (width == 2) return plat::Out16(port, static_cast<uint16_t>(value));
            if (width == 4) return plat::Out32(port, value);
            plat::Out8(port, static_cast<uint8_t>(value));
        }};
    // By way of void (*)(): the type GCC takes as any function's.
    auto attach = reinterpret_cast<myio::AttachPortLinesFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(myioModule, myio::kAttachPortLinesName)));
    if (attach) attach(plat::PortsReplaced() ? &kLines : nullptr);
}

// While a run on the machine's own ports is recorded, the recording holds what the kit's driver
// did at the ports: the index window's accesses of a bank read, not only the kit calls.
void ObserveRecordedPorts() {
    static constexpr myio::PortObserver kRecorder{
        nullptr, [](void*, int write, uint16_t port, uint32_t width, uint32_t value) {
            plat::RecordPortOperation(write != 0, width, port, value);
        }};
    auto attach = reinterpret_cast<myio::AttachPortObserverFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(myioModule, myio::kAttachPortObserverName)));
    if (attach) attach(plat::Recording() && !plat::PortsReplaced() ? &kRecorder : nullptr);
}

KitHandle Open(void*, int* error) {
    AttachReplacedPorts();
    ObserveRecordedPorts();
    return reinterpret_cast<KitHandle>(myioEntries.Open(myio::kOpenBringUp, error));
}

void Close(void*, KitHandle handle) {
    myioEntries.Close(Kit(handle));
}

// The driver serves every port but the PCI configuration ports; a range that touches them is
// refused here with its own line.
int Grant(void*, KitHandle, uint16_t first, uint16_t count, int* error) {
    for (uint32_t p = first; p < uint32_t{first} + count; ++p) {
        if (myio::CheckPortRequest({p, 1, 0}) != myio::PortVerdict::Refused) continue;
        plat::Printf(
            "Port %X is a PCI configuration port (%X-%X), which the I/O driver "
            "does not serve.\n",
            p, myio::kPciConfigFirst, myio::kPciConfigLast);
        *error = kRefusedPort;
        return 0;
    }
    return 1;
}

int SetIndexBase(void*, KitHandle handle, uint16_t base) {
    return myioEntries.EcSetIndexBase(Kit(handle), base);
}

int IndexReadBank(void*, KitHandle handle, uint32_t addr, uint8_t* buf, int32_t len) {
    return myioEntries.EcIndexReadBank(Kit(handle), addr, buf, len);
}

int IndexWrite(void*, KitHandle handle, uint32_t addr, uint8_t value) {
    return myioEntries.EcIndexWrite(Kit(handle), addr, value);
}

// A read the kit refuses gives 0.
uint32_t ReadPort(void*, KitHandle handle, uint16_t port, int width) {
    if (width == 2) {
        uint16_t v = 0;
        return myioEntries.ReadPortUshort(Kit(handle), port, &v) ? v : 0;
    }
    if (width == 4) {
        uint32_t v = 0;
        return myioEntries.ReadPortUlong(Kit(handle), port, &v) ? v : 0;
    }
    uint8_t v = 0;
    return myioEntries.ReadPortUchar(Kit(handle), port, &v) ? v : 0;
}

void WritePort(void*, KitHandle handle, uint16_t port, uint32_t value, int width) {
    if (width == 2) {
        myioEntries.WritePortUshort(Kit(handle), port, static_cast<uint16_t>(value));
        return;
    }
    if (width == 4) {
        myioEntries.WritePortUlong(Kit(handle), port, value);
        return;
    }
    myioEntries.WritePortUchar(Kit(handle), port, static_cast<uint8_t>(value));
}

constexpr PortKit kMyioKit{nullptr,      Open,          Close,      Grant,
                           SetIndexBase, IndexReadBank, IndexWrite, ReadPort,
                           WritePort,    kOtherRefusal, MyioRefusal};

}  // namespace

const char* MyioRefusal(int error) {
    for (const Refusal& r : kRefusals) {
        if (r.error == error) return r.line;
    }
    return kOtherRefusal;
}

const PortKit& MyioPortKit() {
    return kMyioKit;
}
