#include "bench/models/pd_message.h"

namespace bench {

const char* SopName(Sop sop) {
    return sop == Sop::Prime ? "SOP'" : "SOP''";
}

PdMessage GoodCrcFor(const PdMessage& message, bool fromCablePlug) {
    PdMessage crc;
    crc.sop = message.sop;
    crc.header = PdHeader(PdMessage::kGoodCrc, 0, message.MessageId(), fromCablePlug);
    return crc;
}

std::string PdTypeName(uint8_t type) {
    if (type == PdMessage::kGoodCrc) return "GoodCRC";
    if (type == PdMessage::kVendorDefined) return "Vendor_Defined";
    return "type " + std::to_string(type);
}

}  // namespace bench
