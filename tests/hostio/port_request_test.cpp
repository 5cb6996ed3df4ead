// The driver's request checks against a bench board's ports: what may pass reaches the board,
// what may not leaves the bus untouched.
#include "hostio/port_request.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/harness/board.h"

namespace {

using myio::PortRequest;
using myio::PortVerdict;

constexpr uint16_t kBase = bench::IndexWindow::kDefaultBase;

// A device that records what reaches it, standing on the PCI configuration ports and beside them.
class RecordingDevice : public bench::PortDevice {
  public:
    uint8_t In8(uint16_t port) override {
        touched.push_back(port);
        return 0x5A;
    }
    void Out8(uint16_t port, uint8_t) override { touched.push_back(port); }
    std::vector<uint16_t> touched;
};

struct Lines {
    static uint32_t In(void* ctx, uint16_t port, uint32_t width) {
        bench::PortBus& bus = *static_cast<bench::PortBus*>(ctx);
        if (width == 2) return bus.In16(port);
        if (width == 4) return bus.In32(port);
        return bus.In8(port);
    }
    static void Out(void* ctx, uint16_t port, uint32_t width, uint32_t value) {
        bench::PortBus& bus = *static_cast<bench::PortBus*>(ctx);
        if (width == 2) return bus.Out16(port, static_cast<uint16_t>(value));
        if (width == 4) return bus.Out32(port, value);
        bus.Out8(port, static_cast<uint8_t>(value));
    }
};

class PortRequestTest : public ::testing::Test {
  protected:
    void SetUp() override {
        chip = board.AddIndexedEc(0x4F85);
        config = board.Add(std::make_unique<RecordingDevice>(), 0xCF0, 0x18);
        ASSERT_NE(chip, nullptr);
        ASSERT_NE(config, nullptr);
        lines = {&board.Bus(), Lines::In, Lines::Out};
    }

    PortVerdict Read(const PortRequest& r, uint32_t* answer, uint32_t in = myio::kPortRequestSize,
                     uint32_t out = myio::kPortAnswerSize) {
        return myio::ServePortRead(lines, &r, in, out, answer);
    }
    PortVerdict Write(const PortRequest& r, uint32_t in = myio::kPortRequestSize,
                      uint32_t out = 0) {
        return myio::ServePortWrite(lines, &r, in, out);
    }

    bench::Board board;
    bench::EcChip* chip = nullptr;
    RecordingDevice* config = nullptr;
    myio::PortLines lines{};
};

TEST_F(PortRequestTest, ATableOfRequests) {
    struct Case {
        const char* what;
        bool read;
        PortRequest request;
        uint32_t inputSize;
        uint32_t outputSize;
        PortVerdict verdict;
    };
    constexpr uint32_t kIn = myio::kPortRequestSize;
    constexpr uint32_t kOut = myio::kPortAnswerSize;
    const Case cases[] = {
        {"byte read below the configuration ports",
         true,
         {0xCF7, 1, 0},
         kIn,
         kOut,
         PortVerdict::Done},
        {"byte read after them", true, {0xD00, 1, 0}, kIn, kOut, PortVerdict::Done},
        {"word write of the window's address",
         false,
         {kBase + 1u, 2, 0x00FF},
         kIn,
         0,
         PortVerdict::Done},
        {"dword read at the top of the port space",
         true,
         {0xFFFC, 4, 0},
         kIn,
         kOut,
         PortVerdict::Done},
        {"configuration address, dword", true, {0xCF8, 4, 0}, kIn, kOut, PortVerdict::Refused},
        {"configuration data, last byte", false, {0xCFF, 1, 0}, kIn, 0, PortVerdict::Refused},
        {"word running into the configuration ports",
         true,
         {0xCF7, 2, 0},
         kIn,
         kOut,
         PortVerdict::Refused},
        {"dword running into them", false, {0xCF5, 4, 0}, kIn, 0, PortVerdict::Refused},
        {"width 0", true, {0x80, 0, 0}, kIn, kOut, PortVerdict::BadWidth},
        {"width 3", false, {0x80, 3, 0}, kIn, 0, PortVerdict::BadWidth},
        {"width 8", true, {0x80, 8, 0}, kIn, kOut, PortVerdict::BadWidth},
        {"port beyond 0xFFFF", true, {0x10080, 1, 0}, kIn, kOut, PortVerdict::OutOfRange},
        {"word past the top", false, {0xFFFF, 2, 0}, kIn, 0, PortVerdict::OutOfRange},
        {"dword past the top", true, {0xFFFD, 4, 0}, kIn, kOut, PortVerdict::OutOfRange},
        {"short input", true, {0x80, 1, 0}, kIn - 1, kOut, PortVerdict::BadBuffer},
        {"long input", false, {0x80, 1, 0}, kIn + 4, 0, PortVerdict::BadBuffer},
        {"read without room for the answer",
         true,
         {0x80, 1, 0},
         kIn,
         kOut - 1,
         PortVerdict::BadBuffer},
        {"read with room too large", true, {0x80, 1, 0}, kIn, kOut + 4, PortVerdict::BadBuffer},
        {"write with an output buffer", false, {0x80, 1, 0}, kIn, kOut, PortVerdict::BadBuffer},
        {"configuration port in a malformed buffer",
         true,
         {0xCF8, 4, 0},
         4,
         kOut,
         PortVerdict::BadBuffer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        board.Bus().ResetCounters();
        config->touched.clear();
        uint32_t answer = 0xDEADBEEF;
        PortVerdict verdict = c.read ? Read(c.request, &answer, c.inputSize, c.outputSize)
                                     : Write(c.request, c.inputSize, c.outputSize);
        EXPECT_EQ(verdict, c.verdict);
        const bench::PortCounters& n = board.Bus().Counters();
        if (c.verdict == PortVerdict::Done) {
            EXPECT_EQ(n.Total(), 1u);  // one access of the width asked
            continue;
        }
        EXPECT_EQ(n.Total(), 0u);
        EXPECT_TRUE(config->touched.empty());
        EXPECT_EQ(answer, 0xDEADBEEFu);
    }
}

// The window driven by single requests, as the kit does: a byte lands in the EC and reads back.
TEST_F(PortRequestTest, RequestsDriveTheIndexWindow) {
    constexpr uint16_t kAddr = 0x1410;
    ASSERT_EQ(Write({kBase + 1u, 1, kAddr >> 8}), PortVerdict::Done);
    ASSERT_EQ(Write({kBase + 2u, 1, kAddr & 0xFF}), PortVerdict::Done);
    ASSERT_EQ(Write({kBase + 3u, 1, 0x1A5}), PortVerdict::Done);  // a byte: the low 8 bits
    EXPECT_EQ(chip->Peek(kAddr), 0xA5);
    uint32_t answer = 0;
    ASSERT_EQ(Read({kBase + 3u, 1, 0}, &answer), PortVerdict::Done);
    EXPECT_EQ(answer, 0xA5u);
}

}  // namespace
