// The growable arrays of the Vux objects: the first elements inside the object, capacity times
// four when full, contents kept through growth, copies and moves.
#include "debugif/small_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

std::vector<uint16_t> Contents(const SmallBuffer<uint16_t, 4>& buffer) {
    return {buffer.begin(), buffer.end()};
}

TEST(SmallBuffer, GrowsByFourKeepingItsContents) {
    SmallBuffer<uint16_t, 4> buffer;
    std::vector<uint16_t> expected;
    const struct {
        size_t size;
        size_t capacity;
        bool inside;
    } steps[] = {{1, 4, true}, {4, 4, true}, {5, 16, false}, {16, 16, false}, {17, 64, false}};
    for (const auto& step : steps) {
        while (buffer.size() < step.size) {
            uint16_t value = static_cast<uint16_t>(0x1000 + expected.size());
            buffer.PushBack(value);
            expected.push_back(value);
        }
        EXPECT_EQ(buffer.Capacity(), step.capacity) << step.size;
        EXPECT_EQ(buffer.IsInline(), step.inside) << step.size;
        EXPECT_EQ(Contents(buffer), expected);
    }
    // A clear keeps the storage: the next transaction of the same size does not grow again.
    buffer.Clear();
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.Capacity(), 64u);
    const uint16_t many[70] = {};
    buffer.Append(many, 70);
    EXPECT_EQ(buffer.Capacity(), 256u);
    buffer.Resize(3);
    EXPECT_EQ(buffer.size(), 3u);
}

TEST(SmallBuffer, CopiesAreApartAndMovesTakeTheStorage) {
    const uint16_t values[] = {1, 2, 3, 4, 5, 6};
    for (size_t count : {size_t{3}, size_t{6}}) {  // inside the object, and on the heap
        SCOPED_TRACE(count);
        SmallBuffer<uint16_t, 4> original(values, count);
        const std::vector<uint16_t> expected(values, values + count);

        SmallBuffer<uint16_t, 4> copy(original);
        copy[0] = 99;
        EXPECT_EQ(Contents(original), expected);

        SmallBuffer<uint16_t, 4> moved(std::move(original));
        EXPECT_EQ(Contents(moved), expected);
        EXPECT_TRUE(original.empty());  // NOLINT(bugprone-use-after-move): left empty
        EXPECT_TRUE(original.IsInline());

        SmallBuffer<uint16_t, 4> assigned;
        assigned = std::move(moved);
        EXPECT_EQ(Contents(assigned), expected);
        copy = assigned;
        EXPECT_EQ(Contents(copy), expected);
    }
}

}  // namespace
