#include "platform/version_request.h"

#include "platform/build_revision.h"
#include "platform/platform.h"

namespace plat {

bool VersionRequested(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (CompareNoCase(argv[i], "/ver") == 0) return true;
        // Where '/' starts paths, the Linux programs' own convention works as well.
        if (SlashStartsPaths() && CompareNoCase(argv[i], "--version") == 0) return true;
    }
    return false;
}

void PrintVersion(const char* program, const char* version) {
    Printf("%s %s, build %s\n", program, version, BuildRevision());
}

}  // namespace plat
