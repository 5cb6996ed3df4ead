// Bench mode of the Linux programs: ECBENCH names a board, and the program runs against it
// instead of the machine's ports.
//
//   ECBENCH=4f85                 EC 0x4F85 behind an index window at 0xFF2C
//   ECBENCH=4f85@2e              the same window at 0x2E
//   ECBENCH=plain@ff2c           plain memory behind a window (a window check must refuse it)
//   ECBENCH=4f85+trim            EC 0x4F85 whose embedded flash holds a factory part's trim
//   ECBENCH=4f85+bsc             EC 0x4F85 whose embedded flash holds the bootstrap code (4F8x,
//                                4F9x; put into an erased flash)
//   ECBENCH=4f85+deadfw          EC 0x4F85 whose normal firmware never answers (time-outs)
//   ECBENCH=5d21+nosmbfw         EC 0x5D21 whose firmware answers but has no SMBus service: a
//                                request started through EXTCMD or 0xF32B never gets its done bit
//   ECBENCH=5d10                 EC 0x5D10 with its firmware in a W25X80 SPI flash (1 MiB)
//   ECBENCH=5d10+sst25vf080b     the same EC with another built-in SPI flash part
//   ECBENCH=5d10+noflash         an SPI host with nothing behind it
//   ECBENCH=4f85+vuxspi          EC 0x4F85 with an FTDI adapter (FT2232H, serial FTVUX001, channel
//                                A "Dual RS232-HS A") on the USB, wired to the EC's Vux debug
//                                interface over SPI
//   ECBENCH=4f85+vuxi2c@c8       the same over I2C, the interface at 8-bit address C8 (the
//                                default; "+vuxi2c" alone); a window base goes after the address:
//                                4f85+vuxi2c@c8@2e
//   ECBENCH=4f85+vuxi2c+lateack=1
//                                the adapter's target answers each handshake's 0x50 one byte late;
//                                4f85+vuxspi+lateack=4:4 four bytes late from its fourth command on
//                                (decimal), after the commands a host measures its window with
//   ECBENCH=4f85+bmc@c8          EC 0x4F85 behind a USB-PD debug bridge: an FTDI adapter whose
//                                channel A reaches a C5x bridge chip over I2C at C8 (the default;
//                                "+bmc" alone), the bridge's CC line reaching the EC's Vux debug
//                                interface (bmc_bridge.h); a window base goes after the address
//   ECBENCH=4f85+ec2=4f85+bsc@0:c0
//                                EC 0x4F85 behind the window, and behind it a second EC 0x4F85
//                                (its bootstrap code in its flash) whose SMBus device sits on
//                                the first EC's bus 0 at 8-bit address C0 (its power-up address;
//                                ":c0" may be left out); state files "ec1-4f85.eflash" and
//                                "ec1-4f85.ram" (which keeps a moved address); several second ECs:
//                                5d10+ec2=4f85@0+ec2=7b52@1:c8 (board_catalog.cpp)
//   ECBENCH=ft4232h,4f85+vuxspi  a bare FTDI chip ahead of the adapter in the driver's list (also
//                                ft2232h, ft2232d): its channels are devices 0-3, the adapter's 4-5
//   ECBENCH=4f85,5d10@2e         several parts, comma-separated (see board_catalog.cpp); one EC
//                                of the first vendor or of the second holds ports 0x60-0x66
//   ECBENCH=boards/demo.board    a board file (a value with '/' or ending in ".board")
//   ECBENCH=replay:run.txt       a board answered from a recording of a run (ECTOOLS_TRACE on
//                                real ports, or ECBENCH_TRACE): each read gets the value
//                                recorded, and every operation that departs from the recording
//                                is a protocol problem, the first named with its line
//                                (replay_board.h, port_replay.h)
//   ECBENCH_STATE=/tmp/ecstate   an existing folder where the board keeps what real hardware
//                                keeps between runs (flash contents, EC RAM while powered); one
//                                run at a time holds it (state_lock.h)
//   ECBENCH_STATE_WAIT=10        how many seconds a run waits for another run on the same state
//                                folder to end before it is refused (decimal; 0: refused at once;
//                                10 when unset)
//   ECBENCH_POWERCUT=5000        the board's power goes once that many port operations have been
//                                made (decimal, from 1): the program ends there, the flashes keep
//                                what the cut left in them (an erase or program under way part-
//                                way) and the EC's RAM is lost, for the next run to find
//   ECBENCH_TRACE=trace.txt      every port operation, every USB write and read of an FTDI
//                                chip and every SMBus transaction of an EC's buses, one line each:
//                                  1042 out8 ff2d 10               (port_trace.h)
//                                  1250 usb-write FTVUX001A 9 bytes 80 02 0b 80 00 0b 80 08 0b
//                                  1520 usb-read FTVUX001A 2 bytes 50 12   (usb_trace.h)
//                                and on a board with a USB-PD bridge every message on its CC line:
//                                  1873 pd-out SOP' 204f Vendor_Defined 307f00ff 001eff00
//                                  2420 pd-in SOP' 0141 GoodCRC            (cc_line.h)
//                                and every SMBus transaction on an EC's buses:
//                                  10290 smbus 0 write-word c0 cmd 00 2 bytes 12 34 ok
//                                                                  (smbus_segment.h; the time is
//                                  the transaction's end on the wire, so the line may come before
//                                  port lines of earlier times)
//
// A setting that is set but empty is refused, never taken as unset: an empty ECBENCH must not
// send a program to the machine's real ports. At the end of a run one summary line on standard
// error gives the predicted time on real hardware, the port operations (and the USB round trips,
// writes and reads, on a board with FTDI chips) and the protocol problems the models saw, each
// problem then listed on a line of its own. A program in bench mode sees the board's FTDI chips
// and never the machine's.
//
// Board file: one part per line, as in ECBENCH; '#' starts a comment; blank lines are skipped;
//   poke ADDR VALUE   sets a byte of the last EC added, directly (e.g. "poke ff1d 04" to start
//                     with the ID hidden); ADDR and VALUE in hex.
//   cycle-us N        the cost of one port cycle in microseconds (decimal).
//   ebd-info PAGE OFFSET VALUE
//                     sets a byte of the last EC's embedded-flash information area (address
//                     PAGE * 128 + OFFSET), e.g. "ebd-info 1 0 5a" for the page-1 marker; the
//                     first such line gives the EC its controller with an erased area. In hex.
//   spi-flash NAME    puts a new, erased built-in SPI flash part (any case) behind the last EC's
//                     SPI host, in place of the flash its part name gave, e.g. "spi-flash mx25l8005".
//   spi-flash NAME ID SIZE_KIB ERASE_OP CHIP_ERASE_OP PROGRAM [ewsr] [protected] [wp]
//                     the same with a part the line describes: NAME of 1 to 23 letters, digits,
//                     '.', '_' or '-' (it names the state file); ID in hex, a JEDEC ID (9F answer)
//                     above FFFF, else the AB/90 answer of a part without one; SIZE_KIB decimal, a
//                     multiple of 4; ERASE_OP 20, D7 or D8 (4 KiB sectors); CHIP_ERASE_OP C7 or 60;
//                     PROGRAM page, aai-byte or aai-word; "ewsr": status writes need EWSR (50)
//                     right before them; "protected": BP0-BP2 set at power-up; "wp": the board
//                     holds the part's WP# pin low and the part powers up with SRWD set, so it
//                     ignores status writes (with "protected" its blocks stay protected). For
//                     example "spi-flash GD25Q80 C84014 1024 20 C7 page".
//   ftdi-serial SERIAL
//                     the serial number of the last FTDI chip added (1 to 14 letters or digits;
//                     each channel adds its letter), e.g. "ftdi-serial TS000123".
//   ftdi-description TEXT
//                     its description (the rest of the line, 1 to 60 characters; each channel adds
//                     " A", " B", ...), e.g. "ftdi-description Tamsel Probe".
// A board holds at most 64 parts whose memories need at most 256 MiB (board_bounds.h).
// Flash contents persist in the state folder: "ec<index>-<id>-spi-<part>.bin" for an SPI flash,
// "ec<index>-<id>.eflash" for an embedded flash, the EC's number counted over the board's ECs
// in the order they were added, second ECs included ("ec1-4f85.eflash").
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bench/harness/board.h"

namespace bench {

// The board a ECBENCH value names, or null with `error` holding one line that says why. The
// board's state folder is set before its parts are added, so that they find their state files.
std::unique_ptr<Board> MakeBenchBoard(std::string_view boardText, std::string& error,
                                      std::string_view stateFolder = {});
// The board a board file describes, or null with `error` set.
std::unique_ptr<Board> LoadBoardFile(const std::string& path, std::string& error,
                                     std::string_view stateFolder = {});
// The board from a board file's text; `origin` names it in error lines.
std::unique_ptr<Board> ParseBoardText(std::string_view text, std::string_view origin,
                                      std::string& error, std::string_view stateFolder = {});

// Board files are read only when they are regular files of at most this size.
constexpr uint64_t kMaxBoardFileSize = 1 << 20;

struct BenchSettings {
    std::string board = {};                       // ECBENCH
    std::optional<std::string> stateFolder = {};  // ECBENCH_STATE, when set
    std::optional<std::string> traceFile = {};    // ECBENCH_TRACE, when set
    std::optional<std::string> stateWait = {};    // ECBENCH_STATE_WAIT, when set
    std::optional<std::string> powerCut = {};     // ECBENCH_POWERCUT, when set
    // ECTOOLS_TRACE, when set: it records the real ports, and a bench run refuses it.
    std::optional<std::string> recording = {};
};

// How long a run waits for the state folder when ECBENCH_STATE_WAIT is not set.
constexpr uint32_t kDefaultStateWaitSeconds = 10;

// The bench-mode settings of the environment; none when ECBENCH is not set at all.
std::optional<BenchSettings> BenchSettingsFromEnvironment();

// Runs `appMain` on the board the settings name: locks the state folder, builds and installs the
// board, runs, tears it down, saves its state and prints the summary. A setting that cannot be
// honoured prints one line and gives 1 before the program runs; a state that cannot be saved or a
// trace that cannot be written is reported and gives 1 too, and so does a run the power cut
// ended.
int RunInBenchMode(const BenchSettings& settings, int (*appMain)(int, char**), int argc,
                   char** argv);

}  // namespace bench
