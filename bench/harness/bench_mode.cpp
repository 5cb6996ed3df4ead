/*
 * Builds a simulated Board from an ECBENCH value or from a board file's text. MakeBenchBoard picks
 * one of three ways: a replayed recording, a board file read line by line, or a comma-separated
 * part list. Helpers return false or null with `error` set, and the first failure discards the
 * whole board, so a half-built one never reaches the caller. Lines such as poke or spi-flash act
 * on the last chip added, so their order in a file matters. Saved state is attached only after the
 * last part and line have been applied.
 */
#include "bench/harness/bench_mode.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <span>
#include <fstream>
#include <sstream>

#include "bench/harness/board_bounds.h"
#include "bench/harness/board_catalog.h"
#include "bench/harness/replay_board.h"
#include "bench/harness/second_ec_board.h"
#include "bench/harness/spi_flash_board.h"
#include "bench/models/ebd_flash_controller.h"

namespace bench {
namespace {

// A slash anywhere makes the value a path, whatever its ending. The size test has to come before
// the substr, as the subtraction would wrap around for a text shorter than the suffix.
bool IsBoardFileName(std::string_view boardText) {
    constexpr std::string_view kSuffix = ".board";
    if (boardText.find('/') != std::string_view::npos) return true;
    return boardText.size() >= kSuffix.size() &&
           boardText.substr(boardText.size() - kSuffix.size()) == kSuffix;
}

std::string_view Trim(std::string_view s) {
    // The '\r' lets board files with CRLF line ends parse, since lines are split at '\n' alone.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// The words are views into `line`, so the text behind it must outlive them. Trimming on each pass
// means that runs of blanks give no empty words: "poke  ff1d 04" gives three.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    while (!(line = Trim(line)).empty()) {
        size_t end = line.find_first_of(" \t");
        words.push_back(line.substr(0, end));
        // The last word has no blank after it, and remove_prefix must not be called with npos.
        if (end == std::string_view::npos) break;
        line.remove_prefix(end);
    }
    return words;
}

// The bounds are tested after each part, so a long list stops at the first part that goes over
// them instead of building the rest. Parts added before a failure stay on the board, which the
// callers then drop.
bool AddPartList(Board& board, std::string_view list, std::string& error) {
    while (true) {
        size_t comma = list.find(',');
        std::string_view part = Trim(list.substr(0, comma));
        // This also catches a trailing comma: "4f85," leaves an empty list after its first part
        // and is refused on the second pass.
        if (part.empty()) {
            error = "empty board part";
            return false;
        }
        if (!AddBoardPart(board, part, error) || !WithinBoardBounds(board, error)) return false;
        if (comma == std::string_view::npos) return true;
        list.remove_prefix(comma + 1);
    }
}

bool ParseNumber(std::string_view text, int base, unsigned long max, unsigned long& value) {
    // strtoul needs a terminated string, which a view into the middle of a line is not.
    std::string s(text);
    char* end = nullptr;
    value = std::strtoul(s.c_str(), &end, base);
    // strtoul alone is too lenient. It stops quietly at a bad digit, hence the test of *end; it
    // takes an empty text as 0 and wraps "-1" around to a huge number. An overflow comes back as
    // ULONG_MAX, which is above every `max` passed here. `value` is written even on failure, so
    // callers may use it only after true.
    return !s.empty() && *end == '\0' && value <= max && s[0] != '-';
}

// The EC a line about an EC's contents is for: the last one added, if any.
EcChip* LastEc(Board& board, const char* keyword, std::string& error) {
    if (board.EcCount() > 0) return &board.Ec(board.EcCount() - 1);
    error = std::string(keyword) + " before any EC";
    return nullptr;
}

bool Poke(Board& board, const std::vector<std::string_view>& w, std::string& error) {
    unsigned long addr = 0;
    unsigned long value = 0;
    // The word count comes first, so that w[1] and w[2] exist when they are read. The syntax is
    // checked before the EC is looked up, so a malformed line gets the usage message even on a
    // board with no EC.
    if (w.size() != 3 || !ParseNumber(w[1], 16, 0xFFFF, addr) ||
        !ParseNumber(w[2], 16, 0xFF, value)) {
        error = "poke wants ADDR VALUE in hex";
        return false;
    }
    EcChip* ec = LastEc(board, "poke", error);
    if (!ec) return false;
    ec->Poke(static_cast<uint16_t>(addr), static_cast<uint8_t>(value));
    return true;
}

// A byte of the last EC's embedded-flash information area; the first such line puts the
// controller, with an erased area, on the EC.
bool EbdInfo(Board& board, const std::vector<std::string_view>& w, std::string& error) {
    unsigned long page = 0;
    unsigned long offset = 0;
    unsigned long value = 0;
    // The limits are the last valid page and offset, so an accepted pair stays inside the
    // information area: "ebd-info 1 0 5a" is page 1, offset 0, byte 80 hex of the area.
    if (w.size() != 4 || !ParseNumber(w[1], 16, EbdFlashController::kInfoPages - 1, page) ||
        !ParseNumber(w[2], 16, EbdFlashController::kPageStride - 1, offset) ||
        !ParseNumber(w[3], 16, 0xFF, value)) {
        error = "ebd-info wants PAGE (0-7) OFFSET (0-7F) VALUE in hex";
        return false;
    }
    EcChip* last = LastEc(board, "ebd-info", error);
    if (!last) return false;
    EcChip& ec = *last;
    // This runs for each ebd-info line, not just the first. A null result is taken to mean that
    // this EC model has no embedded flash.
    EbdFlashController* flash = AddEbdFlashController(ec, board.Clock());
    if (!flash) {
        char text[48];
        std::snprintf(text, sizeof text, "EC %04X has no embedded flash", ec.ChipId());
        error = text;
        return false;
    }
    flash->SetInfoByte(static_cast<uint32_t>(page), static_cast<uint32_t>(offset),
                       static_cast<uint8_t>(value));
    return true;
}

constexpr const char* kSpiFlashUsage =
    "spi-flash wants NAME (a built-in part), or NAME ID SIZE_KIB ERASE_OP CHIP_ERASE_OP "
    "PROGRAM [ewsr] [protected] [wp]";

// The cast is needed because isalnum is undefined for a negative char, which a byte above 7F can
// be.
bool IsNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
}

// The name becomes part of a state file's name, so the allowed characters leave out '/' and
// blanks.
bool SpiFlashName(std::string_view name, SpiFlashDescription& d, std::string& error) {
    const bool fits = !name.empty() && name.size() < SpiFlashPart::kNameSize;
    if (!fits || !std::all_of(name.begin(), name.end(), IsNameCharacter)) {
        error = "spi-flash NAME wants 1 to 23 letters, digits, '.', '_' or '-'";
        return false;
    }
    d.name = std::string(name);
    return true;
}

// Up to FFFF: the AB/90 answer of a part without a JEDEC ID; above: the JEDEC ID. Neither may
// read as the floating bus.
bool SpiFlashId(std::string_view text, SpiFlashDescription& d, std::string& error) {
    unsigned long id = 0;
    if (!ParseNumber(text, 16, 0xFFFFFF, id) || id == 0 || id == 0xFFFF || id == 0xFFFFFF) {
        error = "spi-flash ID wants a hex ID: up to FFFF for a part without a JEDEC ID (its AB/90 "
                "answer), above for its JEDEC ID; not 0, FFFF or FFFFFF";
        return false;
    }
    // Only the number is kept, not how many digits were written: "00BF48" is stored as BF48 and so
    // counts as an ID without JEDEC.
    d.id = static_cast<uint32_t>(id);
    return true;
}

bool SpiFlashSize(std::string_view text, SpiFlashDescription& d, std::string& error) {
    unsigned long kib = 0;
    // A multiple of 4 gives a whole number of 4 KiB erase sectors. Zero needs its own test, as it
    // passes the remainder test.
    if (!ParseNumber(text, 10, 16384, kib) || kib == 0 || kib % 4 != 0) {
        error = "spi-flash SIZE_KIB wants a decimal size in KiB, a multiple of 4 from 4 to 16384";
        return false;
    }
    d.sizeKiB = static_cast<uint32_t>(kib);
    return true;
}

// Sets no error text, so each caller adds its own. `op` is written before the check against
// `allowed` and may hold a refused opcode when this returns false.
bool SpiFlashOpcode(std::string_view text, std::initializer_list<uint8_t> allowed, uint8_t& op) {
    unsigned long value = 0;
    if (!ParseNumber(text, 16, 0xFF, value)) return false;
    op = static_cast<uint8_t>(value);
    return std::find(allowed.begin(), allowed.end(), op) != allowed.end();
}

bool SpiFlashProgram(std::string_view text, SpiFlashDescription& d, std::string& error) {
    struct Kind {
        std::string_view word;
        SpiProgramKind kind;
    };
    constexpr Kind kKinds[] = {{"page", SpiProgramKind::Page},
                               {"aai-byte", SpiProgramKind::AaiByte},
                               {"aai-word", SpiProgramKind::AaiWord}};
    for (const Kind& k : kKinds) {
        if (text != k.word) continue;
        d.program = k.kind;
        return true;
    }
    error = "spi-flash PROGRAM wants page, aai-byte or aai-word";
    return false;
}

// The flags may come in any order, and repeating one changes nothing. They are only ever switched
// on here, so a flag that is not named keeps the description's default.
bool SpiFlashFlags(std::span<const std::string_view> words, SpiFlashDescription& d,
                   std::string& error) {
    for (std::string_view w : words) {
        if (w == "ewsr") {
            d.needsEwsr = true;
            continue;
        }
        if (w == "protected") {
            d.protectedAtPowerUp = true;
            continue;
        }
        if (w == "wp") {
            d.wpHeldLow = true;
            continue;
        }
        error = "spi-flash takes only ewsr, protected and wp after PROGRAM, not '" +
                std::string(w) + "'";
        return false;
    }
    return true;
}

// The part a "spi-flash" line describes, in `d`; false with `error` set.
bool SpiFlashFromWords(const std::vector<std::string_view>& w, SpiFlashDescription& d,
                       std::string& error) {
    // Seven words are the keyword and six required fields, as in "spi-flash GD25Q80 C84014 1024 20
    // C7 page"; three more leave room for the flags. The lower limit also makes w[1] to w[6] valid
    // and lets subspan(7) give an empty span when there are no flags.
    if (w.size() < 7 || w.size() > 10) {
        error = kSpiFlashUsage;
        return false;
    }
    if (!SpiFlashName(w[1], d, error) || !SpiFlashId(w[2], d, error) ||
        !SpiFlashSize(w[3], d, error)) {
        return false;
    }
    if (!SpiFlashOpcode(w[4], {0x20, 0xD7, 0xD8}, d.sectorErase)) {
        error = "spi-flash ERASE_OP wants 20, D7 or D8";
        return false;
    }
    if (!SpiFlashOpcode(w[5], {0xC7, 0x60}, d.chipErase)) {
        error = "spi-flash CHIP_ERASE_OP wants C7 or 60";
        return false;
    }
    return SpiFlashProgram(w[6], d, error) &&
           SpiFlashFlags(std::span(w).subspan(7), d, error);
}

// An SPI flash behind the last EC's SPI host, in place of the one its part name gave: a built-in
// part by name, or a part the line describes.
bool SpiFlashLine(Board& board, const std::vector<std::string_view>& w, std::string& error) {
    std::unique_ptr<SpiFlash> flash;
    // The word count alone selects the form: one word after the keyword is looked up as a built-in
    // part, and any other count goes to SpiFlashFromWords, which refuses the wrong ones.
    if (w.size() == 2) {
        const SpiFlashPart* part = FindSpiFlashPart(w[1]);
        if (!part) {
            error = "spi-flash " + std::string(w[1]) +
                    ": no built-in part of that name; describe it: NAME ID SIZE_KIB ERASE_OP "
                    "CHIP_ERASE_OP PROGRAM [ewsr] [protected] [wp]";
            return false;
        }
        flash = std::make_unique<SpiFlash>(board.Clock(), *part);
    } else {
        SpiFlashDescription d;
        if (!SpiFlashFromWords(w, d, error)) return false;
        flash = std::make_unique<SpiFlash>(board.Clock(), d);
    }
    EcChip* ec = LastEc(board, "spi-flash", error);
    // The `ec &&` guards the dereference; without an EC the new flash is freed here and LastEc has
    // already set the error. Otherwise ownership passes to PutSpiFlash.
    return ec && PutSpiFlash(*ec, board.Clock(), std::move(flash), error);
}

// Sets the cost on the board's bus, not on a chip, so unlike poke this line may stand before any
// part.
bool CycleUs(Board& board, const std::vector<std::string_view>& w, std::string& error) {
    unsigned long us = 0;
    if (w.size() != 2 || !ParseNumber(w[1], 10, 1000000, us) || us == 0) {
        error = "cycle-us wants a decimal number of microseconds from 1 to 1000000";
        return false;
    }
    board.Bus().SetCycleUs(us);
    return true;
}

// The last FTDI chip added, for a line about its EEPROM.
FtdiChip* LastFtdiChip(Board& board, const char* keyword, std::string& error) {
    if (board.FtdiCount() > 0) return &board.Ftdi(board.FtdiCount() - 1);
    error = std::string(keyword) + " before any FTDI chip";
    return nullptr;
}

bool FtdiSerial(Board& board, const std::vector<std::string_view>& w, std::string& error) {
    // The count test guards w[1]. No lower length limit is needed, as Words never returns an empty
    // word.
    const bool fits = w.size() == 2 && w[1].size() <= 14 &&
                      std::all_of(w[1].begin(), w[1].end(), [](char c) {
                          return std::isalnum(static_cast<unsigned char>(c)) != 0;
                      });
    if (!fits) {
        error = "ftdi-serial wants 1 to 14 letters or digits";
        return false;
    }
    FtdiChip* chip = LastFtdiChip(board, "ftdi-serial", error);
    if (chip) chip->SetSerial(std::string(w[1]));
    return chip != nullptr;
}

// The rest of the line after the keyword, spaces and all.
bool FtdiDescription(Board& board, std::string_view line, std::string& error) {
    // Works on the line instead of its words, so that blanks inside the description survive.
    // ParseLine has already cut the comment off, so a description cannot contain '#'.
    constexpr std::string_view kKeyword = "ftdi-description";
    const std::string_view text = Trim(line.substr(kKeyword.size()));
    if (text.empty() || text.size() > 60) {
        error = "ftdi-description wants a description of 1 to 60 characters";
        return false;
    }
    FtdiChip* chip = LastFtdiChip(board, "ftdi-description", error);
    if (chip) chip->SetDescription(std::string(text));
    return chip != nullptr;
}

bool ParseLine(Board& board, std::string_view line, std::string& error) {
    // A '#' cuts the line wherever it stands, even inside a word. Without one, find gives npos and
    // substr keeps the whole line.
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) return true;
    std::vector<std::string_view> w = Words(line);
    if (w[0] == "poke") return Poke(board, w, error);
    if (w[0] == "cycle-us") return CycleUs(board, w, error);
    if (w[0] == "ebd-info") return EbdInfo(board, w, error);
    // Replacing a flash can change how much memory the board needs, so the bounds are tested again
    // here; AddPartList does this itself for part lines.
    if (w[0] == "spi-flash") return SpiFlashLine(board, w, error) && WithinBoardBounds(board, error);
    if (w[0] == "ftdi-serial") return FtdiSerial(board, w, error);
    if (w[0] == "ftdi-description") return FtdiDescription(board, line, error);
    // A blank after a comma counts as a second word, so "4f85, 5d10" is refused in a board file,
    // although AddPartList trims such blanks in an ECBENCH value.
    if (w.size() != 1) {
        error = "one part per line, parts of a line separated by commas";
        return false;
    }
    return AddPartList(board, w[0], error);
}

// Every EC's RAM is kept between runs: the EC stays powered while the host program ends and
// starts again, so what one run wrote is there for the next. The state loaded from the folder
// wins over a board file's pokes, which only set up a fresh board; but the chip's ID, revision
// and read-only registers are the chip's own and never come from a file.
void PersistChips(Board& board) {
    for (size_t i = 0; i < board.EcCount(); ++i) {
        EcChip& ec = board.Ec(i);
        // Read before Persist, which may load a state file over the EC's memory, and poked back
        // after it. Swapping these steps would keep the file's values. A board file's pokes have
        // already run, so these values include them.
        std::vector<std::pair<uint16_t, uint8_t>> fixed;
        for (uint16_t addr : ec.ReadOnlyRegisters())
            fixed.emplace_back(addr, ec.Peek(addr));
        char name[32];
        // The index keeps two ECs of the same model apart: the second EC, a 4F85, gets
        // "ec1-4f85.ram". Reordering the parts of a board therefore changes which files it finds.
        std::snprintf(name, sizeof name, "ec%zu-%04x.ram", i, ec.ChipId());
        board.Persist(name, ec.Memory(), false);
        for (auto [addr, value] : fixed)
            ec.Poke(addr, value);
    }
}

std::unique_ptr<Board> NewBoard(std::string_view stateFolder) {
    auto board = std::make_unique<Board>();
    board->SetStateFolder(std::string(stateFolder));
    return board;
}

}  // namespace

std::unique_ptr<Board> ParseBoardText(std::string_view text, std::string_view origin,
                                      std::string& error, std::string_view stateFolder) {
    std::unique_ptr<Board> board = NewBoard(stateFolder);
    int lineNo = 0;
    while (!text.empty()) {
        // Blank and comment lines are counted too, so the number in an error matches the file, as
        // in "boards/demo.board:3: poke before any EC".
        ++lineNo;
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // A last line without '\n' has to use up all the text. npos + 1 is 0, which would remove
        // nothing and loop forever.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (ParseLine(*board, line, error)) continue;
        error = std::string(origin) + ":" + std::to_string(lineNo) + ": " + error;
        return nullptr;
    }
    // A file of nothing but comments or a cycle-us line parses without error, so an empty board is
    // caught here.
    if (board->EcCount() == 0 && !board->Find<PortDevice>() && board->FtdiCount() == 0) {
        error = std::string(origin) + ": the board has no parts";
        return nullptr;
    }
    // Must wait until the last line is read: a poke applied after the state is loaded would
    // overwrite it, and an spi-flash line may still replace a flash. MakeBenchBoard ends with the
    // same three calls in the same order.
    PersistChips(*board);
    PersistSpiFlashes(*board);
    FollowSmbdAddresses(*board);
    return board;
}

std::unique_ptr<Board> LoadBoardFile(const std::string& path, std::string& error,
                                     std::string_view stateFolder) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        error = "cannot read board file " + path;
        return nullptr;
    }
    // Tested before the file is opened, because opening a FIFO can block and a device may never
    // reach its end. stat follows symbolic links, so a link to a regular file is accepted.
    if (!S_ISREG(st.st_mode)) {
        error = "board file " + path + " is not a regular file";
        return nullptr;
    }
    // A file of exactly 1048576 bytes still passes.
    if (static_cast<uint64_t>(st.st_size) > kMaxBoardFileSize) {
        error = "board file " + path + " is larger than 1 MiB";
        return nullptr;
    }
    std::ifstream in(path);
    if (!in) {
        error = "cannot read board file " + path;
        return nullptr;
    }
    std::stringstream text;
    text << in.rdbuf();
    // An empty file gives an empty text here and is refused as a board without parts. The string
    // is a temporary that ends with this statement, so nothing on the board may keep a view into
    // it.
    return ParseBoardText(text.str(), path, error, stateFolder);
}

std::unique_ptr<Board> MakeBenchBoard(std::string_view boardText, std::string& error,
                                      std::string_view stateFolder) {
    // Tested before the file name, because a recording's path may hold a '/' or end in ".board":
    // "replay:runs/run.txt" would otherwise be opened as a board file. The state folder is not
    // used for a replay.
    if (boardText.substr(0, kReplayPrefix.size()) == kReplayPrefix)
        return MakeReplayBoard(std::string(boardText.substr(kReplayPrefix.size())), error);
    if (IsBoardFileName(boardText))
        return LoadBoardFile(std::string(boardText), error, stateFolder);
    std::unique_ptr<Board> board = NewBoard(stateFolder);
    // No test for an empty board is needed on this path, as AddPartList refuses an empty list.
    if (!AddPartList(*board, boardText, error)) return nullptr;
    PersistChips(*board);
    PersistSpiFlashes(*board);
    FollowSmbdAddresses(*board);
    return board;
}

}  // namespace bench
