#include "console/kavrin_help.h"

#include "hostio/spb_route.h"
#include "platform/platform.h"

namespace {

constexpr const char kHelpBeforeSpb[] =
    "Argument list:\n"
    "  /idx base            use index I/O with I/O base = base, e.g. /idx ff2c\n"
    "  /vuxspi              Tool <--> FTDI_SPI <--> VUX_EC\n"
    "  /vuxi2c i2c_adr      Tool <--> FTDI_I2C <--> VUX_EC\n"
    "  /vuxi2c i2c_adr /bmc [sop2]\n"
    "                       Tool <--> FTDI_I2C <--> VUX_EC_BMC <--> VUX_EC\n"
    "                         e.g. /vuxi2c c8 /bmc sop2\n"
    "  /smbd i2c_adr        Tool <--> FTDI_I2C <--> SMBD_EC\n";

constexpr const char kHelpAfterSpb[] =
    "  /idx base (or /vuxxxx) /ecsmb bus_no slave_adr\n"
    "                       use index I/O (or VUX) <--> EC-SMBus <--> SMBD of EC\n"
    "                         by accessing EC SRAM 0xF900 and EXTCMD reg.\n"
    "                         e.g. /idx ff2c /ecsmb 0 c0\n"
    "  /idx base (or /vuxxxx) /ecsmb1 bus_no slave_adr\n"
    "                       use index I/O (or VUX) <--> EC-SMBus <--> SMBD of EC\n"
    "                         by accessing EC SMBus H/W regs.\n"
    "                         e.g. /idx ff2c /ecsmb1 0 c0\n"
    "  /idx base (or /vuxxxx) /ecsmb4 bus_no slave_adr\n"
    "                       use index I/O (or VUX) <--> EC-SMBus <--> SMBD of EC\n"
    "                         by accessing EC SRAM 0xF460 and 0xF32B.\n"
    "                         e.g. /idx ff2c /ecsmb4 0 c0\n"
    "  /sh script_file      run the script_file then exit.\n"
    "  /s save_filename     save all pages then exit.\n"
    "  /old                 show old mem layout (FXXX) for 7DAx/4F8x/6E0x,\n"
    "                         default is new.\n"
    "  /h                   show this argument list\n";

}  // namespace

void PrintKavrinHelp() {
    plat::Printf("WinConsole EC Debug Tool for Qor EC. v.%s\n", kKavrinVersion);
    plat::PutText(kHelpBeforeSpb, sizeof kHelpBeforeSpb - 1);
    plat::Printf("%s", kSpbHelp);
    plat::PutText(kHelpAfterSpb, sizeof kHelpAfterSpb - 1);
}
