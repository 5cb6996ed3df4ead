#include "bench/models/smbus_pin_link.h"

namespace bench {

SmbusPinLink::SmbusPinLink(SmbusSegment& segment, std::unique_ptr<SmbusSegment> owned)
    : I2cPinSlave("smbus pins: ", "a slave"), segment_(segment), owned_(std::move(owned)) {}

// A start inside a transaction is a repeated start: the slave that acknowledged it stays in it
// and sees the next address.
void SmbusPinLink::Started(bool) { ++counters_.starts; }

void SmbusPinLink::Stopped() {
    if (device_) device_->Stop();
    device_ = nullptr;
}

// The slave at the address acknowledges it, or nobody does and the wire waits for the next
// start or the stop. A slave of an earlier start in this transaction that is not addressed again
// has its transaction ended.
bool SmbusPinLink::Addressed(uint8_t address) {
    SmbusDevice* device = segment_.At(address);
    if (device_ && device_ != device) device_->Stop();
    device_ = nullptr;
    if (!device || !device->Start((address & 0x01) != 0)) return false;
    device_ = device;
    ++counters_.acknowledged;
    return true;
}

bool SmbusPinLink::Written(uint8_t byte, PinTime) {
    ++counters_.bytes;
    return device_->Write(byte);
}

// Whether the host takes another byte is not known yet: the slave is told it is not the last.
uint8_t SmbusPinLink::NextRead() {
    ++counters_.bytes;
    return device_->Read(false);
}

}  // namespace bench
