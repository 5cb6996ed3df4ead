#include "ecaccess/fake_chip.h"

#include <algorithm>

#include "platform/platform.h"

namespace {

constexpr uint32_t kImageSize = 0x10000;

// The status registers of the two SMBus controllers: reads starting there say "done" (bit 7),
// so the tunnels' polls end at once.
constexpr uint32_t kSmbStatusRegs[] = {0xFF99, 0xFFD9};

struct FakeChipBus {
    EcBus bus;
    uint8_t* image;  // non-null while the record is in use
    uint16_t chipId;
};

FakeChipBus records[2]{};

FakeChipBus* Record(void* ctx) {
    return static_cast<FakeChipBus*>(ctx);
}

bool IsSmbStatusReg(uint32_t addr) {
    for (uint32_t reg : kSmbStatusRegs) {
        if (reg == addr) return true;
    }
    return false;
}

// The image covers 0 to 0xFFFF only. Bytes at or beyond 0x10000 (the console asks for such
// addresses, e.g. 8051 internal RAM at 0x20000) are not in it: they read as 0xFF and writes to
// them are dropped, so no access reaches memory outside the image.
int ReadFake(void* ctx, uint32_t addr, uint8_t* buf, int32_t len) {
    const uint8_t* image = Record(ctx)->image;
    for (int32_t i = 0; i < len; ++i) {
        uint64_t at = uint64_t{addr} + static_cast<uint64_t>(i);
        buf[i] = at < kImageSize ? image[at] : 0xFF;
    }
    if (len > 0 && IsSmbStatusReg(addr)) buf[0] = 0x80;
    return 1;
}

int WriteFake(void* ctx, uint32_t addr, const uint8_t* buf, int32_t len) {
    uint8_t* image = Record(ctx)->image;
    for (int32_t i = 0; i < len; ++i) {
        uint64_t at = uint64_t{addr} + static_cast<uint64_t>(i);
        if (at < kImageSize) image[at] = buf[i];
    }
    return 1;
}

int CloseFake(void* ctx) {
    FakeChipBus* record = Record(ctx);
    plat::HeapFree(record->image);
    *record = {};
    return 1;
}

// A 7B5x reads its ID from registers of its own, and always as 0x7B50 revision 0x10; every
// other chip from 0xFF1E/0xFF1F with revision 0xC0 at 0xFF00.
void SeedChipId(uint8_t* image, uint16_t chipId) {
    if ((chipId & 0xFF00) == 0x7B00) {
        image[0xF01C] = 0x7B;
        image[0xF01D] = 0x50;
        image[0xF019] = 0x10;
        image[0xFF1F] = 0xFF;
        image[0xFF1E] = 0xFF;
        return;
    }
    image[0xFF1E] = static_cast<uint8_t>(chipId >> 8);
    image[0xFF1F] = static_cast<uint8_t>(chipId & 0xFF);
    image[0xFF00] = 0xC0;
}

FakeChipBus* FreeRecord() {
    for (FakeChipBus& record : records) {
        if (!record.image) return &record;
    }
    return nullptr;
}

}  // namespace

EcBus* BuildFakeChip(const ConnConfig& config) {
    FakeChipBus* record = FreeRecord();
    if (!record) {
        plat::Printf("No fake chip is free.\n");
        return nullptr;
    }
    uint8_t* image = static_cast<uint8_t*>(plat::HeapAlloc(kImageSize));
    if (!image) {
        plat::Printf("Out of memory for the fake chip.\n");
        return nullptr;
    }
    std::fill(image, image + kImageSize, uint8_t{0});
    SeedChipId(image, config.fakeChipId);
    *record = FakeChipBus{EcBus{record, CloseFake, ReadFake, WriteFake, _CONN_FAKE}, image,
                          config.fakeChipId};
    return &record->bus;
}

void ResetFakeChips() {
    for (FakeChipBus& record : records) {
        if (record.image) plat::HeapFree(record.image);
        record = {};
    }
}
