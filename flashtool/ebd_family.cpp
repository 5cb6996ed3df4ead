#include "flashtool/ebd_family.h"

namespace {

constexpr uint8_t kCmdMode = 0x08;
constexpr uint8_t kCmdMode7B5x = 0x10;

// Every family but 7B5x holds bit 1 of the control register set while busy; 7B5x sets bit 7
// once ready.
constexpr uint8_t kBusyBit = 0x02;
constexpr uint8_t kReadyBit7B5x = 0x80;

// What each family's flash block takes in register 0x1024 before it accepts commands.
constexpr uint8_t kUnlock4F8x = 0x9C;
constexpr uint8_t kUnlock4F9x = 0x9C;
constexpr uint8_t kUnlock6E0x = 0xC9;

constexpr uint8_t kAnyRev = 0x00;
constexpr uint8_t kWindowRev4F70 = 0xC0;

constexpr TimingRow kNone{kNoTiming, kNoTiming, kNoTiming};

//              chip erase  page erase  page write
constexpr TimingRow kMiscB7B5x{0x21, 0x21, kNoTiming};
constexpr TimingRow kMiscB4F70{0x30, 0x30, 0x10};
constexpr TimingRow kXbiA4F8x{0x12, 0x12, kNoTiming};
constexpr TimingRow kXbiA6E0x{0x0C, 0x0D, kNoTiming};
constexpr TimingRow kXbiB4F8x{kNoTiming, kNoTiming, 0x07};
constexpr TimingRow kXbiB6E0x{kNoTiming, kNoTiming, 0x09};

constexpr EbdFamily kFamilies[] = {
    {ChipFamily::F4F70, kCmdMode, kBusyBit, 0x00, true, false, 0, EbdReadPath::BankWindow,
     kWindowRev4F70, EbdPageLoad::Latch, true, kMiscB4F70, kNone, kNone},
    {ChipFamily::F4F8x, kCmdMode, kBusyBit, 0x00, true, true, kUnlock4F8x, EbdReadPath::XbusWindow,
     kAnyRev, EbdPageLoad::Stream, false, kNone, kXbiA4F8x, kXbiB4F8x},
    {ChipFamily::F4F9x, kCmdMode, kBusyBit, 0x00, true, true, kUnlock4F9x, EbdReadPath::XbusWindow,
     kAnyRev, EbdPageLoad::Stream, false, kNone, kXbiA4F8x, kXbiB4F8x},
    {ChipFamily::F6E0x, kCmdMode, kBusyBit, 0x00, true, true, kUnlock6E0x, EbdReadPath::XbusWindow,
     kAnyRev, EbdPageLoad::Latch, false, kNone, kXbiA6E0x, kXbiB6E0x},
    {ChipFamily::F7B5x, kCmdMode7B5x, kReadyBit7B5x, kReadyBit7B5x, false, false, 0,
     EbdReadPath::Command, kAnyRev, EbdPageLoad::Latch, false, kMiscB7B5x, kNone, kNone},
};

constexpr EbdFamily kOtherChip{
    ChipFamily::Unknown,  kCmdMode, kBusyBit,           0x00,  true,  false, 0,
    EbdReadPath::Command, kAnyRev,  EbdPageLoad::Latch, false, kNone, kNone, kNone};

}  // namespace

const EbdFamily& EbdFamilyOf(uint16_t chipId) {
    ChipFamily family = FamilyOf(chipId);
    for (const EbdFamily& row : kFamilies) {
        if (row.family == family) return row;
    }
    return kOtherChip;
}
