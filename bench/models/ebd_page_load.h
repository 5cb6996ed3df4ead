// The page buffer of an embedded-flash controller: 0x80 opens it empty, bytes are latched into it
// one at a time (each at its own address, or streamed from a start address onwards), and 0x70
// programs what it holds into one page of the array. The first byte latched chooses the page;
// a byte of another page is not taken, and the load remembers that it crossed its page.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace bench {

class EbdPageLoad {
  public:
    static constexpr uint32_t kPageSize = 128;

    void Open();
    // Drops whatever was loaded; the load is closed and not streaming.
    void Close();
    bool IsOpen() const { return open_; }

    // Latches `value` for `addr`; false (nothing latched) when `addr` lies outside the page the
    // load's first byte chose.
    bool Latch(uint32_t addr, uint8_t value);

    // Streaming: every byte given to LatchNext goes to the next address from `addr` on.
    void StartStream(uint32_t addr);
    bool Streaming() const { return streaming_; }
    bool LatchNext(uint8_t value) { return Latch(streamAt_++, value); }
    void EndStream() { streaming_ = false; }

    // The first address outside the page that a latch met, if any.
    std::optional<uint32_t> Crossing() const { return crossing_; }

    bool Empty() const { return count_ == 0; }
    uint32_t Count() const { return count_; }
    // The page's first address, the lowest and the highest address latched (all 0 when empty).
    uint32_t Page() const { return page_; }
    uint32_t First() const { return page_ + low_; }
    uint32_t Last() const { return page_ + high_; }
    // The byte latched at `offset` within the page, if one was.
    std::optional<uint8_t> At(uint32_t offset) const;

  private:
    bool open_ = false;
    bool streaming_ = false;
    uint32_t streamAt_ = 0;
    uint32_t page_ = 0;
    uint32_t count_ = 0;
    uint32_t low_ = 0;
    uint32_t high_ = 0;
    std::optional<uint32_t> crossing_;
    std::array<std::optional<uint8_t>, kPageSize> bytes_{};
};

}  // namespace bench
