// Which device answers each address of a 16-bit space (the host's I/O ports, an EC's registers),
// looked up in constant time on every access: 256 pages of 256 entries, a page made only when a
// claim first reaches into it, so that a board with a few devices costs a few KiB.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace bench {

template <class Device>
class AddressMap {
  public:
    static constexpr uint32_t kSpaceSize = 0x10000;

    Device* At(uint16_t addr) const {
        const Page* page = pages_[addr >> 8].get();
        return page ? (*page)[addr & 0xFF] : nullptr;
    }

    // Gives [first, first + count) to `device`, up to the end of the space. A claimed address
    // goes to the new device when `overrides`, else it stays with the one that had it.
    void Claim(uint16_t first, uint16_t count, Device* device, bool overrides) {
        for (uint32_t a = first; a < uint32_t{first} + count && a < kSpaceSize; ++a) {
            Device*& entry = PageOf(a)[a & 0xFF];
            if (overrides || !entry) entry = device;
        }
    }

  private:
    using Page = std::array<Device*, 256>;

    Page& PageOf(uint32_t addr) {
        std::unique_ptr<Page>& page = pages_[addr >> 8];
        if (!page) page = std::make_unique<Page>();  // value-initialised: every entry null
        return *page;
    }

    std::array<std::unique_ptr<Page>, 256> pages_;
};

}  // namespace bench
