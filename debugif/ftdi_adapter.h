// The FTDI adapter: an FT2232-family chip whose first channel runs in MPSSE mode, found by its
// board description or serial number, and the MPSSE command streams of SPI frames (CMyFtSpi, for
// the Vux-over-SPI carrier) and of I2C transactions built from pin and shift commands (CMyFtI2c,
// for the Vux-over-I2C carrier and the SMBus-device transport). It knows nothing of the EC: its
// callers compose whole transactions and hand them over in one USB write and one read.
//
// Low pin byte (ADBUS0-3): bit 0 SCK/SCL, bit 1 MOSI/SDA driven, bit 2 MISO/SDA sampled (the
// board ties DO and DI to SDA), bit 3 chip select (active low; stays an output at 1 on I2C).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "debugif/ftdi_device.h"

using ByteStream = std::vector<uint8_t>;

// Whether an FTDI board description names one of the boards the tools drive, first channel.
bool BoardMatches(const char* description);

class CMyFtSpi {
  public:
    static constexpr uint32_t kReadTimeoutMs = 5000;

    CMyFtSpi() = default;
    virtual ~CMyFtSpi();
    CMyFtSpi(const CMyFtSpi&) = delete;
    CMyFtSpi& operator=(const CMyFtSpi&) = delete;

    // Finds, opens and prepares a board: by `serial` (exact, case-sensitive) when given and not
    // empty, else the first whose description BoardMatches. MPSSE mode, pins, 6 MHz clock.
    virtual int Open(const char* serial);
    virtual int Close();
    virtual bool IsOpen() const { return handle_ != nullptr; }
    // Forgets an open handle without a call on its device: the machine it was opened on is no
    // longer there (a program entry that starts the process-wide state afresh).
    void Abandon() {
        handle_ = nullptr;
        prepared_ = false;
    }

    // The serial clock, 20 to 6000 kHz.
    int SetClock(int32_t kHz);
    // Writes `tx` and, when `rx` and `rxLen` are given, reads exactly `rxLen` bytes back.
    int WriteRead(const uint8_t* tx, uint32_t txLen, uint8_t* rx, uint32_t rxLen);
    // Exactly `n` bytes within the read time-out (plus one last pass). Once an interrupt is
    // pending, a read also ends after a tenth of a second without a byte.
    int ReadExact(uint8_t* buf, uint32_t n);
    // The read time-out, kReadTimeoutMs unless set.
    void SetReadTimeout(uint32_t ms) { readTimeoutMs_ = ms; }
    uint32_t ReadTimeout() const { return readTimeoutMs_; }

    // 0x80, pinValue, pinDir.
    void AppendPins(ByteStream& stream) const;
    // One chip-select frame: `txLen` bytes out, then `rxLen` bytes in (each at most 65536).
    void AppendSpiFrame(ByteStream& stream, const uint8_t* tx, uint32_t txLen, uint32_t rxLen);
    // A frame of the 4 bytes `tx` out and 66 bytes in, sent on its own.
    int SpiProbe(const uint8_t* tx, uint8_t* rx);
    // Copies of the current pin command that last about `us` microseconds.
    void AppendDelayUs(ByteStream& stream, uint32_t us) const;

    bool HighSpeed() const { return highSpeed_ != 0; }
    int32_t ClockKHz() const { return clockKHz_; }
    uint8_t PinValue() const { return pinValue_; }
    uint8_t PinDir() const { return pinDir_; }

  protected:
    // Both print their failure and put the adapter back in step (Resync).
    int WriteLocked(const uint8_t* bytes, uint32_t len);
    // Writes `tx` in pieces whose answers fit the chip's answer buffer and reads `rxLen` answers
    // into `rx` (none when `rx` is null).
    int ExchangeLocked(const uint8_t* tx, uint32_t txLen, uint8_t* rx, uint32_t rxLen);
    int ReadExactLocked(uint8_t* buf, uint32_t n);
    void Resync();
    // The line states a resync leaves (I2C: the bus cleared and idle).
    virtual void AppendResyncLines(ByteStream& stream);
    void Drain();
    void AppendDivisor(ByteStream& stream, int32_t kHz) const;

    ftdi::Handle handle_ = nullptr;
    bool prepared_ = false;  // Open went through: a failed exchange is followed by a resync
    uint32_t highSpeed_ = 0;
    uint32_t answerBuffer_ = 0;  // bytes the chip holds towards the host
    uint8_t pinValue_ = 0;
    uint8_t pinDir_ = 0;
    int32_t clockKHz_ = 0;
    uint32_t readTimeoutMs_ = kReadTimeoutMs;
    std::recursive_mutex lock_;
};

class CMyFtI2c : public CMyFtSpi {
  public:
    CMyFtI2c() = default;
    ~CMyFtI2c() override;

    // CMyFtSpi::Open, then 100 kHz and both lines idle high.
    int Open(const char* serial) override;

    // Takes the adapter's lock and empties the batch; Transfer ends it.
    void BeginBatch();
    void SetScl(int b);
    void SetSda(int b);
    void SetSdaOutput(int b);
    void Release();
    void Hold();
    void AppendStart();
    void AppendStop();
    void WriteByte(uint8_t b);
    void ReadByte(bool nack);
    // The stream the carriers add their own commands to (AppendDelayUs).
    ByteStream& CmdStream() { return cmdStream_; }
    // Sends the batch, checks every acknowledge bit, delivers up to `dstLen` read bytes in order
    // into `dst` (may be null); always releases the lock.
    int Transfer(uint8_t* dst, uint32_t dstLen);

  protected:
    void AppendResyncLines(ByteStream& stream) override;

  private:
    void AppendPinCommand();

    ByteStream cmdStream_;
    std::vector<uint8_t> markers_;  // per byte read back: 1 an acknowledge bit, 0 data
    std::vector<uint8_t> readBuf_;
};
