#include "ecaccess/trim_data.h"

// Trim loading is not built yet: every chip opens as if it had nothing to load, and the chip is
// not touched.
int EcLoadTrimData(EcConnection*, int) {
    return 1;
}
