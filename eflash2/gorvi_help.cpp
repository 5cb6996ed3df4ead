#include "eflash2/gorvi_help.h"

#include "eflash2/gorvi_screen.h"
#include "platform/platform.h"

const char* const kGorviBuildDate = __DATE__;
const char* const kGorviBuildTime = __TIME__;

namespace {

constexpr const char* kRule =
    "===============================================================================\n";

constexpr const char kUsage[] =
    "*  Usage: gorvi [options] bin_file                                            *\n"
    "*  options:                                                                   *\n"
    "*  /u bin_file [/sizelt -XXXk] [/686C(6266)] [/detail]                        *\n"
    "*      /sizelt -XXXk   =>  use /sizelt to limit the size of Code.             *\n"
    "*      /686C(6266)     =>  Use IO port 686C(6266)                             *\n"
    "*      /detail         =>  Show Flash EC bin detail information.              *\n"
    "*      /faildelay      =>  Wait 60s after flash error then retry.             *\n"
    "*  /er_eflash      =>  Erase EC internal eflash chip                          *\n"
    "*  /d <file name>  =>  download the EC flash to file                          *\n"
    "*  /dismirror      =>  Disable Mirror after EC update if Mirror is enable     *\n"
    "*  /ncp            =>  do not check eflash protection or not                  *\n"
    "*  /wexo           =>  for WEXO only                                          *\n"
    "*  /r              =>  reset EC through watch dog                             *\n"
    "*  /h              =>  help                                                   *\n";

// Where the kernel drives the EC ports itself (Linux).
constexpr const char kKernelEcLine[] =
    "*  /kernel_ec      =>  go on although the kernel's EC driver holds the ports  *\n";
// Where '/' starts paths (Linux), a word "/img.bin" is an unknown option.
constexpr const char kRootFolderLine[] =
    "*  A file in the root folder: //img.bin or /./img.bin                         *\n";

}  // namespace

void ShowHelpScreen() {
    plat::ClearScreen();
    gorvi::Say("%s", kRule);
    gorvi::Say("*              QUN EC Flash Update Tools  Version : %s                     *\n",
               kGorviVersion);
    gorvi::Say("*                                           ---- %s  %s        *\n",
               kGorviBuildDate, kGorviBuildTime);
    gorvi::Say("%s", kUsage);
    if (plat::KernelDrivesPorts()) gorvi::Say("%s", kKernelEcLine);
    if (plat::SlashStartsPaths()) gorvi::Say("%s", kRootFolderLine);
    gorvi::Say("%s", kRule);
}
