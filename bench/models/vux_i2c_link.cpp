#include "bench/models/vux_i2c_link.h"

namespace bench {

VuxI2cLink::VuxI2cLink(std::unique_ptr<VuxTarget> target, uint8_t address)
    : I2cPinSlave("vux i2c: ", "the interface"),
      target_(std::move(target)),
      address_(static_cast<uint8_t>(address & 0xFE)) {}

std::vector<std::string> VuxI2cLink::Problems() const {
    std::vector<std::string> all = I2cPinSlave::Problems();
    std::vector<std::string> target = target_->Problems();
    all.insert(all.end(), target.begin(), target.end());
    return all;
}

// A repeated start ends the command written before it; its answer stays for the read.
void VuxI2cLink::Started(bool inTransaction) {
    if (inTransaction) target_->EndCommand();
    firstRead_ = true;
}

void VuxI2cLink::Stopped() {
    target_->EndCommand();
    target_->DropAnswer();
}

bool VuxI2cLink::Addressed(uint8_t address) {
    if ((address & 0xFE) != address_ || target_->Silent()) return false;
    ++counters_.frames;
    return true;
}

bool VuxI2cLink::Written(uint8_t byte, PinTime at) {
    ++counters_.bytes;
    target_->Receive(byte, at);
    return true;
}

// The first bit goes out from what the answer will be; the byte is taken when the host clocks it.
uint8_t VuxI2cLink::NextRead() { return target_->Preview(); }

uint8_t VuxI2cLink::FirstBitClocked(uint8_t, PinTime at) {
    if (firstRead_ && !target_->HasAnswer()) Problem("a read with no answer waiting");
    firstRead_ = false;
    ++counters_.bytes;
    return target_->Send(at);
}

}  // namespace bench
