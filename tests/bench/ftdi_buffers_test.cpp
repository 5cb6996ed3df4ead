// The buffers of an FTDI channel, driven through the FTDI device interface with MPSSE bytes
// written out by hand: the answers a host does not read fill the receive buffer and stop the
// MPSSE, its commands then fill the transmit buffer, and a write that cannot finish returns short
// after the write time-out; reading lets the engine go on. An FT2232H holds 4 KiB each way per
// channel, an FT4232H 2 KiB, the FT2232D 384 bytes towards the engine and 128 back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/models/ftdi_chip.h"
#include "tests/bench/mpsse_rig.h"
#include "tests/support/pattern.h"

namespace bench {
namespace {

using testing::Bytes;
using testing::BytesIn;
using testing::Cat;
using testing::ChipOf;
using testing::Divisor;
using testing::MpsseHost;
using testing::PinProbe;
using testing::Pins;

using Rig = testing::MpsseRig;
using testing::Ready;

struct Sizes {
    const char* name;
    FtdiType type;
    size_t tx;
    size_t rx;
};

constexpr Sizes kChips[] = {
    {"FT2232H", FtdiType::Ft2232H, 4096, 4096},
    {"FT4232H", FtdiType::Ft4232H, 2048, 2048},
    {"FT2232D", FtdiType::Ft2232C, 384, 128},
};

// One read command of half as much again as the receive buffer holds: the clock stops when the
// buffer is full and goes on only once the host reads.
TEST(FtdiBuffers, TheMpsseStopsWhileItsAnswersHaveNoRoomAndReadingLetsItGoOn) {
    for (const Sizes& c : kChips) {
        SCOPED_TRACE(c.name);
        Rig rig(c.type);
        EXPECT_EQ(rig.chip.TxBufferSize(), c.tx);
        EXPECT_EQ(rig.chip.RxBufferSize(), c.rx);
        const size_t n = c.rx + c.rx / 2;
        rig.probe.di = test::Pattern(n, 1);
        const Bytes stream = Cat({Ready(), BytesIn(static_cast<uint32_t>(n))});
        ASSERT_EQ(rig.host.Write(stream), kFtOk);
        EXPECT_EQ(rig.host.written, stream.size()) << "the stream fits the transmit buffer";
        rig.board.Clock().AdvanceUs(20000);
        EXPECT_TRUE(rig.Engine().Stalled());
        EXPECT_EQ(rig.Channel().RxFill(), c.rx);
        EXPECT_EQ(rig.probe.RisingTimes().size(), c.rx * 8) << "the clock stands still";

        const PinTime readFrom = PinTimeOfUs(rig.board.Clock().NowUs());
        EXPECT_EQ(rig.host.Read(n), rig.probe.di) << "every byte once, in order";
        const std::vector<PinTime> rising = rig.probe.RisingTimes();
        ASSERT_EQ(rising.size(), n * 8);
        EXPECT_GT(rising[c.rx * 8], readFrom) << "the engine went on once the host read";
        EXPECT_FALSE(rig.Engine().Stalled());
        EXPECT_EQ(rig.chip.Counters().peakRxFill, c.rx);
        EXPECT_EQ(rig.Channel().Counters().peakRxFill, c.rx);
        EXPECT_EQ(rig.chip.Counters().largestWrite, stream.size());
        EXPECT_EQ(rig.Problems(), "");
    }
}

// Pin reads (0x81), one answer byte each, more than both buffers hold: the USB takes what fills
// them (the receive buffer's worth the engine ran, the transmit buffer's worth waiting) and the
// write returns after its time-out with that count. Read and written again, nothing is lost.
TEST(FtdiBuffers, AWriteThatCannotFinishReturnsShortAfterTheWriteTimeOut) {
    for (const Sizes& c : kChips) {
        for (uint32_t timeoutMs : {5000u, 30u}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", time-out " << timeoutMs << " ms");
            Rig rig(c.type);
            if (timeoutMs != 5000) rig.Channel().SetWriteTimeoutMs(timeoutMs);
            const Bytes stream(c.tx + c.rx + 100, 0x81);
            const uint64_t t0 = rig.board.Clock().NowUs();
            EXPECT_EQ(rig.host.Write(stream), kFtOk);
            EXPECT_EQ(rig.board.Clock().NowUs() - t0, timeoutMs * 1000ull);
            EXPECT_EQ(rig.host.written, c.tx + c.rx);
            EXPECT_EQ(rig.Channel().TxFill(), c.tx);
            EXPECT_EQ(rig.chip.Counters().writeTimeouts, 1u);
            EXPECT_NE(rig.Problems().find("a write of " + std::to_string(stream.size()) +
                                          " bytes timed out after " + std::to_string(c.tx + c.rx) +
                                          ": the MPSSE's answers filled the " +
                                          std::to_string(c.rx) + "-byte receive buffer"),
                      std::string::npos)
                << rig.Problems();

            const Bytes first = rig.host.Read(c.tx + c.rx);
            EXPECT_EQ(first.size(), c.tx + c.rx);
            const Bytes rest(stream.begin() + rig.host.written, stream.end());
            EXPECT_EQ(rig.host.Write(rest), kFtOk);
            EXPECT_EQ(rig.host.written, rest.size());
            EXPECT_EQ(rig.host.Read(rest.size()), Bytes(rest.size(), 0xFF));
            EXPECT_EQ(rig.Engine().Counters().commands, stream.size());
        }
    }
}

// A slow clock with nothing to answer: the engine takes a byte every 87 ms, the transmit buffer
// stays full, and the write gives up at its time-out with what the buffer took.
TEST(FtdiBuffers, AWriteTheEngineCannotTakeInTimeAlsoTimesOut) {
    Rig rig(FtdiType::Ft2232H);
    rig.Channel().SetWriteTimeoutMs(100);
    const Bytes stream = Cat({Ready(0xFFFF), testing::BytesOut(Bytes(8000, 0xA5))});
    EXPECT_EQ(rig.host.Write(stream), kFtOk);
    EXPECT_EQ(rig.host.written, 4096u);
    EXPECT_FALSE(rig.Engine().Stalled());
    EXPECT_NE(rig.Problems().find("timed out after 4096: the MPSSE had not taken the rest within "
                                  "100 ms"),
              std::string::npos)
        << rig.Problems();
}

// What the buffer cannot hold at once waits for the engine: a write of three buffers' worth of
// data out at 6 MHz lasts as long as the engine takes to clock the two that did not fit.
TEST(FtdiBuffers, AWriteLongerThanTheBufferLastsAsLongAsTheEngineTakes) {
    Rig rig(FtdiType::Ft2232H);
    const Bytes stream = Cat({{0x8A}, Ready(4), testing::BytesOut(Bytes(3 * 4096, 0x5A))});
    const uint64_t t0 = rig.board.Clock().NowUs();
    ASSERT_EQ(rig.host.Write(stream), kFtOk);
    EXPECT_EQ(rig.host.written, stream.size());
    const uint64_t tookUs = rig.board.Clock().NowUs() - t0;
    const uint64_t twoBuffersUs = 2 * 4096 * 8 / 6;  // bits at 6 MHz
    EXPECT_GE(tookUs, twoBuffersUs);
    EXPECT_LE(tookUs, twoBuffersUs + twoBuffersUs / 10);
    // It returns with the last buffer's worth still to be clocked.
    const PinTime lastEdge = rig.probe.RisingTimes().back();
    EXPECT_GT(lastEdge, PinTimeOfUs(rig.board.Clock().NowUs() + twoBuffersUs / 2 * 9 / 10));
    EXPECT_EQ(rig.Problems(), "");
}

}  // namespace
}  // namespace bench
