#include "debugif/ftdi_adapter.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "debugif/mpsse_pieces.h"
#include "platform/platform.h"

namespace {

// D2XX status of a call made without an open device.
constexpr int kFtInvalidHandle = 1;

constexpr uint8_t kSetLowBits = 0x80;        // set data bits, low byte: value, direction
constexpr uint8_t kBytesOutFalling = 0x11;   // clock bytes out on the falling edge, MSB first
constexpr uint8_t kBitsOutFalling = 0x13;    // clock bits out on the falling edge, MSB first
constexpr uint8_t kBitsInRising = 0x22;      // clock bits in on the rising edge, MSB first
constexpr uint8_t kBytesInFalling = 0x24;    // clock bytes in on the falling edge, MSB first
constexpr uint8_t kSetDivisor = 0x86;        // clock divisor: low byte, high byte
constexpr uint8_t kSendImmediate = 0x87;     // return the read bytes without waiting
constexpr uint8_t kDivideBy5Off = 0x8A;      // hi-speed chips: 60 MHz base clock
constexpr uint8_t kAdaptiveClockOff = 0x97;  // hi-speed chips
constexpr uint8_t kThreePhaseOff = 0x8D;     // hi-speed chips

constexpr uint8_t kSclBit = 0x01;
constexpr uint8_t kSdaBit = 0x02;
constexpr uint8_t kCsBit = 0x08;
constexpr uint8_t kInitPinDir = 0x0B;  // SCK, MOSI and CS outputs, MISO input
// SCK low with MOSI high, then both low, then chip select high.
constexpr uint8_t kInitPinValues[] = {0x02, 0x00, 0x08};
constexpr uint8_t kHighSpeedClock[] = {kDivideBy5Off, kAdaptiveClockOff, kThreePhaseOff};

constexpr uint8_t kLatencyMs = 16;
constexpr int32_t kOpenClockKHz = 6000;
constexpr int32_t kI2cClockKHz = 100;
// MPSSE base clock over two, in kHz: the clock is this / (1 + divisor).
constexpr int32_t kHalfBaseHighSpeed = 30000;
constexpr int32_t kHalfBaseFullSpeed = 6000;

// Once an interrupt is pending, a read waits only while answers keep coming: a live chip sends
// its next bytes well within this, so putting the target back still works, and a dead one holds
// the program no longer.
constexpr uint32_t kInterruptedQuietMs = 100;
// A read polls the driver's queue without pause while bytes keep coming; once none has come for
// this long it sleeps a millisecond between polls, so that waiting out a dead adapter does not
// take a processor for the whole time-out.
constexpr uint32_t kBusyPollMs = 2;
// After a failed exchange, answers still on their way reach the driver within the latency timer
// and a USB round trip; a drain ends after this long without a byte.
constexpr uint32_t kDrainQuietMs = kLatencyMs + 4;
// I2C bus clear: clocks with SDA released, enough for a target to finish a byte and its ACK.
constexpr int kBusClearClocks = 9;
constexpr int kHoldRepeats = 16;
constexpr uint32_t kProbeTxLen = 4;
constexpr uint32_t kProbeRxLen = 66;

constexpr const char* kBoardNames[] = {"Tamsel Probe", "Tamsel Burner", "Dual RS232-HS",
                                       "FT2232H MiniModule"};

uint8_t WithBit(uint8_t value, uint8_t bit, bool on) {
    return static_cast<uint8_t>(on ? value | bit : value & ~bit);
}

void AppendLength(ByteStream& stream, uint32_t len) {
    stream.push_back(static_cast<uint8_t>((len - 1) & 0xFF));
    stream.push_back(static_cast<uint8_t>(((len - 1) >> 8) & 0xFF));
}

bool IsHighSpeedType(uint32_t type) {
    return type == ftdi::kTypeFt2232H || type == ftdi::kTypeFt4232H;
}

bool Takes(const ftdi::DeviceInfo& info, const char* serial) {
    if (serial) return std::strcmp(info.serial, serial) == 0;
    return BoardMatches(info.description);
}

// The first device that `serial` names (or, without one, the first matching board), opened;
// null when none. Devices opened and not taken are closed again.
ftdi::Handle FindBoard(uint32_t count, const char* serial, uint32_t* type) {
    const ftdi::DeviceOps& dev = ftdi::Devices();
    for (uint32_t index = 0; index < count; ++index) {
        ftdi::Handle handle = nullptr;
        if (dev.open(dev.ctx, index, &handle) != ftdi::kFtOk || !handle) continue;
        ftdi::DeviceInfo info{};
        if (dev.info(dev.ctx, handle, &info) == ftdi::kFtOk) {
            info.serial[ftdi::kSerialSize - 1] = '\0';
            info.description[ftdi::kDescriptionSize - 1] = '\0';
            if (Takes(info, serial)) {
                *type = info.type;
                return handle;
            }
        }
        dev.close(dev.ctx, handle);
    }
    return nullptr;
}

}  // namespace

bool BoardMatches(const char* description) {
    const size_t len = description ? std::strlen(description) : 0;
    if (len == 0 || description[len - 1] != 'A') return false;
    return std::any_of(std::begin(kBoardNames), std::end(kBoardNames),
                       [&](const char* name) { return std::strstr(description, name) != nullptr; });
}

// ---- CMyFtSpi ------------------------------------------------------------------------------

CMyFtSpi::~CMyFtSpi() {
    CMyFtSpi::Close();
}

int CMyFtSpi::Open(const char* serial) {
    if (IsOpen()) {
        plat::Printf("ERROR: CMyFtSpi was already opened.\n");
        return 0;
    }
    if (serial && !*serial) serial = nullptr;
    const ftdi::DeviceOps& dev = ftdi::Devices();
    uint32_t count = 0;
    if (!dev.load(dev.ctx) || dev.count(dev.ctx, &count) != ftdi::kFtOk || count == 0) {
        plat::Printf("ERROR: No FTDI board found\n");
        return 0;
    }
    uint32_t type = 0;
    ftdi::Handle handle = FindBoard(count, serial, &type);
    if (!handle) {
        if (serial)
            plat::Printf("Failed to open FTDI board with serial no. \"%s\"\n", serial);
        else
            plat::Printf("Failed to open FTDI board.\n");
        return 0;
    }
    handle_ = handle;
    highSpeed_ = IsHighSpeedType(type) ? 1 : 0;
    answerBuffer_ = AnswerBufferOf(type);
    if (dev.setLatency(dev.ctx, handle_, kLatencyMs) != ftdi::kFtOk ||
        dev.setBitMode(dev.ctx, handle_, 0, ftdi::kBitModeReset) != ftdi::kFtOk ||
        dev.setBitMode(dev.ctx, handle_, 0, ftdi::kBitModeMpsse) != ftdi::kFtOk) {
        plat::Printf("ERROR: FT_SetBitMode() failed.\n");
        return 0;
    }
    // The pins: SCK low, MOSI low and chip select high at the end.
    pinDir_ = kInitPinDir;
    ByteStream init;
    for (uint8_t value : kInitPinValues) {
        pinValue_ = value;
        AppendPins(init);
    }
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (!WriteLocked(init.data(), static_cast<uint32_t>(init.size()))) return 0;
        // Hi-speed chips: the 60 MHz base clock, no adaptive or three-phase clocking.
        if (highSpeed_ && !WriteLocked(kHighSpeedClock, sizeof kHighSpeedClock)) return 0;
    }
    if (!SetClock(kOpenClockKHz)) return 0;
    prepared_ = true;
    return 1;
}

int CMyFtSpi::Close() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!handle_) return 1;
    const ftdi::DeviceOps& dev = ftdi::Devices();
    dev.close(dev.ctx, handle_);
    handle_ = nullptr;
    prepared_ = false;
    return 1;
}

void CMyFtSpi::AppendDivisor(ByteStream& stream, int32_t kHz) const {
    const int32_t halfBase = highSpeed_ ? kHalfBaseHighSpeed : kHalfBaseFullSpeed;
    const int32_t divisor = (halfBase - kHz) / kHz;
    stream.insert(stream.end(), {kSetDivisor, static_cast<uint8_t>(divisor & 0xFF),
                                 static_cast<uint8_t>((divisor >> 8) & 0xFF)});
}

int CMyFtSpi::SetClock(int32_t kHz) {
    ByteStream command;
    AppendDivisor(command, kHz);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!WriteLocked(command.data(), static_cast<uint32_t>(command.size()))) return 0;
    clockKHz_ = kHz;
    return 1;
}

int CMyFtSpi::WriteRead(const uint8_t* tx, uint32_t txLen, uint8_t* rx, uint32_t rxLen) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return ExchangeLocked(tx, txLen, rx, rxLen);
}

// The chip takes no more commands once its answer buffer is full, and the host reads nothing
// while a write is under way: a stream is sent in pieces whose answers fit that buffer, each
// piece's answers read before the next piece goes. The last piece reads what is still wanted.
int CMyFtSpi::ExchangeLocked(const uint8_t* tx, uint32_t txLen, uint8_t* rx, uint32_t rxLen) {
    if (!rx) rxLen = 0;
    uint32_t sent = 0;
    uint32_t got = 0;
    while (sent < txLen) {
        const MpssePiece piece = NextMpssePiece(tx, txLen, sent, answerBuffer_);
        if (!WriteLocked(tx + sent, piece.end - sent)) return 0;
        sent = piece.end;
        const uint32_t wanted = sent == txLen ? rxLen - got : std::min(piece.answers, rxLen - got);
        if (!ReadExactLocked(rx + got, wanted)) return 0;
        got += wanted;
    }
    return ReadExactLocked(rx + got, rxLen - got);
}

int CMyFtSpi::ReadExact(uint8_t* buf, uint32_t n) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return ReadExactLocked(buf, n);
}

int CMyFtSpi::WriteLocked(const uint8_t* bytes, uint32_t len) {
    const ftdi::DeviceOps& dev = ftdi::Devices();
    uint32_t written = 0;
    const int status =
        handle_ ? dev.write(dev.ctx, handle_, bytes, len, &written) : kFtInvalidHandle;
    if (status != ftdi::kFtOk || written != len) {
        plat::Printf("FT_Write() failed -- (%d), bytes-written %d\n", status,
                     static_cast<int>(written));
        Resync();
        return 0;
    }
    return 1;
}

// A failed exchange may leave the MPSSE inside a command cut short, and answers of it on their
// way: the engine is reset, whatever still arrives is thrown away, and the pins and the clock are
// set again, so that the next exchange starts in step. Its own failures are not reported: the
// next exchange's are. An open that fails halfway needs none: the adapter is closed.
void CMyFtSpi::Resync() {
    const ftdi::DeviceOps& dev = ftdi::Devices();
    if (!handle_ || !prepared_ ||
        dev.setBitMode(dev.ctx, handle_, 0, ftdi::kBitModeReset) != ftdi::kFtOk ||
        dev.setBitMode(dev.ctx, handle_, 0, ftdi::kBitModeMpsse) != ftdi::kFtOk) {
        return;
    }
    Drain();
    ByteStream setup;
    AppendPins(setup);
    if (highSpeed_)
        setup.insert(setup.end(), std::begin(kHighSpeedClock), std::end(kHighSpeedClock));
    if (clockKHz_ > 0) AppendDivisor(setup, clockKHz_);
    AppendResyncLines(setup);
    uint32_t written = 0;
    dev.write(dev.ctx, handle_, setup.data(), static_cast<uint32_t>(setup.size()), &written);
}

void CMyFtSpi::AppendResyncLines(ByteStream&) {}

// Reads and drops bytes until none has come for kDrainQuietMs.
void CMyFtSpi::Drain() {
    const ftdi::DeviceOps& dev = ftdi::Devices();
    uint32_t lastArrival = plat::TickMs();
    uint8_t scrap[256];
    while (plat::TickMs() - lastArrival < kDrainQuietMs) {
        uint32_t waiting = 0;
        if (dev.queueStatus(dev.ctx, handle_, &waiting) != ftdi::kFtOk) return;
        if (waiting == 0) {
            plat::SleepMs(1);
            continue;
        }
        uint32_t got = 0;
        const uint32_t want = std::min<uint32_t>(waiting, sizeof scrap);
        if (dev.read(dev.ctx, handle_, scrap, want, &got) != ftdi::kFtOk) return;
        lastArrival = plat::TickMs();
    }
}

// Polls the receive queue until `n` bytes have arrived; the pass that begins once the time is up
// is the last.
int CMyFtSpi::ReadExactLocked(uint8_t* buf, uint32_t n) {
    if (n == 0) return 1;
    const ftdi::DeviceOps& dev = ftdi::Devices();
    const uint32_t start = plat::TickMs();
    uint32_t got = 0;
    uint32_t lastArrival = start;
    for (;;) {
        uint32_t now = plat::TickMs();
        if (now - start < readTimeoutMs_ && now - lastArrival >= kBusyPollMs) {
            plat::SleepMs(1);
            now = plat::TickMs();
        }
        const bool lastPass =
            now - start >= readTimeoutMs_ ||
            (now - lastArrival >= kInterruptedQuietMs && plat::InterruptPending());
        uint32_t waiting = 0;
        const int status = handle_ ? dev.queueStatus(dev.ctx, handle_, &waiting) : kFtInvalidHandle;
        if (status != ftdi::kFtOk) {
            plat::Printf("ft_GetQueueStatus() failed!\n");
            return 0;
        }
        if (waiting > 0) {
            const uint32_t want = std::min(waiting, n - got);
            uint32_t arrived = 0;
            if (dev.read(dev.ctx, handle_, buf + got, want, &arrived) == ftdi::kFtOk && arrived) {
                got += std::min(arrived, want);
                lastArrival = plat::TickMs();
            }
        }
        if (got == n) return 1;
        if (lastPass) {
            plat::Printf("ReadExact() timeout!\n");
            Resync();
            return 0;
        }
    }
}

void CMyFtSpi::AppendPins(ByteStream& stream) const {
    stream.insert(stream.end(), {kSetLowBits, pinValue_, pinDir_});
}

void CMyFtSpi::AppendSpiFrame(ByteStream& stream, const uint8_t* tx, uint32_t txLen,
                              uint32_t rxLen) {
    pinValue_ = WithBit(pinValue_, kCsBit, false);
    AppendPins(stream);
    if (txLen > 0) {
        stream.push_back(kBytesOutFalling);
        AppendLength(stream, txLen);
        stream.insert(stream.end(), tx, tx + txLen);
    }
    if (rxLen > 0) {
        stream.push_back(kBytesInFalling);
        AppendLength(stream, rxLen);
        stream.push_back(kSendImmediate);
    }
    pinValue_ = WithBit(pinValue_, kCsBit, true);
    AppendPins(stream);
}

int CMyFtSpi::SpiProbe(const uint8_t* tx, uint8_t* rx) {
    ByteStream frame;
    AppendSpiFrame(frame, tx, kProbeTxLen, kProbeRxLen);
    return WriteRead(frame.data(), static_cast<uint32_t>(frame.size()), rx, kProbeRxLen);
}

// One pin command lasts about 0.2 us on a hi-speed chip and 3 us on the others.
void CMyFtSpi::AppendDelayUs(ByteStream& stream, uint32_t us) const {
    const uint32_t ns = us * 1000;
    const uint32_t commands = highSpeed_ ? ns / 200 : (ns + 2999) / 3000;
    stream.reserve(stream.size() + commands * 3);
    for (uint32_t i = 0; i < commands; ++i)
        AppendPins(stream);
}

// ---- CMyFtI2c ------------------------------------------------------------------------------

CMyFtI2c::~CMyFtI2c() = default;

int CMyFtI2c::Open(const char* serial) {
    if (!CMyFtSpi::Open(serial)) return 0;
    if (!SetClock(kI2cClockKHz)) return 0;
    BeginBatch();
    SetScl(1);
    SetSda(1);
    Release();
    return Transfer(nullptr, 0);
}

void CMyFtI2c::BeginBatch() {
    lock_.lock();
    cmdStream_.clear();
    markers_.clear();
}

void CMyFtI2c::AppendPinCommand() {
    AppendPins(cmdStream_);
}

// A target left inside a byte may hold SDA low: it is clocked out with SDA released, then a stop
// leaves the bus idle. A resync comes after a failed exchange, whose batch is done with, so the
// batch stream builds the lines and is left empty.
void CMyFtI2c::AppendResyncLines(ByteStream& stream) {
    cmdStream_.clear();
    pinDir_ = WithBit(pinDir_, kSdaBit, false);
    pinDir_ = WithBit(pinDir_, kSclBit, true);
    for (int i = 0; i < kBusClearClocks; ++i) {
        SetScl(0);
        Hold();
        SetScl(1);
        Hold();
    }
    AppendStop();
    stream.insert(stream.end(), cmdStream_.begin(), cmdStream_.end());
    cmdStream_.clear();
}

void CMyFtI2c::SetScl(int b) {
    pinValue_ = WithBit(pinValue_, kSclBit, b != 0);
    AppendPinCommand();
}

void CMyFtI2c::SetSda(int b) {
    pinValue_ = WithBit(pinValue_, kSdaBit, b != 0);
    AppendPinCommand();
}

void CMyFtI2c::SetSdaOutput(int b) {
    pinDir_ = WithBit(pinDir_, kSdaBit, b != 0);
    AppendPinCommand();
}

void CMyFtI2c::Release() {
    pinDir_ = WithBit(pinDir_, kSclBit | kSdaBit, false);
    AppendPinCommand();
}

void CMyFtI2c::Hold() {
    for (int i = 0; i < kHoldRepeats; ++i)
        AppendPinCommand();
}

void CMyFtI2c::AppendStart() {
    pinDir_ = WithBit(pinDir_, kSclBit | kSdaBit, true);
    SetSda(1);
    SetScl(1);
    Hold();
    SetSda(0);
    Hold();
    SetScl(0);
    Hold();
}

void CMyFtI2c::AppendStop() {
    pinDir_ = WithBit(pinDir_, kSdaBit, true);
    SetScl(0);
    SetSda(0);
    Hold();
    SetScl(1);
    Hold();
    SetSda(1);
    Hold();
    Release();
}

void CMyFtI2c::WriteByte(uint8_t b) {
    SetSdaOutput(1);
    cmdStream_.insert(cmdStream_.end(), {kBytesOutFalling, 0x00, 0x00, b});
    SetSdaOutput(0);
    cmdStream_.insert(cmdStream_.end(), {kBitsInRising, 0x00, kSendImmediate});
    markers_.push_back(1);
    SetScl(0);
}

void CMyFtI2c::ReadByte(bool nack) {
    SetSdaOutput(0);
    cmdStream_.insert(cmdStream_.end(), {kBytesInFalling, 0x00, 0x00, kSendImmediate});
    markers_.push_back(0);
    SetSdaOutput(1);
    cmdStream_.insert(cmdStream_.end(),
                      {kBitsOutFalling, 0x00, static_cast<uint8_t>(nack ? 0x80 : 0x00)});
    SetScl(0);
    Hold();
}

// Writes the batch, reads one byte per marker and walks them: data bytes go to `dst` in order,
// every acknowledge byte must show SDA pulled low (bit 0 clear).
int CMyFtI2c::Transfer(uint8_t* dst, uint32_t dstLen) {
    std::unique_lock<std::recursive_mutex> batch(lock_, std::adopt_lock);  // taken by BeginBatch
    const uint32_t n = static_cast<uint32_t>(markers_.size());
    if (readBuf_.size() < n) readBuf_.resize(n);
    if (!ExchangeLocked(cmdStream_.data(), static_cast<uint32_t>(cmdStream_.size()),
                        readBuf_.data(), n)) {
        return 0;
    }
    if (n == 0) return 1;
    const uint32_t deliver = dst ? std::min(dstLen, n) : 0;
    uint32_t delivered = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (markers_[i] == 0) {
            if (delivered < deliver) dst[delivered++] = readBuf_[i];
        } else if (readBuf_[i] & 0x01) {
            // A target that lost count of the clocks may hold SDA: the bus is cleared.
            plat::Printf("No I2C ACK!\n");
            Resync();
            return 0;
        }
    }
    return 1;
}
