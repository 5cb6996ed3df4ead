// The machine of the FTDI carrier tests: the adapter tests' scripted FTDI devices on a virtual
// clock, captured output, and the console's profile of the EC access library (the carriers
// identify the chip through it). The target's answers are scripted a USB write at
// a time, in the shapes the two buses give them back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/harness/output_capture.h"
#include "console/kavrin_access.h"
#include "debugif/vux_bus.h"
#include "ecaccess/access_profile.h"
#include "ecaccess/transport_traits.h"
#include "platform/platform.h"
#include "platform/virtual_clock.h"
#include "tests/debugif/scripted_ftdi.h"

namespace vuxft {

using ftditest::Bytes;
using ftditest::Cat;
using ftditest::Pins;
using ftditest::Reply;

// The chip-ID probe's reads of a chip that shows its ID at 0xFF1E/0xFF1F, in order: 0xF01C,
// 0xFF1E, 0x0508, 0x0509, the hiding bits 0xFF1D and 0xFF17 (clear), 0xFF1E, 0xFF1F, 0xFF00.
inline Bytes CommonIdAnswers(uint16_t chipId, uint8_t revision) {
    const uint8_t high = static_cast<uint8_t>(chipId >> 8);
    const uint8_t low = static_cast<uint8_t>(chipId);
    return {0x00, high, 0x00, 0x00, 0x00, 0x00, high, low, revision};
}

// An answer clocked in on SPI: `nacks` NACKs, the ACK, the data, then idle bytes to fill the
// `clocked` bytes of its window.
inline Bytes SpiAck(size_t nacks, const Bytes& data, size_t clocked) {
    Bytes field(nacks, 0x5F);
    field.push_back(0x50);
    field.insert(field.end(), data.begin(), data.end());
    field.resize(clocked, 0xFF);
    return field;
}

// What an I2C transaction reads back: an acknowledge bit (SDA low) for each of the `written`
// bytes, then the bytes read.
inline Bytes I2cAnswer(size_t written, const Bytes& read) {
    Bytes bytes(written, 0x00);
    bytes.insert(bytes.end(), read.begin(), read.end());
    return bytes;
}

class VuxFtTest : public ::testing::Test {
  protected:
    VuxFtTest() : ftdi(clock) { plat::InstallClock(&clock.Ops()); }
    ~VuxFtTest() override { plat::InstallClock(nullptr); }
    void SetUp() override { ResetEcAccessState(kKavrinAccess); }
    void TearDown() override { ResetEcAccessState(kKavrinAccess); }

    // The console's profile with the FTDI carriers as its Vux transports.
    void UseVuxTransports() {
        withVux_ = kKavrinAccess;
        withVux_.transports = kVuxTransports;
        ResetEcAccessState(withVux_);
    }
    // One board attached, a hi-speed chip unless told.
    void AttachBoard(uint32_t type = ftdi::kTypeFt2232H) {
        ftdi.devices = {{"Tamsel Probe A", "TP0001A", type}};
    }
    // The answer of the next USB write; a write that reads nothing back takes an empty one.
    void Answer(const Bytes& bytes) { ftdi.replies.push_back(Reply{bytes}); }
    void NoAnswer() { ftdi.replies.push_back(Reply{}); }
    void NoAnswers(int writes) {
        for (int i = 0; i < writes; ++i)
            NoAnswer();
    }
    // A fresh start for the next case of a table: no devices, no script, nothing recorded.
    void Fresh() {
        ftdi.Reset();
        output.Clear();
    }
    // Forgets what the open wrote and printed.
    void ForgetOpen() {
        ftdi.writes.clear();
        ftdi.log.clear();
        output.Clear();
    }
    // Whether the call log holds `first` and, after it, `then`.
    bool LogHasInOrder(const std::string& first, const std::string& then) const {
        return ftdi.LoggedInOrder(first, then);
    }

    uint64_t NowMs() const { return clock.NowUs() / 1000; }

    plat::VirtualClock clock;
    bench::OutputCapture output;
    ftditest::ScriptedFtdi ftdi;  // installed while the test lives

  private:
    static constexpr TransportRow kVuxTransports[] = {
        {_CONN_VUX_FTSPI, BuildVuxFtSpi, nullptr, kVuxTraits},
        {_CONN_VUX_FTI2C, BuildVuxFtI2c, nullptr, kVuxTraits}};
    EcAccessProfile withVux_{};
};

}  // namespace vuxft
