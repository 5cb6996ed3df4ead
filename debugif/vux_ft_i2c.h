// Vux over FTDI I2C (_CONN_VUX_FTI2C): each command is a write transaction of its bytes and, when
// it answers, a repeated start and a read of its acknowledge byte and data after a fixed pause;
// a whole Vux transaction is one MPSSE batch of the adapter, one USB write and one read.
#pragma once

#include <cstdint>

#include "debugif/ftdi_adapter.h"
#include "debugif/vux_over_ftdi.h"

class CVuxOverFtI2c : public CVuxOverFtdi<CMyFtI2c> {
  public:
    explicit CVuxOverFtI2c(uint8_t i2cAdr) : i2cAdr_(i2cAdr) {}

    int Enable() override;
    int Disable() override { return 1; }
    const char* CarrierName() const override { return "FT_I2C"; }
    void Queue(const uint8_t* bytes, int32_t len, int32_t respLen, int32_t slow) override;
    ~CVuxOverFtI2c() override;
    int Close() override;
    int SetClock(int32_t kHz) override;
    void Begin() override;
    int End(uint8_t* out, int32_t outLen) override;
    void Delay(uint32_t us) override;

    // The 4F8x and 4F9x want bit 0 of 0x1437 set while the link is in use; Close clears it again.
    int Set1437();

    uint8_t I2cAdr() const { return i2cAdr_; }

  private:
    int Change1437(bool set, bool& wrote);
    int Clear1437();

    uint8_t i2cAdr_;
    int reg1437Set_ = 0;
};

// `i2cAdr` is the 8-bit address in its write form (bit 0 clear). None after the failing step's
// line, with everything it opened closed again.
CVuxOverFtI2c* OpenVuxFtI2c(uint8_t i2cAdr, const char* serial);
