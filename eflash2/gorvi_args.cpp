#include "eflash2/gorvi_args.h"

#include "eflash2/command_ports.h"
#include "eflash2/eflash_mode.h"
#include "eflash2/gorvi_help.h"
#include "eflash2/gorvi_options.h"
#include "eflash2/kilo_value.h"
#include "eflash2/tool_exit.h"
#include "platform/platform.h"

namespace gorvi {
namespace {

// Room for the lower-case copy of an argument; a longer argument is refused.
constexpr size_t kArgCap = 256;

enum class Action { Flag, Help, Wexo, Debug, Ports686C, Ports6266 };

struct OptionRow {
    const char* name;  // lower case, matched against the whole argument
    Action action;
    bool GorviOptions::*flag;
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
    {"/debug", Action::Debug, nullptr},
    {"/faildelay", Action::Flag, &GorviOptions::failDelay},
    {"/wexo", Action::Wexo, nullptr},
    {"/detail", Action::Flag, &GorviOptions::detail},
    {"/er_eflash", Action::Flag, &GorviOptions::eraseEflash},
    {"/dismirror", Action::Flag, &GorviOptions::disMirror},
    {"/eraseall", Action::Flag, &GorviOptions::eraseAll},
    {"/ex", Action::Flag, &GorviOptions::ex},
    {"/ncp", Action::Flag, &GorviOptions::noProtectCheck},
    {"/686c", Action::Ports686C, nullptr},
    {"/6266", Action::Ports6266, nullptr},
    {"/sizelt", Action::Flag, &GorviOptions::useSizeLimit},
};

void LowerCopy(char* dst, const char* src) {
    size_t i = 0;
    for (; i + 1 < kArgCap && src[i]; ++i) {
        char c = src[i];
        dst[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    dst[i] = '\0';
}

bool Refuse(const char* fmt, const char* lower) {
    plat::Printf(fmt, lower);
    ExitTool(1);
    return false;
}

bool RefuseUnknown(const char* lower) {
    return Refuse("\n ERROR: unrecognize parameter %s . Aborting.\n", lower);
}

const OptionRow* FindOption(const char* lower) {
    for (const auto& row : kOptionTable) {
        if (plat::CompareNoCase(lower, row.name) == 0) return &row;
    }
    return nullptr;
}

// False when the option ended the tool (only the help does).
bool ApplyOption(const OptionRow& row) {
    switch (row.action) {
        case Action::Flag:
            options.*row.flag = true;
            return true;
        case Action::Help:
            ShowHelp();
            return false;
        case Action::Wexo:
            customerMode = 2;
            return true;
        case Action::Debug:
            debugTrace = true;
            return true;
        case Action::Ports686C:
            ports = kPorts686C;
            return true;
        case Action::Ports6266:
            ports = kPorts6266;
            return true;
    }
    return true;
}

uint32_t* KiloTarget(const char* lower) {
    if (lower[1] == 'l' && lower[2] == 'm') return &options.limitKiB;
    if (lower[1] == 's' && lower[2] == 'r') return &options.reservedStart;
    if (lower[1] == 'p' && lower[2] == 's') return &options.reservedSize;
    return nullptr;
}

bool ParseDashValue(const char* arg, const char* lower) {
    uint32_t* target = lower[1] ? KiloTarget(lower) : nullptr;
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
    if (target == &options.limitKiB) options.sizeLimit = options.limitKiB * 1024;
    return true;
}

bool TakeFileName(const char* arg, const char* lower) {
    if (plat::TextLength(arg) >= kFileNameCap) {
        return Refuse("\n ERROR: file name \"%s\" is too long. Aborting.\n", lower);
    }
    plat::CopyText(options.fileName, kFileNameCap, arg);
    return true;
}

bool ParseOne(const char* arg) {
    char lower[kArgCap];
    LowerCopy(lower, arg);
    if (plat::TextLength(arg) >= kArgCap) return RefuseUnknown(lower);
    if (const OptionRow* row = FindOption(lower)) return ApplyOption(*row);
    if (lower[0] == '-') return ParseDashValue(arg, lower);
    if (lower[0] == '/' && !plat::SlashStartsPaths()) return RefuseUnknown(lower);
    return TakeFileName(arg, lower);
}

}  // namespace

void ShowHelp() {
    ShowHelpScreen();
    ExitTool(0);
}

bool ParseArgs(int argc, char** argv) {
    if (argc <= 1) {
        ShowHelp();
        return false;
    }
    for (int i = 1; i < argc; ++i) {
        if (!ParseOne(argv[i])) return false;
    }
    // Without a limit /sizelt would program nothing and report success.
    if (options.useSizeLimit && options.sizeLimit == 0) {
        plat::Printf("\n ERROR: /sizelt needs a size limit such as -lm128k . Aborting.\n");
        ExitTool(1);
        return false;
    }
    return true;
}

}  // namespace gorvi
