// The version request every program takes: /ver (any case), and on Linux --version too. The
// answer names the program, its version (the one its banner shows) and the source revision of
// the build.
#pragma once

namespace plat {

// True when one of the arguments after the program's name asks for the version.
bool VersionRequested(int argc, char** argv);
// "zelflash 2.14.11214.0, build v1.2-3-g0123abc"
void PrintVersion(const char* program, const char* version);

}  // namespace plat
