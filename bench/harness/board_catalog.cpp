// The named parts of bench-mode boards. Besides the names in the table, a part may be a chip ID
// in hex ("4f85", "7b52@2e"): that EC behind an index window at the base given (0xFF2C if none),
// followed by options, each after a '+':
//   +trim      the EC's embedded-flash information area holds a factory part's markers and trim
//              bytes ("4f85+trim", "6e01+trim@2e");
//   +NAME      an SPI flash of that built-in part (any case) behind the EC's SPI host
//              ("5d10+w25x80", "4f85+SST25VF080B"; see spi_flash_parts.cpp for the names);
//   +noflash   an SPI host with nothing behind it, which reads FF;
//   +bsc       (4F8x, 4F9x) the bootstrap code in the first 4 KiB of the EC's embedded flash, put
//              there when those are erased (a flash kept in the state folder keeps what it holds)
//              ("4f85+bsc", see bootstrap_image.h for its header);
//   +deadfw    the EC's normal firmware never answers: no mailbox or 0xF710 answer, and the
//              keyboard controller's and ACPI EC's input buffers never empty ("4f85+deadfw");
//   +nosmbfw   the EC's normal firmware answers but has no SMBus service: requests started through
//              EXTCMD or 0xF32B are never taken and their done bit never comes ("5d21+nosmbfw");
//   +vuxspi    an FTDI adapter (an FT2232H, serial FTVUX0NN, "Dual RS232-HS A" on channel A) on
//              the board's USB whose channel A reaches the EC's Vux debug interface over SPI
//              ("4f85+vuxspi", see vux_adapter_board.h);
//   +vuxi2c    the same over I2C, the interface at the 8-bit address C8; "+vuxi2c@AA" at AA (even,
//              the write form): "4f85+vuxi2c@ca". An '@' right after vuxi2c is the address; a
//              window base comes after it: "4f85+vuxi2c@c8@2e".
//   +bmc       a USB-PD debug bridge: an FTDI adapter (as for +vuxi2c) whose channel A reaches a
//              C5x bridge chip's Vux debug interface over I2C at C8, the bridge's CC line reaching
//              this EC's Vux debug interface, answering on SOP' and SOP'' (see bmc_bridge.h);
//              "+bmc@AA" with the bridge at AA: "4f85+bmc@c8". It may stand beside +vuxspi or
//              +vuxi2c (the EC's interface has both ways in); the bridge's adapter comes after.
//   +smbd      an FTDI adapter (as for +vuxi2c) whose channel A reaches the EC's SMBus device over
//              I2C, at the address its SMBDADR holds (C0 after power-up; see smbd_adapter_board.h):
//              "4f85+smbd". Not beside +vuxspi, +vuxi2c or +bmc: kavrin opens the first adapter
//              it finds, so the EC carries one.
//   +lateack=N the adapter's target (with +vuxspi or +vuxi2c) answers each handshake's 0x50 N
//              bytes late (N decimal, 1 to 255); "+lateack=N:K" from the target's Kth command on
//              (K decimal, from 1), so that the commands a host measures the window with come on
//              time: "4f85+vuxi2c+lateack=1", "4f85+vuxspi+lateack=4:4".
//   +i2cdev[=N][:noblock]
//              a host SMBus adapter (host_smbus_adapter.h) wired to the EC's SMBus device, which
//              answers there at its SMBDADR (C0): Linux's /dev/i2c-N (N decimal, 0 when left out),
//              and the SPB driver's device on Windows; ":noblock" an adapter without the block
//              transfers ("4f85+i2cdev", "5d10+i2cdev=3", "4f85+i2cdev=1:noblock"). The adapter
//              shares the wire the device is on already (on 4F8x and 4F9x the EC's own bus 2, or
//              that of +smbd's adapter), else has one of its own.
//   +ec2=ID[+OPTION...]@BUS[:ADR]
//              a second EC behind this one (second_ec_board.h): chip ID with its own options
//              (all the above but a debug adapter and +nosmbfw), its SMBus device on this EC's bus BUS
//              (decimal, 0 to 3) at the 8-bit address ADR (hex, even; C0, the power-up value,
//              when left out; another one a board whose second EC was moved there). It ends this
//              EC's options and takes the rest of the part up to the next "+ec2=": a window base
//              of this EC goes before it ("4f85+bsc@2e+ec2=4f85+bsc@0:c0",
//              "5d10+ec2=4f85@0+ec2=7b52@1:c8"). On 4F8x/4F9x bus 2 holds the EC's own SMBus
//              device at its SMBDADR (C0), where no second EC can go.
// Every such EC carries its 8051 with the programs it runs (ec_programs.h) and, when they are
// free, the keyboard-controller and ACPI ports 0x60-0x66 (a further EC goes without them); a chip
// part on a board whose ports 0x60-0x66 another device (a second-vendor EC) holds is refused.
// An EC of a family that keeps its firmware in an SPI flash (all but 4F70, 4F8x, 4F9x, 6E0x and
// 7B5x) carries a W25X80 (1 MiB) when no flash is named. 4F70, 6E0x and 7B5x have no SPI host: their
// embedded-flash registers take its place.
//
// To add a part: write a builder `bool AddMyPart(Board& board, const PartArgs& args,
// std::string& error)` that adds the part's devices (at args.base if one was given, else at the
// part's usual ports) and sets `error` to one line when it cannot, then add a row
// {"name", "what it is", AddMyPart} to kCatalog below.
#include "bench/harness/board_catalog.h"

#include <algorithm>
#include <cstdio>

#include "bench/harness/bmc_bridge_board.h"
#include "bench/harness/ec_firmware_board.h"
#include "bench/harness/second_ec_board.h"
#include "bench/harness/smbd_adapter_board.h"
#include "bench/harness/spi_flash_board.h"
#include "bench/harness/vux_adapter_board.h"
#include "bench/models/bootstrap_code.h"
#include "bench/models/ebd_flash_controller.h"
#include "bench/models/ec_firmware.h"
#include "bench/models/second_vendor_ec.h"
#include "bench/models/smbd_device.h"
#include "bench/models/smbus_mailbox_firmware.h"
#include "platform/platform.h"

namespace bench {
namespace {

std::string Hex4(uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}

std::string WindowRefused(uint16_t base) {
    if (base > 0xFFFF - 3) return "an index window at " + Hex4(base) + " runs past port FFFF";
    return "ports " + Hex4(base) + " to " + Hex4(static_cast<uint16_t>(base + 3)) +
           " are already taken";
}

bool AddPlain(Board& board, const PartArgs& args, std::string& error) {
    uint16_t base = args.base.value_or(IndexWindow::kDefaultBase);
    if (board.AddPlainWindow(base)) return true;
    error = WindowRefused(base);
    return false;
}

// An FTDI chip with nothing on its pins: another device in the driver's list.
bool AddBareFtdiChip(Board& board, const PartArgs& args, std::string& error) {
    if (args.base) {
        error = std::string(args.name) + " takes no port base: an FTDI chip sits on the USB";
        return false;
    }
    const std::string name(args.name);
    FtdiChipSetup setup;
    setup.type = plat::CompareNoCase(name.c_str(), "ft4232h") == 0   ? FtdiType::Ft4232H
                 : plat::CompareNoCase(name.c_str(), "ft2232d") == 0 ? FtdiType::Ft2232C
                                                                     : FtdiType::Ft2232H;
    board.AddFtdiChip(setup);
    return true;
}

constexpr CatalogEntry kCatalog[] = {
    {"plain", "64 KiB of plain memory behind an index window (0xFF2C)", AddPlain},
    {"qun128", "second-vendor EC, 128 KiB eflash (0x62/0x66, 0x68/0x6C)", AddSecondVendorPart},
    {"qun192", "second-vendor EC, 192 KiB eflash (0x62/0x66, 0x68/0x6C)", AddSecondVendorPart},
    {"qun256", "second-vendor EC, 256 KiB eflash (0x62/0x66, 0x68/0x6C)", AddSecondVendorPart},
    {"ft2232h", "an FT2232H on the USB with nothing on its pins", AddBareFtdiChip},
    {"ft4232h", "an FT4232H on the USB with nothing on its pins", AddBareFtdiChip},
    {"ft2232d", "an FT2232D on the USB with nothing on its pins", AddBareFtdiChip},
};

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::optional<uint16_t> ParseHex16(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 4) return std::nullopt;
    uint16_t v = 0;
    for (char c : text) {
        if (!IsHexDigit(c)) return std::nullopt;
        int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        v = static_cast<uint16_t>(v << 4 | d);
    }
    return v;
}

const CatalogEntry* FindEntry(std::string_view name) {
    for (const auto& e : kCatalog) {
        std::string n(name);
        if (plat::CompareNoCase(e.name, n.c_str()) == 0) return &e;
    }
    return nullptr;
}

// A chip ID part: one to four hex digits.
bool AddChip(Board& board, const PartArgs& args, std::string& error) {
    std::optional<uint16_t> id = ParseHex16(args.name);
    uint16_t base = args.base.value_or(IndexWindow::kDefaultBase);
    if (board.AddIndexedEc(*id, base)) return true;
    error = WindowRefused(base);
    return false;
}

bool IsChipIdName(std::string_view name) {
    if (name.empty() || name.size() > 4) return false;
    for (char c : name) {
        if (!IsHexDigit(c)) return false;
    }
    return true;
}

bool SameNoCase(std::string_view a, const char* b) {
    const std::string text(a);
    return plat::CompareNoCase(text.c_str(), b) == 0;
}

// A fresh flash gets the bootstrap code; one that holds anything in its first 4 KiB (kept in the
// state folder) stays as it is.
void PutBootstrapCodeIfErased(EcChip& ec) {
    const auto cells = ec.FindRegisters<EbdFlashController>()->Array().Cells().first(
        kBootstrapCodeSize);
    if (std::all_of(cells.begin(), cells.end(), [](uint8_t b) { return b == 0xFF; }))
        InstallBootstrapCode(ec);
}

// A chip part: the chip ID, then options, each after a '+'.
struct ChipPart {
    std::string_view id;
    bool trim = false;                    // +trim
    bool bootstrap = false;               // +bsc
    bool deadFirmware = false;            // +deadfw
    bool noSmbusFirmware = false;         // +nosmbfw
    bool smbd = false;                    // +smbd
    bool spiHost = false;                 // +NAME or +noflash
    const SpiFlashPart* flash = nullptr;  // +NAME
    std::optional<VuxAdapterSetup> vux;   // +vuxspi, +vuxi2c[@AA]
    std::optional<BmcBridgeSetup> bmc;    // +bmc[@AA]
    uint32_t lateAckBytes = 0;            // +lateack=N[:K]
    uint64_t lateAckFrom = 1;
    std::optional<HostSmbusSetup> hostSmbus;  // +i2cdev[=N][:noblock]
};

constexpr std::string_view kLateAck = "lateack=";

bool ParseDecimal(std::string_view text, uint64_t max, uint64_t& value) {
    if (text.empty() || text.size() > 19) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value <= max;
}

// "lateack=N" or "lateack=N:K" into `part`; false when `option` is not one, or (with `error`
// set) when it is one spelt wrong.
bool ParseLateAckOption(std::string_view option, ChipPart& part, std::string& error) {
    if (!SameNoCase(option.substr(0, kLateAck.size()), "lateack=")) return false;
    const std::string_view value = option.substr(kLateAck.size());
    const size_t colon = value.find(':');
    uint64_t bytes = 0;
    uint64_t from = 1;
    const bool fromOk = colon == std::string_view::npos ||
                        (ParseDecimal(value.substr(colon + 1), UINT32_MAX, from) && from > 0);
    if (!ParseDecimal(value.substr(0, colon), 255, bytes) || bytes == 0 || !fromOk) {
        error = "+lateack=N[:K] wants the bytes the 0x50 comes late, 1 to 255, and the command it "
                "starts at, from 1, in decimal, e.g. lateack=4:4";
        return false;
    }
    part.lateAckBytes = static_cast<uint32_t>(bytes);
    part.lateAckFrom = from;
    return true;
}

constexpr std::string_view kI2cDev = "i2cdev";
constexpr std::string_view kNoBlock = ":noblock";

// "i2cdev", "i2cdev=N", either with ":noblock", into `part`; false when `option` is none of
// them, or (with `error` set) when it is one spelt wrong or a second one.
bool ParseI2cDevOption(std::string_view option, ChipPart& part, std::string& error) {
    if (!SameNoCase(option.substr(0, kI2cDev.size()), "i2cdev")) return false;
    std::string_view rest = option.substr(kI2cDev.size());
    HostSmbusSetup setup;
    if (rest.size() >= kNoBlock.size() &&
        SameNoCase(rest.substr(rest.size() - kNoBlock.size()), ":noblock")) {
        setup.blockTransfers = false;
        rest.remove_suffix(kNoBlock.size());
    }
    uint64_t number = 0;
    if (!rest.empty() && (rest[0] != '=' || !ParseDecimal(rest.substr(1), 255, number))) {
        error = "+i2cdev[=N][:noblock] wants the adapter's number N in decimal, 0 to 255, e.g. "
                "i2cdev=1";
        return false;
    }
    if (part.hostSmbus) {
        error = "more than one host SMBus adapter on one EC";
        return false;
    }
    setup.number = static_cast<int>(number);
    part.hostSmbus = setup;
    return true;
}

// The host SMBus adapter of +i2cdev, wired to the EC's SMBus device.
bool AddHostSmbusPart(Board& board, EcChip& ec, const HostSmbusSetup& setup, std::string& error) {
    SmbdDevice& device = AddSmbdDevice(ec);
    SmbusSegment* shared = device.Segment();
    HostSmbusAdapter* adapter = board.AddHostSmbus(setup, shared);
    if (!adapter) {
        error = "a host SMBus adapter numbered " + std::to_string(setup.number) + " is there already";
        return false;
    }
    if (shared || device.AttachTo(adapter->Wire())) return true;
    error = "the EC's SMBus device cannot go on the adapter";
    return false;
}

constexpr std::string_view kVuxI2c = "vuxi2c";
constexpr std::string_view kBmc = "bmc";

// The I2C address after `name` in `option` ("@AA", or nothing for C8); none (with `error` set,
// naming `name`) when it is spelt wrong.
std::optional<uint8_t> I2cAddressAfter(std::string_view option, std::string_view name,
                                       std::string& error) {
    const std::string_view rest = option.substr(name.size());
    if (rest.empty()) return VuxI2cLink::kDefaultAddress;
    std::optional<uint16_t> address = rest[0] == '@' ? ParseHex16(rest.substr(1)) : std::nullopt;
    if (!address || *address > 0xFF || (*address & 1) || *address == 0) {
        error = "+" + std::string(name) + "@AA wants the " +
                (name == kBmc ? "bridge's" : "interface's") +
                " 8-bit I2C address in hex, even (the write form), e.g. c8";
        return std::nullopt;
    }
    return static_cast<uint8_t>(*address);
}

// "bmc" or "bmc@AA" into `part`; false when `option` is neither, or (with `error` set) when it
// is one spelt wrong or a second one.
bool ParseBmcOption(std::string_view option, ChipPart& part, std::string& error) {
    if (!SameNoCase(option.substr(0, kBmc.size()), "bmc")) return false;
    std::optional<uint8_t> address = I2cAddressAfter(option, kBmc, error);
    if (!address) return false;
    if (part.bmc) {
        error = "more than one debug bridge on one EC";
        return false;
    }
    part.bmc = BmcBridgeSetup{*address, {}};
    return true;
}

// "vuxspi", "vuxi2c" or "vuxi2c@AA" into `part`; false when `option` is none of them, or (with
// `error` set) when it is one spelt wrong or a second one.
bool ParseVuxOption(std::string_view option, ChipPart& part, std::string& error) {
    VuxAdapterSetup setup;
    if (SameNoCase(option, "vuxspi")) {
        setup.bus = VuxBus::Spi;
    } else if (SameNoCase(option.substr(0, kVuxI2c.size()), "vuxi2c")) {
        setup.bus = VuxBus::I2c;
        std::optional<uint8_t> address = I2cAddressAfter(option, kVuxI2c, error);
        if (!address) return false;
        setup.i2cAddress = *address;
    } else {
        return false;
    }
    if (part.vux) {
        error = "more than one debug adapter on one EC";
        return false;
    }
    part.vux = setup;
    return true;
}

// The chip part `name` spells, or none (with `error` set) when it spells none.
std::optional<ChipPart> ParseChipPart(std::string_view name, std::string& error) {
    ChipPart part;
    part.id = name.substr(0, name.find('+'));
    if (!IsChipIdName(part.id)) return std::nullopt;
    std::string_view rest = name.substr(part.id.size());
    while (!rest.empty()) {
        rest.remove_prefix(1);  // the '+'
        const std::string_view option = rest.substr(0, rest.find('+'));
        rest.remove_prefix(option.size());
        if (SameNoCase(option, "trim")) {
            part.trim = true;
            continue;
        }
        if (SameNoCase(option, "bsc")) {
            part.bootstrap = true;
            continue;
        }
        if (SameNoCase(option, "deadfw")) {
            part.deadFirmware = true;
            continue;
        }
        if (SameNoCase(option, "nosmbfw")) {
            part.noSmbusFirmware = true;
            continue;
        }
        if (SameNoCase(option, "smbd")) {
            part.smbd = true;
            continue;
        }
        if (ParseVuxOption(option, part, error)) continue;
        if (!error.empty()) return std::nullopt;
        if (ParseBmcOption(option, part, error)) continue;
        if (!error.empty()) return std::nullopt;
        if (ParseLateAckOption(option, part, error)) continue;
        if (!error.empty()) return std::nullopt;
        if (ParseI2cDevOption(option, part, error)) continue;
        if (!error.empty()) return std::nullopt;
        const SpiFlashPart* flash = FindSpiFlashPart(option);
        if (!flash && !SameNoCase(option, "noflash")) return std::nullopt;
        if (part.spiHost) {
            error = "more than one SPI flash in '" + std::string(name) + "'";
            return std::nullopt;
        }
        part.spiHost = true;
        part.flash = flash;
    }
    return part;
}

// The SPI host of the chip: the flash named, none for +noflash, the default part on a family that
// keeps its firmware in an SPI flash when nothing is named.
bool AddSpiHost(Board& board, const ChipPart& part, uint16_t id, std::string& error) {
    if (!part.spiHost && !KeepsFirmwareInSpiFlash(id)) return true;
    const SpiFlashPart* flash = part.spiHost ? part.flash : &DefaultSpiFlashPart();
    std::unique_ptr<SpiFlash> model;
    if (flash) model = std::make_unique<SpiFlash>(board.Clock(), *flash);
    EcChip& ec = board.Ec(board.EcCount() - 1);
    return PutSpiFlash(ec, board.Clock(), std::move(model), error) != nullptr;
}

// A second EC's place: behind this first EC's SMBus.
struct BehindFirstEc {
    EcChip& first;
    SecondEcPlace place;
};

// The chip itself: behind an index window, or a second EC behind a first EC's SMBus.
bool PlaceChip(Board& board, const PartArgs& args, const ChipPart& part,
               const BehindFirstEc* behind, std::string& error) {
    const uint16_t id = *ParseHex16(part.id);
    if (behind) {
        if (part.vux) {
            error = "a second EC carries no debug adapter: put it on the first EC";
            return false;
        }
        if (part.smbd) {
            error = "+smbd is a first EC's: a second EC's SMBus device is on the first EC's bus";
            return false;
        }
        if (part.noSmbusFirmware) {
            error = "+nosmbfw is a first EC's: a second EC serves no SMBus requests here";
            return false;
        }
        if (part.hostSmbus) {
            error = "a second EC's SMBus device is on the first EC's bus: +i2cdev is a first EC's";
            return false;
        }
        return AddSecondEc(board, behind->first, behind->place, EcChip::FromChipId(id), error);
    }
    if (std::string clash = KbcPortClash(board); !clash.empty()) {
        error = "EC " + std::string(part.id) + ": " + clash;
        return false;
    }
    PartArgs chip = args;
    chip.name = part.id;
    return AddChip(board, chip, error);
}

bool AddChipPart(Board& board, const PartArgs& args, const ChipPart& part,
                 const BehindFirstEc* behind, std::string& error) {
    const uint16_t id = *ParseHex16(part.id);
    if (part.trim && !EbdFlashController::LayoutOf(id)) {
        error = "chip " + std::string(part.id) + " has no embedded flash to trim";
        return false;
    }
    if (part.bootstrap && !BootstrapCode::FamilyHasIt(id)) {
        error = "chip " + std::string(part.id) + " keeps no bootstrap code (4F8x and 4F9x do)";
        return false;
    }
    if (part.spiHost && !CanCarrySpiHost(id, error)) return false;
    if (part.smbd && (part.vux || part.bmc)) {
        error = "+smbd is the EC's only FTDI adapter: kavrin opens the first one it finds";
        return false;
    }
    if (part.lateAckBytes && !part.vux) {
        error = "+lateack is the debug adapter's target's: add +vuxspi or +vuxi2c";
        return false;
    }
    if (!PlaceChip(board, args, part, behind, error)) return false;
    EcChip& ec = board.Ec(board.EcCount() - 1);
    if (part.trim) AddEbdFlashController(ec, board.Clock())->LoadTrimmedPart();
    if (part.bootstrap) PutBootstrapCodeIfErased(ec);
    if (part.deadFirmware) ec.FindRegisters<NormalFirmware>()->SetDead(true);
    if (part.noSmbusFirmware) ec.FindRegisters<SmbusMailboxFirmware>()->SetNeverServes(true);
    if (part.vux) {
        VuxAdapterSetup setup = *part.vux;
        setup.lateAckBytes = part.lateAckBytes;
        setup.lateAckFrom = part.lateAckFrom;
        AddVuxAdapter(board, ec, setup);
    }
    if (part.bmc) AddBmcBridge(board, ec, *part.bmc);
    if (part.smbd) AddSmbdLink(board, ec);
    if (part.hostSmbus && !AddHostSmbusPart(board, ec, *part.hostSmbus, error)) return false;
    return AddSpiHost(board, part, id, error);
}

// Whether the '@' at `at` gives the I2C address of a +vuxi2c or a +bmc.
bool IsAddressAt(std::string_view part, size_t at) {
    for (std::string_view name : {kVuxI2c, kBmc}) {
        const std::string lower(name);
        if (at > name.size() && part[at - name.size() - 1] == '+' &&
            SameNoCase(part.substr(at - name.size(), name.size()), lower.c_str()))
            return true;
    }
    return false;
}

// The '@' that begins a part's window base: the first one that is no I2C address.
size_t BaseAt(std::string_view part) {
    size_t at = part.find('@');
    while (at != std::string_view::npos && IsAddressAt(part, at))
        at = part.find('@', at + 1);
    return at;
}

constexpr std::string_view kSecondEc = "+ec2=";

// Where the next "+ec2=" of `part` begins (npos: none).
size_t SecondEcAt(std::string_view part) {
    for (size_t at = part.find('+'); at != std::string_view::npos; at = part.find('+', at + 1)) {
        if (SameNoCase(part.substr(at, kSecondEc.size()), "+ec2=")) return at;
    }
    return std::string_view::npos;
}

bool ParseBus(std::string_view text, uint8_t& bus) {
    uint64_t value = 0;
    if (!ParseDecimal(text, 255, value)) return false;
    bus = static_cast<uint8_t>(value);
    return true;
}

// "ID[+OPTION...]@BUS[:ADR]" into the chip part's text and its place; false with `error` set.
bool ParseSecondEc(std::string_view text, std::string_view& name, SecondEcPlace& place,
                   std::string& error) {
    const size_t at = text.find('@');
    name = text.substr(0, at);
    std::string_view where = at == std::string_view::npos ? std::string_view{} : text.substr(at + 1);
    const size_t colon = where.find(':');
    std::optional<uint16_t> address = colon == std::string_view::npos
                                          ? std::optional<uint16_t>(SecondEcPlace{}.address)
                                          : ParseHex16(where.substr(colon + 1));
    if (!ParseBus(where.substr(0, colon), place.bus) || !address || *address > 0xFF) {
        error = "+ec2=ID@BUS:ADR wants the second EC's chip ID (with its options), the first "
                "EC's bus (decimal, 0 to 3) and its SMBus address (hex, 8-bit form, C0 when left "
                "out), e.g. +ec2=4f85@0:c0";
        return false;
    }
    place.address = static_cast<uint8_t>(*address);
    return true;
}

// One "+ec2=" of a part: a second EC behind `first`.
bool AddSecondEcPart(Board& board, EcChip& first, std::string_view text, std::string& error) {
    std::string_view name;
    BehindFirstEc behind{first, {}};
    if (!ParseSecondEc(text, name, behind.place, error)) return false;
    std::string spelling;
    std::optional<ChipPart> chip = ParseChipPart(name, spelling);
    if (!chip) {
        error = spelling.empty() ? "+ec2=" + std::string(name) + ": not a chip ID with its options"
                                 : spelling;
        return false;
    }
    PartArgs args;
    args.name = name;
    return AddChipPart(board, args, *chip, &behind, error);
}

// The part before its first "+ec2=" is the first EC; every "+ec2=" after it adds a second EC
// behind that one.
bool AddPartWithSecondEcs(Board& board, std::string_view part, size_t at, std::string& error) {
    const size_t before = board.EcCount();
    if (!AddBoardPart(board, part.substr(0, at), error)) return false;
    if (board.EcCount() != before + 1) {
        error = "+ec2= follows a first-vendor EC's chip ID, e.g. 4f85+ec2=4f85@0:c0";
        return false;
    }
    EcChip& first = board.Ec(before);
    while (at != std::string_view::npos) {
        part.remove_prefix(at + kSecondEc.size());
        at = SecondEcAt(part);
        if (!AddSecondEcPart(board, first, part.substr(0, at), error)) return false;
    }
    return true;
}

}  // namespace

std::span<const CatalogEntry> BoardCatalog() {
    return kCatalog;
}

bool AddBoardPart(Board& board, std::string_view part, std::string& error) {
    if (size_t at = SecondEcAt(part); at != std::string_view::npos)
        return AddPartWithSecondEcs(board, part, at, error);
    PartArgs args;
    size_t at = BaseAt(part);
    args.name = part.substr(0, at);
    if (at != std::string_view::npos) {
        std::optional<uint16_t> base = ParseHex16(part.substr(at + 1));
        if (!base || *base == 0) {
            error = "bad port base in '" + std::string(part) + "'";
            return false;
        }
        args.base = base;
    }
    if (const CatalogEntry* e = FindEntry(args.name)) return e->build(board, args, error);
    std::string spelling;
    if (std::optional<ChipPart> chip = ParseChipPart(args.name, spelling))
        return AddChipPart(board, args, *chip, nullptr, error);
    error = spelling.empty() ? "unknown board part '" + std::string(args.name) + "'" : spelling;
    return false;
}

}  // namespace bench
