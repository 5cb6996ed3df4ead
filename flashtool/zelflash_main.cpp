// zelflash: banner, parse, run the plan, tear down.
#include "flashtool/zelflash_main.h"

#include "ecaccess/zelflash_access.h"
#include "flashtool/zelflash_help.h"
#include "platform/platform.h"

namespace {

// Every option word of the command line, without its '/'.
constexpr const char* kOptionWords[] = {
    "idx", "ftsmb", "vux", "spb",  "ftdi", "fake",  "ecsmb", "e",        "w",      "w0", "w1",
    "w2",  "w3",    "v",   "v0",   "v1",   "v2",    "v3",    "d",        "d0",     "d1", "d2",
    "d3",  "fl",    "p0",  "p1",   "p2",   "p3",    "r0",    "r1",       "r2",     "r3", "nxr",
    "fix", "ext",   "ebd", "mask", "bsc",  "delay", "loop",  "showecrw", "silent", "h",  "?",
};

bool IsOption(const char* arg, const char* word) {
    return arg[0] == '/' && plat::CompareNoCase(arg + 1, word) == 0;
}

bool HasOption(int argc, char** argv, const char* word) {
    for (int i = 1; i < argc; ++i) {
        if (IsOption(argv[i], word)) return true;
    }
    return false;
}

bool WantsHelp(int argc, char** argv) {
    return argc <= 1 || HasOption(argc, argv, "h") || HasOption(argc, argv, "?");
}

bool IsOptionWord(const char* word) {
    for (const char* known : kOptionWords) {
        if (plat::CompareNoCase(word, known) == 0) return true;
    }
    return false;
}

// A word that begins with '/' is one of the options or, where the platform takes it for a file
// path, a path; anything else is a mistyped option, refused rather than passed over.
const char* FindUnknownOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] == '/' && !IsOptionWord(arg + 1) && !plat::SlashWordIsPath(arg)) return arg;
    }
    return nullptr;
}

}  // namespace

int ZelflashMain(int argc, char** argv) {
    ResetEcAccessState(kZelflashAccess);
    PrintZelflashBanner();
    if (WantsHelp(argc, argv)) {
        PrintZelflashHelp();
        return 0;
    }
    if (const char* unknown = FindUnknownOption(argc, argv)) {
        plat::Printf("Unknown option %s.\n", unknown);
        return 1;
    }
    plat::Printf("Bus connection not specified.\n");
    return 1;
}
