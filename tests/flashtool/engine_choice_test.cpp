// The engine the tool picks by itself: from the chip's family and the route its connection's row
// gives, and the one the options force whatever the chip.
#include <gtest/gtest.h>

#include <vector>

#include "ecaccess/access_profile.h"
#include "ecaccess/transport_traits.h"
#include "flashtool/flash_engine.h"
#include "flashtool/zelflash_access.h"

namespace {

// The flash tool's rows with a debug interface and the FTDI adapter's SMBus device, which it is
// never built with.
class EngineChoice : public ::testing::Test {
  protected:
    void SetUp() override {
        rows_.assign(kZelflashAccess.transports.begin(), kZelflashAccess.transports.end());
        rows_.push_back({_CONN_VUX_FTSPI, nullptr, nullptr, kVuxTraits});
        rows_.push_back({_CONN_SMBD_FTI2C, nullptr, nullptr, kSmbusDeviceTraits});
        profile_ = kZelflashAccess;
        profile_.transports = rows_;
        ResetEcAccessState(profile_);
    }
    void TearDown() override { ResetEcAccessState(kZelflashAccess); }

  private:
    std::vector<TransportRow> rows_;
    EcAccessProfile profile_{};
};

TEST_F(EngineChoice, TheRouteOfTheConnectionPicksAmongTheFamilysEngines) {
    struct Case {
        int32_t connType;
        uint16_t chipId;
        int32_t flashType;
    };
    const Case cases[] = {
        {_CONN_IDX, 0x7B52, kFlashTypeMask},       {_CONN_FAKE, 0x7B52, kFlashTypeMask},
        {_CONN_ECSMB, 0x7B52, kFlashTypeMask},     {_CONN_VUX_FTSPI, 0x7B52, kFlashTypeEbd},
        {_CONN_IDX, 0x4F85, kFlashTypeEbd},        {_CONN_VUX_FTSPI, 0x4F92, kFlashTypeEbd},
        {_CONN_ECSMB, 0x4F85, kFlashTypeBsc},      {_CONN_ECSMB, 0x4F92, kFlashTypeBsc},
        {_CONN_SMBD_FTI2C, 0x4F85, kFlashTypeBsc}, {_CONN_SMBD_FTI2C, 0x7B52, kFlashTypeMask},
        {_CONN_ECSMB, 0x6E01, kFlashTypeEbd},      {_CONN_IDX, 0x4F70, kFlashTypeEbd},
        {_CONN_VUX_FTSPI, 0x5D10, kFlashTypeSpi},  {_CONN_ECSMB, 0x7DA1, kFlashTypeSpi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.connType << " " << std::hex << c.chipId);
        EcBus bus{};
        bus.connType = c.connType;
        EcConnection conn{};
        conn.bus = &bus;
        conn.chipId = c.chipId;
        EXPECT_EQ(ChooseFlashType(&conn, kFlashTypeAuto), c.flashType);
        EXPECT_EQ(ChooseFlashType(&conn, kFlashTypeSpi), kFlashTypeSpi);
    }
}

}  // namespace
