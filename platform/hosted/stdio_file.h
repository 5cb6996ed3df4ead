// The hosted machines' file: a C library stream, shared by the stdio file calls and each
// machine's exclusive create.
#pragma once

#include <cstdio>

#include "platform/platform.h"

namespace plat {

struct File {
    FILE* fp;
};

// Wraps an open stream; closes it and gives nullptr when memory is short.
File* WrapStream(FILE* fp);

}  // namespace plat
