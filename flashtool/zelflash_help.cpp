#include "flashtool/zelflash_help.h"

#include "platform/platform.h"
#include "platform/result_record.h"

namespace {

constexpr const char kHelpText[] =
    "Argument list:\n"
    "  /idx base            use index I/O with I/O base = base, e.g. /idx ff2c\n"
    "  /idx base (or /vux) /ecsmb bus_no slave_adr\n"
    "                       use index I/O (or VUX) <--> KBC-SMBus <--> SMBD of 7B5x.\n"
    "                       e.g. /idx ff2c /ecsmb 0 c0\n"
    "  (Should specify one of the options above)\n"
    "  /e                   chip erase. not available for LPC(index I/O), too dangerous.\n"
    "  /w \"bin file\"      erase then write bin file\n"
    "  /v \"bin file\"      read flash then verify with bin file\n"
    "  /w \"bin file\" /v   erase and write bin file then verify\n"
    "  /d \"dump file\"     dump flash contents to dump file\n"
    "  /w0 bin0 start_adr0 end_adr0 /w1 bin1 start_adr1 end_adr1 ... write n files to n regions.\n"
    "  /v0 bin0 start_adr0 end_adr0 /v1 bin1 start_adr1 end_adr1 ... verify n files with n "
    "regions.\n"
    "  /d0 bin0 start_adr0 end_adr0 /w1 bin1 start_adr1 end_adr1 ... dump n regions to n files.\n"
    "  /fl \"flash list file\" optional file with list of SPI flashes.\n"
    "                       default is FlashRom.def.\n"
    "  /p0 start_adr0 end_adr0 /p1 start_adr1 end_adr1\n"
    "                       set at most 2 write-protected blocks, e.g. /p0 1000 3fff\n"
    "                       write-protected blocks are not written or verified\n"
    "  /r?                  reset 51 + r0=disable WDT; r1=FF01<--0x02; r2=64<--D8.\n"
    "  /r3                  64<--8E/9C, 64<--8F.\n"
    "  /nxr                 don't exit reset mode after done.\n"
    "  /fix                 will set fixed-code UPM to AAAA in the beginning, FFFF when done.\n"
    "  /delay ms            delay ms milliseconds before flash update.\n"
    "  /loop [loop_count]   loops for loop_count times. test purpose. press q or ESC to abort.\n"
    "                       if loop_count not specified, loops forever.\n"
    "  /showecrw            show EC regs/mem read/write.\n"
    "  /h                   show this argument list\n"
    "  /silent              run silently even if errors occur\n";
// Where the kernel drives host ports itself (Linux).
constexpr const char kKernelKbcLine[] =
    "  /kernel_kbc          go on with /r2 or /r3 although a kernel driver holds port 64 or 66\n";

}  // namespace

void PrintZelflashBanner() {
    record::NormalOutput normal;
    plat::Printf("UEFI/DOS/WinConsole Flash Tool for Qor EC. v.%s\n", kZelflashVersion);
}

void PrintZelflashHelp() {
    plat::PutText(kHelpText, sizeof kHelpText - 1);
    if (plat::KernelDrivesPorts()) plat::PutText(kKernelKbcLine, sizeof kKernelKbcLine - 1);
}
