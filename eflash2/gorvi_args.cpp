#include "eflash2/gorvi_args.h"

#include "eflash2/gorvi_screen.h"
#include "eflash2/kilo_value.h"
#include "platform/platform.h"

namespace gorvi {
namespace {

// Room for the lower-case copy of an argument. No option is nearly as long, so a longer
// argument is told from the options by its first characters.
constexpr size_t kArgCap = 256;

enum class Action { Flag, Help, Ports686C, Ports6266 };

struct OptionRow {
    const char* name;  // lower case, matched against the whole argument
    Action action;
    bool GorviOptions::*flag;
    // Offered only where the kernel has drivers of its own on host ports (Linux).
    bool kernelOnly = false;
};

constexpr OptionRow kOptionTable[] = {
    {"/h", Action::Help, nullptr},
    {"/help", Action::Help, nullptr},
    {"/r", Action::Flag, &GorviOptions::reset},
    {"/reset", Action::Flag, &GorviOptions::reset},
    {"/s", Action::Flag, &GorviOptions::shutdown},
    {"/shutdown", Action::Flag, &GorviOptions::shutdown},
    {"/swdt", Action::Flag, &GorviOptions::swdt},
    {"/u", Action::Flag, &GorviOptions::update},
    {"/update", Action::Flag, &GorviOptions::update},
    {"/d", Action::Flag, &GorviOptions::download},
    {"/download", Action::Flag, &GorviOptions::download},
    {"/debug", Action::Flag, &GorviOptions::debug},
    {"/faildelay", Action::Flag, &GorviOptions::failDelay},
    {"/wexo", Action::Flag, &GorviOptions::wexo},
    {"/detail", Action::Flag, &GorviOptions::detail},
    {"/er_eflash", Action::Flag, &GorviOptions::eraseEflash},
    {"/dismirror", Action::Flag, &GorviOptions::disMirror},
    {"/eraseall", Action::Flag, &GorviOptions::eraseAll},
    {"/ex", Action::Flag, &GorviOptions::ex},
    {"/ncp", Action::Flag, &GorviOptions::noProtectCheck},
    {"/686c", Action::Ports686C, nullptr},
    {"/6266", Action::Ports6266, nullptr},
    {"/sizelt", Action::Flag, &GorviOptions::useSizeLimit},
    {"/id", Action::Flag, &GorviOptions::identify},
    {"/identify", Action::Flag, &GorviOptions::identify},
    {"/kernel_ec", Action::Flag, &GorviOptions::kernelEc, true},
};

void LowerCopy(char* dst, const char* src) {
    size_t i = 0;
    for (; i + 1 < kArgCap && src[i]; ++i) {
        char c = src[i];
        dst[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    dst[i] = '\0';
}

ParseResult Refuse(const char* fmt, const char* text) {
    Say(fmt, text);
    return ParseResult::Refused;
}

ParseResult RefuseUnknown(const char* lower) {
    return Refuse("\n ERROR: unrecognize parameter %s . Aborting.\n", lower);
}

const OptionRow* FindOption(const char* lower) {
    for (const auto& row : kOptionTable) {
        if (row.kernelOnly && !plat::KernelDrivesPorts()) continue;
        if (plat::CompareNoCase(lower, row.name) == 0) return &row;
    }
    return nullptr;
}

ParseResult ApplyOption(const OptionRow& row, GorviOptions* options) {
    switch (row.action) {
        case Action::Flag:
            options->*row.flag = true;
            return ParseResult::Run;
        case Action::Help:
            return ParseResult::Help;
        case Action::Ports686C:
            options->ports = kPorts686C;
            return ParseResult::Run;
        case Action::Ports6266:
            options->ports = kPorts6266;
            return ParseResult::Run;
    }
    return ParseResult::Run;
}

uint32_t* KiloTarget(const char* lower, GorviOptions* options) {
    if (lower[1] == 'l' && lower[2] == 'm') return &options->limitKiB;
    if (lower[1] == 's' && lower[2] == 'r') return &options->reservedStart;
    if (lower[1] == 'p' && lower[2] == 's') return &options->reservedSize;
    return nullptr;
}

ParseResult ParseDashValue(const char* arg, const char* lower, GorviOptions* options) {
    uint32_t* target = lower[1] ? KiloTarget(lower, options) : nullptr;
    if (!target) return RefuseUnknown(lower);
    switch (ParseKiloValue(arg, target)) {
        case KiloResult::Bad:
            return Refuse("\n ERROR: unrecognize parameter \"%s\" . Aborting.\n", lower);
        case KiloResult::TooBig:
            return Refuse(
                "\n ERROR: Please Check parameter \"%s\" Must Less than 256k . Aborting.\n", lower);
        case KiloResult::Zero:
            return Refuse(
                "\n ERROR: Please Check parameter \"%s\" Must not equal to zero . Aborting.\n",
                lower);
        case KiloResult::Good:
            break;
    }
    if (target == &options->limitKiB) options->sizeLimit = options->limitKiB * 1024;
    return ParseResult::Run;
}

ParseResult TakeFileName(const char* arg, GorviOptions* options) {
    if (plat::TextLength(arg) >= kFileNameCap) {
        return Refuse("\n ERROR: file name \"%s\" is too long. Aborting.\n", arg);
    }
    plat::CopyText(options->fileName, kFileNameCap, arg);
    return ParseResult::Run;
}

ParseResult ParseOne(const char* arg, GorviOptions* options) {
    char lower[kArgCap];
    LowerCopy(lower, arg);
    if (const OptionRow* row = FindOption(lower)) return ApplyOption(*row, options);
    // Where the machine has them, -h and --help ask for help as /h does.
    if (plat::IsHelpWord(arg)) return ParseResult::Help;
    if (lower[0] == '-') return ParseDashValue(arg, lower, options);
    // A mistyped option is never taken for a file name.
    if (lower[0] == '/' && !plat::SlashWordIsPath(arg)) return RefuseUnknown(lower);
    return TakeFileName(arg, options);
}

// What no single argument shows wrong.
ParseResult CheckTogether(const GorviOptions& options) {
    // Without a limit /sizelt would program nothing and report success.
    if (options.useSizeLimit && options.sizeLimit == 0) {
        return Refuse("%s", "\n ERROR: /sizelt needs a size limit such as -lm128k . Aborting.\n");
    }
    // Both use the one file name: the download would overwrite the update's image.
    if (options.update && options.download) {
        return Refuse("%s",
                      "\n ERROR: /u and /d both use the one file name, give only one of them . "
                      "Aborting.\n");
    }
    // /id stops after the identification: a job asked beside it would silently not run.
    if (options.identify && (options.update || options.download || options.eraseEflash ||
                             options.reset || options.shutdown || options.swdt)) {
        return Refuse("%s",
                      "\n ERROR: /id only shows the identification, give it without /u, /d, "
                      "/er_eflash, /r, /s and /swdt . Aborting.\n");
    }
    return ParseResult::Run;
}

}  // namespace

ParseResult ParseArgs(int argc, char** argv, GorviOptions* options) {
    if (argc <= 1) return ParseResult::Help;
    for (int i = 1; i < argc; ++i) {
        const ParseResult result = ParseOne(argv[i], options);
        if (result != ParseResult::Run) return result;
    }
    return CheckTogether(*options);
}

}  // namespace gorvi
