// A USB Power Delivery message (revision 2.0) as it crosses a CC line: the SOP* it is addressed
// to, its 16-bit header and its data objects, and how long its BMC signal takes at 300 kbit/s.
//
// Header: bits 0-3 message type (control messages have no data objects: GoodCRC is 1; data
// messages have some: Vendor_Defined is 15), bits 6-7 Spec Revision (01 = 2.0), bit 8 Power
// Role on SOP and Cable Plug on SOP'/SOP'' (1: sent by a cable plug), bits 9-11 MessageID, bits
// 12-14 Number of Data Objects. A Vendor_Defined message's first data object is its VDM header;
// in an unstructured VDM (bit 15 clear) bits 16-31 are the vendor's ID and the rest is the
// vendor's.
//
// On the line a message is a 64-bit preamble, the SOP* ordered set (four K-codes), the header,
// the data objects and the CRC-32, each 4 bits sent as 5 (4b5b), and the EOP K-code: 149 bits
// plus 40 a data object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/models/pin_device.h"

namespace bench {

// The two addresses of a cable plug; the bridge chip's registers number them 0 and 1.
enum class Sop : uint8_t { Prime = 0, DoublePrime = 1 };

const char* SopName(Sop sop);  // "SOP'", "SOP''"

struct PdMessage {
    static constexpr uint8_t kGoodCrc = 1;
    static constexpr uint8_t kVendorDefined = 15;
    static constexpr uint8_t kRevision20 = 1;  // the Spec Revision field's value for 2.0

    Sop sop = Sop::Prime;
    uint16_t header = 0;
    std::vector<uint32_t> objects;  // as many as the header's Number of Data Objects

    uint8_t Type() const { return header & 0x0F; }
    uint8_t SpecRevision() const { return header >> 6 & 0x03; }
    bool CablePlug() const { return (header >> 8 & 0x01) != 0; }
    uint8_t MessageId() const { return header >> 9 & 0x07; }
    uint8_t ObjectCount() const { return header >> 12 & 0x07; }
    bool IsGoodCrc() const { return Type() == kGoodCrc && ObjectCount() == 0; }
};

// A header of Spec Revision 2.0.
constexpr uint16_t PdHeader(uint8_t type, uint8_t objects, uint8_t messageId, bool cablePlug) {
    return static_cast<uint16_t>((objects & 7) << 12 | (messageId & 7) << 9 |
                                 (cablePlug ? 1 : 0) << 8 | PdMessage::kRevision20 << 6 |
                                 (type & 0x0F));
}

PdMessage GoodCrcFor(const PdMessage& message, bool fromCablePlug);

// One bit at 300 kbit/s.
constexpr PinTime kPdBitTime = 10 * kPinTimePerUs / 3;
constexpr PinTime PdMessageTime(size_t objects) {
    return (149 + 40 * objects) * kPdBitTime;
}

// "GoodCRC", "Vendor_Defined" or "type N".
std::string PdTypeName(uint8_t type);

}  // namespace bench
