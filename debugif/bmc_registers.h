// The BMC block of the C5x bridge chip as the bridge carrier drives it, and the USB-PD message
// format of its Vendor_Defined messages (USB Power Delivery, revision 2.0).
#pragma once

#include <cstdint>

namespace bmc {

constexpr uint32_t kConfig = 0x0600;        // 0x03: SOP', 0x05: SOP''
constexpr uint32_t kEvents = 0x0602;        // written 0xFF to clear
constexpr uint32_t kStatus = 0x0603;        // written 0x4C before each transmission
constexpr uint32_t kEnable = 0x0607;        // written 0x01 at open
constexpr uint32_t kTxStart = 0x0610;       // 0x01: SOP', 0x11: SOP''
constexpr uint32_t kTxHeaderHigh = 0x0612;  // message header bits 15-8, then 7-0
constexpr uint32_t kTxVdmHeader = 0x0614;   // VDM header bits 7-0 .. 31-24
constexpr uint32_t kTxVdmOpcode = 0x0617;   // VDM header bits 31-24: the Vux opcode
constexpr uint32_t kTxData = 0x0618;
// The message received: BMCRXB (data objects, SOP kind), an unchecked byte, the header (bits 15-8
// first), the VDM header (bits 7-0 first) and the data from 0x0638.
constexpr uint32_t kRxPacket = 0x0630;
constexpr uint32_t kRxVdmOpcode = 0x0637;
constexpr int32_t kRxHeadBytes = 8;
constexpr uint32_t kGoodCrcHeader = 0x0650;  // bits 15-8, then 7-0

constexpr uint8_t kConfigSop1 = 0x03;
constexpr uint8_t kConfigSop2 = 0x05;
constexpr uint8_t kEnableValue = 0x01;
constexpr uint8_t kClearEvents = 0xFF;
constexpr uint8_t kStatusBeforeTx = 0x4C;
constexpr uint8_t kTxStartSop1 = 0x01;
constexpr uint8_t kTxStartSop2 = 0x11;

// Event flags.
constexpr uint8_t kEventReceived = 0x01;
constexpr uint8_t kEventTxDone = 0x02;
constexpr uint8_t kEventGoodCrc = 0x10;

// Status bits the receiver must show clear before its message is read.
constexpr uint8_t kStatusCcBusy = 0x01;
constexpr uint8_t kStatusTxGoodCrc = 0x02;

// Message header bits 7-0 of every message here: Spec Revision 01 (2.0) in bits 7-6 and the
// message type in bits 3-0.
constexpr uint8_t kHeaderLow = 0x4F;
constexpr uint8_t kTypeVendorDefined = 0x0F;
constexpr uint8_t kTypeGoodCrc = 0x01;
constexpr uint8_t kSpecRevision20 = 0x01;

// The unstructured VDM header below the opcode: bits 7-0, 15-8 and 23-16.
constexpr uint8_t kVdmHeader[3] = {0xFF, 0x00, 0x7F};

// Data bytes a message carries besides its VDM header: six data objects.
constexpr int32_t kMaxData = 24;

// Number of Data Objects of a message carrying `bytes` data bytes: the VDM header and the data
// words.
constexpr uint8_t DataObjects(int32_t bytes) {
    return static_cast<uint8_t>((bytes + 3) / 4 + 1);
}

// Header bits 15-8 of a message the host sends: the data objects and the MessageID, with the
// Cable Plug bit clear.
constexpr uint8_t TxHeaderHigh(int32_t bytes, uint8_t msgId) {
    return static_cast<uint8_t>((DataObjects(bytes) & 7) << 4 | (msgId & 7) << 1);
}

}  // namespace bmc
