// Vux over FTDI SPI (_CONN_VUX_FTSPI): a whole transaction is one MPSSE stream of chip-select
// frames, sent in one USB write and read back in one read. The target prepares an answer while
// the host clocks, so each command with an acknowledge phase clocks in a window of extra bytes,
// measured once at the working clock; a command on a slow register clocks in a longer one.
#pragma once

#include <cstdint>

#include "debugif/ftdi_adapter.h"
#include "debugif/vux_over_ftdi.h"

class CVuxOverFtSpi : public CVuxOverFtdi<CMyFtSpi> {
  public:
    // The window while the clock is being tried, before it is measured.
    static constexpr int32_t kProbeWindow = 66;

    CVuxOverFtSpi() = default;

    int Enable() override;
    int Disable() override;
    const char* CarrierName() const override { return "FT_SPI"; }
    void Queue(const uint8_t* bytes, int32_t len, int32_t respLen, int32_t slow) override;
    ~CVuxOverFtSpi() override;
    int Close() override;
    // Sets the clock and measures the acknowledge window there.
    int SetClock(int32_t kHz) override;
    void Begin() override;
    int End(uint8_t* out, int32_t outLen) override;
    void Delay(uint32_t us) override;

    // Sets the clock and proves the link there with the probe window.
    int SetSerialClock(int32_t kHz);

    int32_t AckWindow() const { return ackWindow_; }
    int32_t SlowExtra() const { return slowExtra_; }

  private:
    int32_t ackWindow_ = kProbeWindow;
    int32_t slowExtra_ = 0;
    ByteStream stream_;
};

// Opens the board (by serial number when given) and the link; none after the failing step's
// line, with everything it opened closed again.
CVuxOverFtSpi* OpenVuxFtSpi(const char* serial);
