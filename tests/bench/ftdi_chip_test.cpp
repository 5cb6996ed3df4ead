// An FTDI chip on the bench's USB, driven through the FTDI device interface as a host program
// drives it: the driver's list and what it says of each channel, opening and handles, the USB
// costs on the board's clock (a write, the answer's way back by send immediate, a full packet
// or the latency timer), the counters, the faults of USB bytes, unplugging, and the trace.
#include "bench/models/ftdi_chip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bench/mpsse_host.h"

namespace bench {
namespace {

using testing::Bytes;
using testing::Cat;
using testing::ChipOf;
using testing::Divisor;
using testing::MpsseHost;
using testing::Pins;

struct Listed {
    uint32_t type;
    std::string serial;
    std::string description;
};

std::vector<Listed> List(Board& board) {
    const ftdi::DeviceOps& ops = board.FtdiDevices().Ops();
    uint32_t n = 0;
    EXPECT_EQ(ops.count(ops.ctx, &n), kFtOk);
    std::vector<Listed> all;
    for (uint32_t i = 0; i < n; ++i) {
        ftdi::Handle h = nullptr;
        if (ops.open(ops.ctx, i, &h) != kFtOk) {
            all.push_back({0, "(not opened)", ""});
            continue;
        }
        ftdi::DeviceInfo info{};
        EXPECT_EQ(ops.info(ops.ctx, h, &info), kFtOk);
        all.push_back({info.type, info.serial, info.description});
        ops.close(ops.ctx, h);
    }
    return all;
}

bool operator==(const Listed& a, const Listed& b) {
    return a.type == b.type && a.serial == b.serial && a.description == b.description;
}

void PrintTo(const Listed& l, std::ostream* os) {
    *os << l.type << " " << l.serial << " '" << l.description << "'";
}

// Each channel is a device of its own, chip by chip, with the channel's letter after the
// chip's serial number and description.
TEST(FtdiChip, TheDriverListsEveryChannelWithItsLetter) {
    Board board;
    board.AddFtdiChip(ChipOf(FtdiType::Ft4232H));
    board.AddFtdiChip(ChipOf(FtdiType::Ft2232H, "TS000123", "Tamsel Probe"));
    board.AddFtdiChip(ChipOf(FtdiType::Ft2232C));
    const std::vector<Listed> expected = {
        {7, "FTVUX001A", "Quad RS232-HS A"}, {7, "FTVUX001B", "Quad RS232-HS B"},
        {7, "FTVUX001C", "Quad RS232-HS C"}, {7, "FTVUX001D", "Quad RS232-HS D"},
        {6, "TS000123A", "Tamsel Probe A"},  {6, "TS000123B", "Tamsel Probe B"},
        {4, "FTVUX003A", "Dual RS232 A"},    {4, "FTVUX003B", "Dual RS232 B"},
    };
    EXPECT_EQ(List(board), expected);
    EXPECT_NE(board.Ftdi(0).Channel(1).Mpsse(), nullptr) << "FT4232H: MPSSE on A and B";
    EXPECT_EQ(board.Ftdi(0).Channel(2).Mpsse(), nullptr);
    EXPECT_EQ(board.Ftdi(2).Channel(1).Mpsse(), nullptr) << "FT2232D: MPSSE on A only";
}

TEST(FtdiChip, OpeningAndHandles) {
    Board board;
    FtdiChip& chip = board.AddFtdiChip();
    const ftdi::DeviceOps& ops = board.FtdiDevices().Ops();
    ftdi::Handle a = nullptr;
    ftdi::Handle again = nullptr;
    ASSERT_EQ(ops.open(ops.ctx, 0, &a), kFtOk);
    EXPECT_EQ(ops.open(ops.ctx, 0, &again), kFtDeviceNotOpened) << "already open";
    EXPECT_EQ(again, nullptr);
    chip.Channel(1).SetHeldElsewhere(true);
    EXPECT_EQ(ops.open(ops.ctx, 1, &again), kFtDeviceNotOpened) << "another program holds it";
    EXPECT_EQ(ops.open(ops.ctx, 2, &again), kFtDeviceNotFound);

    int dummy = 0;
    uint32_t n = 0;
    EXPECT_EQ(ops.queueStatus(ops.ctx, &dummy, &n), kFtInvalidHandle) << "not a handle of ours";
    EXPECT_EQ(ops.close(ops.ctx, a), kFtOk);
    EXPECT_EQ(ops.queueStatus(ops.ctx, a, &n), kFtInvalidHandle) << "closed";
    ASSERT_EQ(board.Problems().size(), 1u);
    EXPECT_EQ(board.Problems()[0], "ftdi FTVUX001: call on channel A, which is not open");
}

// An unplugged chip leaves the driver's list, and every call on a handle of it fails.
TEST(FtdiChip, UnpluggedMidRunEveryCallFails) {
    Board board;
    board.AddFtdiChip(ChipOf(FtdiType::Ft2232H, "FIRST"));
    FtdiChip& chip = board.AddFtdiChip();
    MpsseHost host(board, 2);
    ASSERT_EQ(host.status, kFtOk);
    chip.UnplugAtCall(2);
    EXPECT_EQ(host.Write({0x81, 0x87}), kFtOk);
    uint32_t n = 0;
    const ftdi::DeviceOps& ops = host.Ops();
    EXPECT_EQ(ops.queueStatus(ops.ctx, host.handle, &n), kFtIoError);
    EXPECT_FALSE(chip.Plugged());
    EXPECT_EQ(host.Write({0x81}), kFtIoError);
    EXPECT_EQ(host.written, 0u);
    uint32_t count = 0;
    ops.count(ops.ctx, &count);
    EXPECT_EQ(count, 2u) << "only the first chip's channels are left";
    EXPECT_TRUE(board.Problems().empty());
}

// The costs of the USB on the board's clock, for a hi-speed and a full-speed chip.
TEST(FtdiChip, UsbCostsOnTheClock) {
    struct Case {
        FtdiType type;
        uint64_t writeOf1000Us;  // 125 us, then the bytes at the USB rate
    };
    const Case cases[] = {{FtdiType::Ft2232H, 125 + 25}, {FtdiType::Ft2232C, 125 + 1000}};
    for (const Case& c : cases) {
        Board board;
        board.AddFtdiChip(ChipOf(c.type));
        MpsseHost host(board);
        const uint64_t t0 = board.Clock().NowUs();
        host.Write(Bytes(1000, 0x85));  // loopback off, a thousand times
        EXPECT_EQ(board.Clock().NowUs() - t0, c.writeOf1000Us);
    }
}

// A short answer with send immediate comes back one USB round trip after the write's: a
// transaction costs about two; without it the latency timer sends it (16 ms unless set).
TEST(FtdiChip, AnswersGoBackAtSendImmediateAFullPacketOrTheLatencyTimer) {
    struct Case {
        const char* what;
        uint8_t latencyMs;  // 0: left as it is
        Bytes stream;
        size_t answer;
        uint64_t minUs, maxUs;
    };
    const Bytes ready = Cat({Pins(0x08, 0x0B), Divisor(0)});
    const Case cases[] = {
        {"send immediate", 0, {0x81, 0x87}, 1, 250, 300},
        {"latency timer", 0, {0x81}, 1, 16000 + 250, 16000 + 300},
        {"latency timer at 2 ms", 2, {0x81}, 1, 2000 + 250, 2000 + 300},
        // 510 bytes fill a packet: at 6 MHz they take 680 us to clock in.
        {"a full packet", 0, Cat({ready, {0x24, 0xFD, 0x01}}), 510, 680 + 250, 680 + 300},
    };
    for (const Case& c : cases) {
        Board board;
        FtdiChip& chip = board.AddFtdiChip();
        MpsseHost host(board);
        if (c.latencyMs) host.Ops().setLatency(host.Ops().ctx, host.handle, c.latencyMs);
        const uint64_t t0 = board.Clock().NowUs();
        chip.ResetCounters();
        EXPECT_EQ(host.Exchange(c.stream, c.answer).size(), c.answer) << c.what;
        const uint64_t took = board.Clock().NowUs() - t0;
        EXPECT_GE(took, c.minUs) << c.what;
        EXPECT_LE(took, c.maxUs) << c.what;
        EXPECT_EQ(chip.Counters().writes, 1u);
        EXPECT_EQ(chip.Counters().bytesOut, c.stream.size());
        EXPECT_EQ(chip.Counters().bytesIn, c.answer);
    }
}

// A read of bytes still on their way waits for them; a read of more than will come returns what
// there is, and a real driver without a read time-out would wait for ever.
TEST(FtdiChip, AReadWaitsForTheBytesOnTheirWay) {
    Board board;
    FtdiChip& chip = board.AddFtdiChip();
    MpsseHost host(board);
    const ftdi::DeviceOps& ops = host.Ops();
    host.Write(Cat({Pins(0x08, 0x0B), {0x8A}, Divisor(9), {0x24, 0xE7, 0x03, 0x87}}));
    const uint64_t t0 = board.Clock().NowUs();
    Bytes buf(1001);
    uint32_t got = 0;
    ASSERT_EQ(ops.read(ops.ctx, host.handle, buf.data(), 1000, &got), kFtOk);
    EXPECT_EQ(got, 1000u);
    EXPECT_GE(board.Clock().NowUs() - t0, 1000u * 8 / 3) << "1000 bytes at 3 MHz";
    EXPECT_TRUE(board.Problems().empty());
    host.Write({0x81, 0x87});
    ASSERT_EQ(ops.read(ops.ctx, host.handle, buf.data(), 2, &got), kFtOk);
    EXPECT_EQ(got, 1u);
    ASSERT_EQ(board.Problems().size(), 1u);
    EXPECT_EQ(board.Problems()[0],
              "ftdi FTVUX001: channel A: a read of 2 bytes when 1 came: without a read time-out "
              "it waits for ever");
    EXPECT_EQ(chip.Counters().RoundTrips(), 4u);
}

// Faults of the board's plan on USB bytes; `where` is the chip's number on the board.
TEST(FtdiChip, UsbByteFaults) {
    struct Case {
        const char* what;
        Fault fault;
        int status;
        uint32_t written;
        Bytes answer;  // of 0x81 0x87 after the write of the pins
        bool plugged;
    };
    const Bytes pins = {0x80, 0x08, 0x0B};
    const Case cases[] = {
        {"clean", {OpClass::UsbOut, 99, FaultAction::Drop}, kFtOk, 3, {0xFC}, true},
        {"garbled byte out",
         {OpClass::UsbOut, 2, FaultAction::Corrupt, 0x01},
         kFtOk,
         3,
         {0xFD},
         true},
        {"short write", {OpClass::UsbOut, 3, FaultAction::Drop}, kFtOk, 2, {}, true},
        {"unplugged writing",
         {OpClass::UsbOut, 2, FaultAction::StopAnswering},
         kFtIoError,
         1,
         {},
         false},
        {"garbled byte in",
         {OpClass::UsbIn, 1, FaultAction::Corrupt, 0xF0},
         kFtOk,
         3,
         {0x0C},
         true},
        {"lost byte in", {OpClass::UsbIn, 1, FaultAction::Drop}, kFtOk, 3, {}, true},
        {"unplugged reading", {OpClass::UsbIn, 1, FaultAction::StopAnswering}, kFtOk, 3, {}, false},
        {"another chip's",
         {OpClass::UsbOut, 2, FaultAction::Corrupt, 0x01, 1, 1},
         kFtOk,
         3,
         {0xFC},
         true},
    };
    for (const Case& c : cases) {
        Board board;
        FtdiChip& chip = board.AddFtdiChip();
        MpsseHost host(board);
        board.Faults().Add(c.fault);
        EXPECT_EQ(host.Write(pins), c.status) << c.what;
        EXPECT_EQ(host.written, c.written) << c.what;
        // The pins read back: SCK, DO and CS as driven (0, 0, 1), the inputs high (nothing on
        // them); a garbled value byte drives SCK high; after a lost direction byte the engine
        // takes the next write's first byte for it, and the 0x81 is gone.
        EXPECT_EQ(host.Exchange({0x81, 0x87}, 1, 20000), c.answer) << c.what;
        EXPECT_EQ(chip.Plugged(), c.plugged) << c.what;
    }
}

TEST(FtdiChip, WhatTheDriverIsAskedAgainstTheChipIsAProblem) {
    struct Case {
        const char* what;
        FtdiType type;
        uint32_t device;
        uint8_t mode;
        const char* problem;
    };
    const Case cases[] = {
        {"bytes to a UART", FtdiType::Ft2232H, 0, 0x00,
         "ftdi FTVUX001: channel A: 2 bytes written while not in MPSSE mode"},
        {"bit-bang mode", FtdiType::Ft2232H, 0, 0x01,
         "ftdi FTVUX001: channel A: bit mode 01 is not modelled"},
        {"no MPSSE on B", FtdiType::Ft2232C, 1, 0x02,
         "ftdi FTVUX001: channel B has no MPSSE: bit mode 02 does nothing"},
    };
    for (const Case& c : cases) {
        Board board;
        board.AddFtdiChip(ChipOf(c.type));
        const ftdi::DeviceOps& ops = board.FtdiDevices().Ops();
        ftdi::Handle h = nullptr;
        ASSERT_EQ(ops.open(ops.ctx, c.device, &h), kFtOk);
        EXPECT_EQ(ops.setBitMode(ops.ctx, h, 0, c.mode), kFtOk);
        const uint8_t bytes[] = {0x81, 0x87};
        uint32_t written = 0;
        ops.write(ops.ctx, h, bytes, 2, &written);
        ASSERT_FALSE(board.Problems().empty()) << c.what;
        EXPECT_EQ(board.Problems()[0], c.problem) << c.what;
        EXPECT_EQ(ops.setLatency(ops.ctx, h, 1), kFtInvalidParameter);
    }
}

TEST(FtdiChip, TheTraceHasEveryWriteAndRead) {
    Board board;
    FtdiChip& chip = board.AddFtdiChip();
    std::vector<std::string> lines;
    chip.SetTrace([&](const UsbEvent& e) { lines.push_back(FormatUsbEvent(e)); });
    MpsseHost host(board);
    host.Exchange({0x80, 0x02, 0x0B, 0x81, 0x87}, 1);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "1376 usb-write FTVUX001A 5 bytes 80 02 0b 81 87");
    EXPECT_EQ(lines[1].substr(lines[1].find(' ')), " usb-read FTVUX001A 1 bytes f6");
}

}  // namespace
}  // namespace bench
