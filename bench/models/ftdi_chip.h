// An FTDI USB chip of the FT2232 family on a bench board, as the host's driver sees it over the
// USB: two channels (four on an FT4232H), each one device of the driver's list, each with its
// serial number and description, its latency timer and bit mode, and on the channels that have
// one an MPSSE engine (mpsse_engine.h) driving the channel's low pins.
//
//   type      D2XX type  channels  MPSSE on   base clock                            buffers
//   FT2232C/D    4          2      A          12 MHz                               384 / 128
//   FT2232H      6          2      A, B       60 MHz (12 MHz while divide-by-5 on) 4096 / 4096
//   FT4232H      7          4      A, B       60 MHz (12 MHz while divide-by-5 on) 2048 / 2048
//
// Buffers, each channel its own, as the datasheets give them: the first figure the bytes from
// the host that the chip holds until the MPSSE takes them (the transmit buffer), the second the
// answers it holds until the host reads them (the receive buffer). The USB brings the host's
// bytes in packets (512 bytes on a hi-speed chip, 64 on the FT2232D), each only once the
// transmit buffer has room for it; until then the packet is refused (NAK) and retried. Answers
// leave the chip only while the host reads (read, queueStatus): while nobody reads, and the
// receive buffer is full, the MPSSE stops before its next answer and takes no more commands;
// the transmit buffer then fills, and a write that cannot finish returns after the write
// time-out (SetWriteTimeoutMs, 5000 ms unless set) with kFtOk and the bytes taken so far in
// `written`: the caller must compare them with what it asked. Reading frees the room and the
// MPSSE goes on.
//
// Each channel's serial number is the chip's with the channel's letter added ("FTVUX001A"), and
// its description the chip's with a space and the letter ("Dual RS232-HS A"), as the driver
// lists them. The calls answer the D2XX status codes (kFt* below).
//
// Time on the board's virtual clock (the USB costs):
//   write        kUsbLatencyUs for the transfer to be scheduled, then the bytes at the USB rate
//                (kHiSpeedByteTime, kFullSpeedByteTime), each packet once there is room for it;
//                the MPSSE takes each byte as it arrives. A write that cannot finish costs the
//                write time-out.
//   answers      the MPSSE's answer bytes go to the host when a 0x87 (send immediate) comes, when
//                a USB packet is full (510 bytes of data on a hi-speed chip, 62 on the others),
//                or when the latency timer runs out (latency ms after the first byte waiting);
//                they are in the driver's queue kUsbLatencyUs later, plus their time on the USB.
//   queueStatus  kDriverCallUs: the driver answers from its queue.
//   read         kDriverCallUs when the bytes are in the queue; a read of more waits until they
//                are (a read of more than will ever come returns what there is, and is a problem:
//                without a read time-out a real driver waits for ever).
//   open         kOpenUs; close, latency, bit mode: kControlUs (a control transfer); info:
//                kDriverCallUs.
// A bit-mode change resets the MPSSE at once: the command it is executing is cut short, and
// answers it would have produced later never come.
// So a transaction of one write and one read of a short answer costs about two USB round trips
// of 125 us each.
//
// Faults: Unplug() (or UnplugAtCall) takes the chip off the USB: every call on an open handle
// fails with kFtIoError from then on, and the channels leave the driver's list. Through the
// board's fault plan, OpClass::UsbOut counts every byte the host writes and OpClass::UsbIn every
// byte that reaches the driver's queue (the fault's `where` is the chip's number on the board):
// Corrupt XORs the mask into the byte; Drop on a byte written ends the write there (a short
// write: the rest is not taken), on a byte read loses it (the host gets fewer bytes than the
// MPSSE answered); StopAnswering unplugs the chip at that byte.
//
// Problems(): a call on a handle that is not open, bytes written while the channel is not in
// MPSSE mode (or to a channel without MPSSE), a bit mode other than reset and MPSSE, a read of
// more bytes than will come, a write that timed out (and whether the receive buffer was full);
// then each MPSSE engine's problems and those of the devices on the pins.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/harness/fault_plan.h"
#include "bench/models/mpsse_engine.h"
#include "bench/models/pin_device.h"
#include "bench/models/problem_log.h"
#include "bench/models/usb_trace.h"
#include "platform/virtual_clock.h"

namespace bench {

// D2XX status codes.
constexpr int kFtOk = 0;
constexpr int kFtInvalidHandle = 1;
constexpr int kFtDeviceNotFound = 2;
constexpr int kFtDeviceNotOpened = 3;
constexpr int kFtIoError = 4;
constexpr int kFtInvalidParameter = 6;

// D2XX device types.
enum class FtdiType : uint8_t { Ft2232C = 4, Ft2232H = 6, Ft4232H = 7 };

struct FtdiChipSetup {
    FtdiType type = FtdiType::Ft2232H;
    // As in the chip's EEPROM, without the channel letter; empty: "FTVUX001" (a board numbers
    // its chips: FTVUX001, FTVUX002, ...).
    std::string serial;
    // As in the EEPROM, without the channel letter; empty: the type's usual one ("Dual RS232-HS"
    // on an FT2232H, "Quad RS232-HS" on an FT4232H, "Dual RS232" on an FT2232C/D).
    std::string description;
};

struct UsbCounters {
    uint64_t writes = 0;
    uint64_t reads = 0;
    uint64_t statusPolls = 0;
    uint64_t controls = 0;  // open, close, latency, bit mode
    uint64_t bytesOut = 0;  // taken by the chip
    uint64_t bytesIn = 0;   // delivered to the host
    uint64_t writeTimeouts = 0;
    uint32_t largestWrite = 0;  // bytes one write asked to send, the most of any channel
    size_t peakRxFill = 0;      // answer bytes held in a receive buffer at once, the most of any
    uint64_t RoundTrips() const { return writes + reads; }
};

// What one channel has seen since the chip's counters were last reset.
struct FtdiChannelCounters {
    uint32_t largestWrite = 0;  // bytes one write asked to send
    size_t peakRxFill = 0;      // answer bytes held in the receive buffer at once
    uint64_t writeTimeouts = 0;
};

class FtdiChip;

class FtdiChannel : private MpsseAnswerSink {
  public:
    static constexpr uint8_t kBitModeReset = 0x00;
    static constexpr uint8_t kBitModeMpsse = 0x02;

    FtdiChannel(FtdiChip& chip, char letter, bool hasMpsse);

    // ---- The driver's calls (D2XX status codes) ----------------------------------------------
    int Open();
    int Close();
    int Info(uint32_t& type, std::string& serial, std::string& description);
    int SetLatency(uint8_t ms);
    int SetBitMode(uint8_t mask, uint8_t mode);
    int Write(const uint8_t* bytes, uint32_t len, uint32_t& written);
    int QueueStatus(uint32_t& waiting);
    int Read(uint8_t* buf, uint32_t len, uint32_t& got);

    // ---- The channel --------------------------------------------------------------------------
    char Letter() const { return letter_; }
    std::string Serial() const;
    std::string Description() const;
    bool IsOpen() const { return open_; }
    bool InMpsseMode() const { return mpsseMode_; }
    uint8_t LatencyMs() const { return latencyMs_; }
    // Null on a channel without MPSSE.
    MpsseEngine* Mpsse() { return mpsse_.get(); }
    const MpsseEngine* Mpsse() const { return mpsse_.get(); }
    // Wires `pins` (not owned) to the channel's low pins.
    void Connect(PinDevice* pins);
    PinDevice* Pins() const { return pins_; }
    // Another program holds the channel: opening it fails with kFtDeviceNotOpened.
    void SetHeldElsewhere(bool held) { heldElsewhere_ = held; }
    // Answer bytes in the driver's queue and still on their way.
    size_t InFlight() const { return outgoing_.size(); }
    // Answer bytes the chip holds in its receive buffer (not yet read by the host), and host
    // bytes in its transmit buffer that the MPSSE has not taken, as of the last call.
    size_t RxFill() const { return outgoing_.size(); }
    size_t TxFill() const { return mpsse_ ? mpsse_->Pending() : 0; }
    // How long a write waits for room before it gives up (0: for ever).
    void SetWriteTimeoutMs(uint32_t ms) { writeTimeoutMs_ = ms; }
    uint32_t WriteTimeoutMs() const { return writeTimeoutMs_; }
    const FtdiChannelCounters& Counters() const { return counters_; }

  private:
    friend class FtdiChip;
    struct Outgoing {
        uint8_t byte;
        PinTime producedAt;
        PinTime visibleAt;  // 0 while it waits in the chip
        PinTime flushedAt;  // when it was sent on its way (valid once visibleAt is set)
    };
    void Answer(uint8_t byte, PinTime at) override;
    void SendImmediate(PinTime at) override;
    PinTime RoomFor(size_t n) override;
    void Taken(size_t n, PinTime at) override;
    // The earliest time from `at` on at which the transmit buffer has room for `n` more bytes,
    // as far as the MPSSE has taken bytes; kNoRoom when that takes a read first.
    PinTime TxRoomAt(size_t n, PinTime at) const;
    // Takes one packet's bytes from the host at `at` (faults apply); false when the write ends
    // there (status set when the chip went).
    bool TakePacket(const uint8_t* bytes, size_t n, PinTime at, uint32_t& written, int& status);
    void TimedOut(uint32_t len, uint32_t written);
    void Flush(PinTime at);
    // A reset at `at`: the answers the cut work would have produced are dropped, and those it
    // would have sent on their way wait in the chip again.
    void CutShort(PinTime at);
    void ExpireLatency(PinTime now);
    // Moves the bytes that have reached the driver by `now` into its queue; faults apply here.
    void Arrive(PinTime now);
    // The time by which `n` more bytes are in the driver's queue, or 0 if they never will be.
    PinTime TimeForBytes(size_t n);
    // Common start of every call: false (with the status in `status`) when it cannot be served.
    bool Begin(int& status, bool needsOpen = true);

    FtdiChip& chip_;
    char letter_;
    std::unique_ptr<MpsseEngine> mpsse_;
    PinDevice* pins_ = nullptr;
    bool open_ = false;
    bool heldElsewhere_ = false;
    bool mpsseMode_ = false;
    uint8_t latencyMs_ = 16;
    std::deque<Outgoing> outgoing_;  // produced, not yet in the driver's queue
    size_t unflushed_ = 0;           // at the end of outgoing_, waiting in the chip
    std::deque<uint8_t> queue_;      // in the driver's queue
    // When the MPSSE took the bytes it took after the last packet came in, in order.
    std::deque<PinTime> taken_;
    PinTime roomSince_ = 0;  // when the receive buffer last went from full to having room
    uint32_t writeTimeoutMs_ = 5000;
    FtdiChannelCounters counters_;
};

class FtdiChip {
  public:
    static constexpr uint64_t kUsbLatencyUs = 125;
    static constexpr uint64_t kDriverCallUs = 20;
    static constexpr uint64_t kControlUs = 125;
    static constexpr uint64_t kOpenUs = 1000;
    static constexpr PinTime kHiSpeedByteTime = 25 * kPinTimePerNs;      // 40 MB/s
    static constexpr PinTime kFullSpeedByteTime = 1000 * kPinTimePerNs;  // 1 MB/s
    static constexpr size_t kHiSpeedPacketData = 510;
    static constexpr size_t kFullSpeedPacketData = 62;
    static constexpr size_t kHiSpeedOutPacket = 512;
    static constexpr size_t kFullSpeedOutPacket = 64;

    // `faults` (may be null) is the board's plan; `faultWhere` the chip's number in it.
    FtdiChip(plat::VirtualClock& clock, FtdiChipSetup setup, FaultPlan* faults = nullptr,
             uint32_t faultWhere = 0);

    FtdiType Type() const { return setup_.type; }
    uint32_t DeviceType() const { return static_cast<uint32_t>(setup_.type); }
    bool HighSpeed() const { return setup_.type != FtdiType::Ft2232C; }
    const std::string& Serial() const { return setup_.serial; }
    const std::string& Description() const { return description_; }
    // What the chip's EEPROM holds can be programmed before a run.
    void SetSerial(std::string serial) { setup_.serial = std::move(serial); }
    void SetDescription(std::string description) { description_ = std::move(description); }

    size_t ChannelCount() const { return channels_.size(); }
    FtdiChannel& Channel(size_t index) { return *channels_.at(index); }
    const FtdiChannel& Channel(size_t index) const { return *channels_.at(index); }

    // Keeps `device` for as long as the chip lives (it is wired to a channel separately).
    template <class T>
    T& Keep(std::unique_ptr<T> device) {
        T& kept = *device;
        kept_.push_back(std::move(device));
        return kept;
    }
    // The first device of type T the chip keeps, or null.
    template <class T>
    T* Find() const {
        for (const auto& d : kept_) {
            if (auto* t = dynamic_cast<T*>(d.get())) return t;
        }
        return nullptr;
    }

    // ---- The USB ------------------------------------------------------------------------------
    bool Plugged() const { return plugged_; }
    void Unplug() { plugged_ = false; }
    // Unplugs the chip at the `nth` call made on it from now on (that call fails); 0 cancels.
    void UnplugAtCall(uint64_t nth) { unplugAt_ = nth ? calls_ + nth : 0; }
    uint64_t Calls() const { return calls_; }

    // Each channel's buffers, in bytes: towards the MPSSE (transmit) and towards the host
    // (receive).
    size_t TxBufferSize() const;
    size_t RxBufferSize() const;

    const UsbCounters& Counters() const { return counters_; }
    void ResetCounters();
    // Every write and read from now on is handed to `sink`; an empty sink stops the trace.
    void SetTrace(UsbTraceSink sink) { trace_ = std::move(sink); }

    std::vector<std::string> Problems() const;

  private:
    friend class FtdiChannel;
    PinTime Now() const { return PinTimeOfUs(clock_.NowUs()); }
    PinTime ByteTime() const { return HighSpeed() ? kHiSpeedByteTime : kFullSpeedByteTime; }
    size_t PacketData() const { return HighSpeed() ? kHiSpeedPacketData : kFullSpeedPacketData; }
    size_t OutPacket() const { return HighSpeed() ? kHiSpeedOutPacket : kFullSpeedOutPacket; }
    void Problem(const char* fmt, ...) BENCH_PRINTF(2, 3);
    void Trace(bool write, const FtdiChannel& channel, const uint8_t* bytes, size_t n) const;

    plat::VirtualClock& clock_;
    FtdiChipSetup setup_;
    std::string description_;
    FaultPlan* faults_;
    uint32_t faultWhere_;
    std::vector<std::unique_ptr<FtdiChannel>> channels_;
    std::vector<std::unique_ptr<PinDevice>> kept_;
    bool plugged_ = true;
    uint64_t calls_ = 0;
    uint64_t unplugAt_ = 0;
    UsbCounters counters_;
    UsbTraceSink trace_;
    ProblemLog problems_{""};
};

}  // namespace bench
