#include "bench/models/index_window.h"

namespace bench {
namespace {

constexpr uint16_t kHighPort = 1;
constexpr uint16_t kLowPort = 2;
constexpr uint16_t kDataPort = 3;

}  // namespace

IndexWindow::IndexWindow(EcChip& chip, uint16_t base, PortBus* bus)
    : chip_(chip), base_(base), bus_(bus) {}

uint8_t IndexWindow::In8(uint16_t port) {
    switch (static_cast<uint16_t>(port - base_)) {
        case kHighPort:
            return static_cast<uint8_t>(high_);
        case kLowPort:
            return static_cast<uint8_t>(low_);
        case kDataPort:
            return ReadData();
        default:
            return 0xFF;
    }
}

void IndexWindow::Out8(uint16_t port, uint8_t value) {
    switch (static_cast<uint16_t>(port - base_)) {
        case kHighPort:
            high_ = value;
            return;
        case kLowPort:
            low_ = value;
            return;
        case kDataPort:
            WriteData(value);
            return;
        default:
            return;
    }
}

// The chip sees every read, also one whose value is lost on the way back to the host.
uint8_t IndexWindow::ReadData() {
    uint8_t value = chip_.Read(Address());
    if (bus_ && !bus_->DeviceOp(OpClass::EcRead, Address(), value)) return 0xFF;
    return value;
}

void IndexWindow::WriteData(uint8_t value) {
    if (bus_ && !bus_->DeviceOp(OpClass::EcWrite, Address(), value)) return;
    chip_.Write(Address(), value);
}

}  // namespace bench
