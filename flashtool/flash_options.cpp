// The flash tool's command line. Options are words beginning with '/' (any case); an option's
// arguments are the words after it up to the next option. Only the first occurrence of an option
// counts, so a repeated option is refused rather than silently passed over, and so is any word
// that no option takes.
#include "flashtool/flash_options.h"

#include "ecaccess/register_trace.h"
#include "ecaccess/transport_table.h"
#include "flashtool/flash_engine.h"
#include "flashtool/report_error.h"
#include "flashtool/zelflash_access.h"
#include "platform/platform.h"
#include "platform/result_record.h"

namespace {

// Every option and the most arguments it takes.
struct OptionRule {
    const char* name;
    int maxArgs;
};

constexpr OptionRule kOptions[] = {
    {"idx", 1}, {"ftsmb", 1}, {"vux", 0}, {"spb", 0},   {"ftdi", 0}, {"fake", 1},     {"ecsmb", 2},
    {"e", 0},   {"w", 1},     {"w0", 3},  {"w1", 3},    {"w2", 3},   {"w3", 3},       {"v", 1},
    {"v0", 3},  {"v1", 3},    {"v2", 3},  {"v3", 3},    {"d", 1},    {"d0", 3},       {"d1", 3},
    {"d2", 3},  {"d3", 3},    {"fl", 1},  {"p0", 2},    {"p1", 2},   {"p2", 2},       {"p3", 2},
    {"r0", 0},  {"r1", 0},    {"r2", 0},  {"r3", 0},    {"nxr", 0},  {"fix", 0},      {"ext", 0},
    {"ebd", 0}, {"mask", 0},  {"bsc", 0}, {"delay", 1}, {"loop", 1}, {"showecrw", 0}, {"silent", 0},
    {"h", 0},   {"?", 0},     {"id", 0},  {"list", 1},
};
// Where the kernel drives host ports itself (Linux): go on with /r2 or /r3 although one of its
// drivers holds the keyboard controller's or the ACPI EC's port.
constexpr OptionRule kKernelKbcOption = {"kernel_kbc", 0};

constexpr const char* kRegionNames[][kRegionsPerList] = {
    {"w0", "w1", "w2", "w3"},
    {"v0", "v1", "v2", "v3"},
    {"d0", "d1", "d2", "d3"},
    {"p0", "p1", "p2", "p3"},
};
constexpr int kWriteNames = 0;
constexpr int kVerifyNames = 1;
constexpr int kDumpNames = 2;
constexpr int kProtectNames = 3;

constexpr const char* kDefaultFlashList = "FlashRom.def";

struct Args {
    int argc;
    char** argv;
};

// A word that starts an option (a path that begins with '/' is a value where paths do).
bool IsOptionWord(const char* word) {
    return word[0] == '/' && !plat::SlashWordIsPath(word);
}

int FindOption(const Args& a, const char* name) {
    for (int i = 1; i < a.argc; ++i) {
        if (IsOptionWord(a.argv[i]) && plat::CompareNoCase(a.argv[i] + 1, name) == 0) return i;
    }
    return -1;
}

bool HasOption(const Args& a, const char* name) {
    return FindOption(a, name) >= 0;
}

// The n-th argument (from 0) of the option, or none.
const char* OptionArg(const Args& a, const char* name, int n) {
    int at = FindOption(a, name);
    if (at < 0) return nullptr;
    for (int i = at + 1; i < a.argc && !IsOptionWord(a.argv[i]); ++i) {
        if (i - at - 1 == n) return a.argv[i];
    }
    return nullptr;
}

// A number of the base (16 with or without "0x", or 10) that fits 32 bits, digits only: a sign,
// a space or anything left over makes it invalid, on every platform alike.
bool ParseNumber(const char* text, int base, uint32_t* value) {
    if (!text) return false;
    if (base == 16 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
    if (!*text) return false;
    uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        char c = *p;
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : 99;
        if (digit >= base) return false;
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (v > 0xFFFFFFFFull) return false;
    }
    *value = static_cast<uint32_t>(v);
    return true;
}

// The option's n-th argument as a number; on failure `value` keeps what it held.
bool OptionNumber(const Args& a, const char* name, int n, int base, uint32_t* value) {
    return ParseNumber(OptionArg(a, name, n), base, value);
}

void Say(const char* fmt, ...) PLAT_PRINTF(1, 2);
void Say(const char* fmt, ...) {
    if (silent) return;
    va_list ap;
    va_start(ap, fmt);
    plat::VPrintf(fmt, ap);
    va_end(ap);
}

char* CopyOf(const char* text) {
    size_t len = plat::TextLength(text);
    char* copy = static_cast<char*>(plat::HeapAlloc(len + 1));
    if (copy) plat::CopyText(copy, len + 1, text);
    return copy;
}

// A file the tool is to read: a regular file that opens (a folder or a FIFO is refused before it
// could block or be read as data).
bool FileReadable(const char* path) {
    if (plat::GetPathKind(path) != plat::PathKind::Regular) return false;
    plat::File* file = plat::FileOpen(path, plat::FileMode::Read);
    if (!file) return false;
    plat::FileClose(file);
    return true;
}

// An image of no bytes: a regular file that opens and is empty. Nothing written or compared is
// no success, so such an image is refused before the EC is touched.
bool ImageEmpty(const char* path) {
    if (plat::GetPathKind(path) != plat::PathKind::Regular) return false;
    plat::File* file = plat::FileOpen(path, plat::FileMode::Read);
    if (!file) return false;
    uint64_t size = 1;
    bool known = plat::FileSize(file, &size);
    plat::FileClose(file);
    return known && size == 0;
}

bool RefuseEmptyImage(const char* path) {
    if (!ImageEmpty(path)) return false;
    Say("Bin file %s is empty.\n", path);
    return true;
}

// A range that names no byte is refused rather than dropped: an end below the start, or an end
// of 0, which the plan keeps for a region not given.
bool RangeUsable(const char* kind, const char* name, uint32_t start, uint32_t end) {
    const char* why = end < start ? "its end is below its start"
                      : end == 0  ? "it cannot end at 0"
                                  : nullptr;
    if (!why) return true;
    Say("Bad %s 0x%lX~0x%lX for arg /%s: %s.\n", kind, static_cast<unsigned long>(start),
        static_cast<unsigned long>(end), name, why);
    return false;
}

bool SetRegion(FlashRegion* region, uint32_t start, uint32_t end, const char* path) {
    region->start = start;
    region->end = end;
    region->path = path ? CopyOf(path) : nullptr;
    if (!path || region->path) return true;
    Say("Out of memory.\n");
    return false;
}

// ---- Checks of the words as a whole -----------------------------------------------------------

const OptionRule* FindRule(const char* word) {
    for (const OptionRule& rule : kOptions) {
        if (plat::CompareNoCase(word, rule.name) == 0) return &rule;
    }
    if (plat::KernelDrivesPorts() && plat::CompareNoCase(word, kKernelKbcOption.name) == 0)
        return &kKernelKbcOption;
    return nullptr;
}

// An unknown option, a repeated one, or a word no option takes: each is refused, so that a typo
// can never silently skip a step.
bool CheckWords(const Args& a) {
    const OptionRule* current = nullptr;
    int taken = 0;
    for (int i = 1; i < a.argc; ++i) {
        const char* word = a.argv[i];
        if (!IsOptionWord(word)) {
            if (current && taken < current->maxArgs) {
                ++taken;
                continue;
            }
            Say("Unexpected argument %s.\n", word);
            return false;
        }
        current = FindRule(word + 1);
        taken = 0;
        if (!current) {
            Say("Unknown option %s.\n", word);
            return false;
        }
        if (FindOption(a, current->name) != i) {
            Say("Option %s is given more than once.\n", word);
            return false;
        }
    }
    return true;
}

// A help word (-h, --help where the machine has them) that no option takes as its argument: a
// file named "-h" after /w is still the file it always was.
bool AsksHelpByWord(const Args& a) {
    const OptionRule* current = nullptr;
    int taken = 0;
    for (int i = 1; i < a.argc; ++i) {
        const char* word = a.argv[i];
        if (IsOptionWord(word)) {
            current = FindRule(word + 1);
            taken = 0;
            continue;
        }
        if (current && taken < current->maxArgs) {
            ++taken;
            continue;
        }
        if (plat::IsHelpWord(word)) return true;
    }
    return false;
}

// ---- The steps of the parse, in their order -----------------------------------------------------

bool ParseBus(const Args& a, FlashOptions* o) {
    int count = 0;
    uint32_t v = 0;
    if (HasOption(a, "idx")) {
        ++count;
        if (!OptionNumber(a, "idx", 0, 16, &v) || v < 1 || v > 0xFFFE) {
            Say("Invalid index I/O base.\n");
            return false;
        }
        o->connType = _CONN_IDX;
        o->conn.indexBase = static_cast<uint16_t>(v);
    }
    if (HasOption(a, "ftsmb")) {
        ++count;
        if (!OptionNumber(a, "ftsmb", 0, 16, &v) || v > 0xFF) {
            Say("Invalid I2C address.\n");
            return false;
        }
        o->connType = _CONN_SMBD_FTI2C;
        o->conn.i2cAdr = static_cast<uint8_t>(v);
    }
    if (HasOption(a, "vux")) {
        ++count;
        o->connType = _CONN_VUX_FTSPI;
    }
    if (HasOption(a, "spb")) {
        ++count;
        o->connType = _CONN_SPB;
    }
    if (HasOption(a, "ftdi")) {
        ++count;
        o->ftdi = 1;
    }
    if (HasOption(a, "fake")) {
        ++count;
        if (!OptionNumber(a, "fake", 0, 16, &v) || v < 1 || v > 0xFFFF) {
            Say("Invalid chip ID for /fake chip_id.\n");
            return false;
        }
        o->connType = _CONN_FAKE;
        o->conn.fakeChipId = static_cast<uint16_t>(v);
    }
    if (count == 0) {
        Say("Bus connection not specified.\n");
        return false;
    }
    if (count > 1) {
        Say("Too many bus connection types are specified.\n");
        return false;
    }
    return true;
}

bool ParseEcsmb(const Args& a, FlashOptions* o) {
    if (!HasOption(a, "ecsmb")) return true;
    uint32_t bus = 0;
    uint32_t adr = 0;
    if (!OptionNumber(a, "ecsmb", 0, 10, &bus) || bus > 3) {
        Say("Please specify valid bus_no(0~3) for /ecsmb.\n");
        return false;
    }
    if (!OptionNumber(a, "ecsmb", 1, 16, &adr) || adr > 0xFF) {
        Say("Please specify valid slave_adr for /ecsmb.\n");
        return false;
    }
    o->ecsmb = 1;
    o->tunnel.ecsmbKind = 1;
    o->tunnel.busNo = static_cast<int32_t>(bus);
    o->tunnel.slaveAdr = static_cast<uint8_t>(adr);
    return true;
}

// A dump replaces nothing or a regular file the tool may write; anything else (a link, a folder,
// a FIFO, a device, a read-only file) is refused before the EC is touched.
bool DumpTargetAllowed(const char* path) {
    const char* refusal = plat::TargetRefusal(plat::GetTargetKind(path));
    if (!refusal) return true;
    Say("%s %s.\n", path, refusal);
    return false;
}

// /w0../w3, /v0../v3 or /d0../d3: path, start and end each.
bool ParseNumberedRegions(const Args& a, int names, FlashRegion* regions, int32_t* flag) {
    for (int i = 0; i < kRegionsPerList; ++i) {
        const char* name = kRegionNames[names][i];
        if (!HasOption(a, name)) continue;
        const char* path = OptionArg(a, name, 0);
        uint32_t start = 0;
        uint32_t end = 0;
        if (!path || !*path || !OptionNumber(a, name, 1, 16, &start) ||
            !OptionNumber(a, name, 2, 16, &end)) {
            Say("Bad parameters for arg /%s.\n", name);
            return false;
        }
        if (!RangeUsable("region", name, start, end)) return false;
        if (names == kDumpNames && !DumpTargetAllowed(path)) return false;
        if (names != kDumpNames && RefuseEmptyImage(path)) return false;
        if (!SetRegion(&regions[i], start, end, path)) return false;
        *flag = 1;
    }
    return true;
}

bool ParseWrite(const Args& a, FlashOptions* o) {
    if (!HasOption(a, "w")) return ParseNumberedRegions(a, kWriteNames, o->writes, &o->write);
    const char* path = OptionArg(a, "w", 0);
    if (!path || !*path) {
        Say("Bin file to write not specified.\n");
        return false;
    }
    if (!FileReadable(path)) {
        Say("Failed to open bin file %s.\n", path);
        return false;
    }
    if (RefuseEmptyImage(path)) return false;
    o->write = 1;
    return SetRegion(&o->writes[0], 0, kRegionToEnd, path);
}

bool ParseVerify(const Args& a, FlashOptions* o) {
    if (!HasOption(a, "v")) return ParseNumberedRegions(a, kVerifyNames, o->verifies, &o->verify);
    const char* path = OptionArg(a, "v", 0);
    o->verify = 1;
    if (path && *path) {
        if (!FileReadable(path)) {
            Say("Failed to open bin file %s.\n", path);
            return false;
        }
        if (RefuseEmptyImage(path)) return false;
        return SetRegion(&o->verifies[0], 0, kRegionToEnd, path);
    }
    if (!o->writes[0].path) {
        Say("Bin file to verify not specified!\n");
        return false;
    }
    for (int i = 0; i < kRegionsPerList; ++i) {
        const FlashRegion& w = o->writes[i];
        if (!SetRegion(&o->verifies[i], w.start, w.end, w.path)) return false;
    }
    return true;
}

// Asks before an existing file is replaced; anything but y or Y declines.
bool MayOverwrite(const char* path) {
    if (plat::GetPathKind(path) == plat::PathKind::None) return true;
    record::NormalOutput normal;
    plat::Printf("%s exists.\nOverwrite it(y/n ENTER) ?\n", path);
    plat::FlushOutput();
    int answer = plat::GetChar();
    return answer == 'y' || answer == 'Y';
}

bool ParseDump(const Args& a, FlashOptions* o) {
    if (!HasOption(a, "d")) return ParseNumberedRegions(a, kDumpNames, o->dumps, &o->dump);
    const char* path = OptionArg(a, "d", 0);
    if (!path || !*path) {
        Say("File name to dump to not specified.\n");
        return false;
    }
    if (!DumpTargetAllowed(path) || !MayOverwrite(path)) return false;
    o->dump = 1;
    return SetRegion(&o->dumps[0], 0, kRegionToEnd, path);
}

bool ParseFlashList(const Args& a, FlashOptions* o) {
    const char* path = OptionArg(a, "fl", 0);
    if (HasOption(a, "fl") && (!path || !*path)) {
        Say("Flash list file not specified.\n");
        return false;
    }
    if (!path) {
        if (!FileReadable(kDefaultFlashList)) return true;
        path = kDefaultFlashList;
    } else if (!FileReadable(path)) {
        Say("Flash list file %s not existing.\n", path);
        return false;
    }
    o->flashListPath = CopyOf(path);
    if (o->flashListPath) return true;
    Say("Out of memory.\n");
    return false;
}

bool ParseProtected(const Args& a, FlashOptions* o) {
    for (int i = 0; i < kRegionsPerList; ++i) {
        const char* name = kRegionNames[kProtectNames][i];
        if (!HasOption(a, name)) continue;
        FlashRegion& p = o->protect[i];
        if (!OptionNumber(a, name, 0, 16, &p.start) || !OptionNumber(a, name, 1, 16, &p.end)) {
            Say("Bad address format for arg /%s.\n", name);
            return false;
        }
        if (!RangeUsable("protected block", name, p.start, p.end)) return false;
    }
    return true;
}

bool ParseDelay(const Args& a, FlashOptions* o) {
    if (!HasOption(a, "delay") || OptionNumber(a, "delay", 0, 10, &o->delayMs)) return true;
    Say("Please specify millisec for /delay\n");
    return false;
}

void ParseModes(const Args& a, FlashOptions* o) {
    constexpr const char* kResetModes[] = {"r0", "r1", "r2", "r3"};
    for (int mode = 0; mode < 4; ++mode) {
        if (!HasOption(a, kResetModes[mode])) continue;
        o->resetMode = mode;
        break;
    }
    if (HasOption(a, "nxr")) o->noExitReset = 1;
    if (HasOption(a, "fix")) o->fixUpm = 1;
    if (plat::KernelDrivesPorts() && HasOption(a, kKernelKbcOption.name)) o->kernelKbc = 1;
    if (HasOption(a, "showecrw")) SetRegisterTrace(true);
    // Tested in this order, so the last of it that is present wins.
    if (HasOption(a, "ext")) o->flashType = kFlashTypeSpi;
    if (HasOption(a, "ebd")) o->flashType = kFlashTypeEbd;
    if (HasOption(a, "mask")) o->flashType = kFlashTypeMask;
    if (HasOption(a, "bsc")) o->flashType = kFlashTypeBsc;
}

// A count that is not a decimal number is refused rather than taken as one pass.
bool ParseLoop(const Args& a, FlashOptions* o) {
    if (!HasOption(a, "loop")) return true;
    const char* count = OptionArg(a, "loop", 0);
    if (!count) {
        o->loopCount = kLoopForever;
        return true;
    }
    if (!OptionNumber(a, "loop", 0, 10, &o->loopCount)) {
        Say("Please specify a decimal loop_count for /loop.\n");
        return false;
    }
    if (o->loopCount != 0) return true;
    Say("loop_count should >= 1.\n");
    return false;
}

bool CheckOperations(const Args& a, FlashOptions* o) {
    if (HasOption(a, "e")) o->erase = 1;
    if (!o->erase && !o->write && !o->verify && !o->dump) {
        Say("Please specify at least one of flash operations.\n");
        return false;
    }
    if (o->dump && o->write) {
        Say("Dump + Write is not allowed.\n");
        return false;
    }
    // The help promises it: a chip erase over the host's index window is too dangerous.
    const TransportRow* row = FindTransport(kZelflashAccess.transports, o->connType);
    if (o->erase && row && row->traits.indexWindow) {
        Say("Chip erase through LPC(index I/O) is not available\n");
        return false;
    }
    return true;
}

// ---- /id and /list: jobs of their own, which take only the options that shape them -------------

// What /id goes with: the connection (with its reset mode and second EC) and what decides the
// engine and the SPI part.
constexpr const char* kIdentifyOptions[] = {
    "id", "idx", "ftsmb", "vux", "spb", "ftdi", "fake", "ecsmb", "fl",       "r0",     "r1",
    "r2", "r3",  "nxr",   "ext", "ebd", "mask", "bsc",  "delay", "showecrw", "silent", "kernel_kbc",
};
constexpr const char* kListOptions[] = {"list", "fl", "silent"};

template <size_t N>
bool Listed(const char* word, const char* const (&names)[N]) {
    for (const char* name : names) {
        if (plat::CompareNoCase(word, name) == 0) return true;
    }
    return false;
}

// Every option of the command line is one the job takes; the first other one is named.
template <size_t N>
bool OnlyOptions(const Args& a, const char* job, const char* const (&names)[N]) {
    for (int i = 1; i < a.argc; ++i) {
        const char* word = a.argv[i];
        if (!IsOptionWord(word) || Listed(word + 1, names)) continue;
        Say("/%s cannot go with %s.\n", job, word);
        return false;
    }
    return true;
}

bool ParseIdentify(const Args& a, FlashOptions* o) {
    if (!OnlyOptions(a, "id", kIdentifyOptions)) return false;
    if (!ParseBus(a, o) || !ParseEcsmb(a, o)) return false;
    if (!ParseFlashList(a, o) || !ParseDelay(a, o)) return false;
    ParseModes(a, o);
    o->identify = 1;
    return true;
}

bool ParseList(const Args& a, FlashOptions* o) {
    if (!OnlyOptions(a, "list", kListOptions)) return false;
    const char* form = OptionArg(a, "list", 0);
    if (form && plat::CompareNoCase(form, "json") != 0) {
        Say("Unknown form %s for /list: give json or nothing.\n", form);
        return false;
    }
    if (!ParseFlashList(a, o)) return false;
    o->list = 1;
    o->listJson = form ? 1 : 0;
    return true;
}

}  // namespace

void InitFlashOptions(FlashOptions* options) {
    *options = {};
    options->resetMode = -1;
    options->loopCount = 1;
}

void FreeFlashOptions(FlashOptions* options) {
    plat::HeapFree(options->flashListPath);
    for (FlashRegion* list : {options->writes, options->dumps, options->verifies}) {
        for (int i = 0; i < kRegionsPerList; ++i) {
            plat::HeapFree(list[i].path);
        }
    }
    InitFlashOptions(options);
}

bool ParseFlashArgs(int argc, char** argv, FlashOptions* options) {
    const Args a{argc, argv};
    silent = HasOption(a, "silent");
    if (argc <= 1 || HasOption(a, "h") || HasOption(a, "?") || AsksHelpByWord(a)) {
        options->helpRequested = 1;
        return true;
    }
    if (!CheckWords(a)) return false;
    if (HasOption(a, "list")) return ParseList(a, options);
    if (HasOption(a, "id")) return ParseIdentify(a, options);
    if (!ParseBus(a, options) || !ParseEcsmb(a, options)) return false;
    if (!ParseWrite(a, options) || !ParseVerify(a, options) || !ParseDump(a, options)) return false;
    if (!ParseFlashList(a, options) || !ParseProtected(a, options)) return false;
    if (!ParseDelay(a, options)) return false;
    ParseModes(a, options);
    return ParseLoop(a, options) && CheckOperations(a, options);
}
