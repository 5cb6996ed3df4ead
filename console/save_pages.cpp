#include "console/save_pages.h"

#include "platform/platform.h"

int SaveAllPages(EcConnection*, const char* path, int) {
    plat::Printf("Saving pages is not available in this build (%s).\n", path);
    return 0;
}
