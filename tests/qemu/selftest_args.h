// The arguments the QEMU suite gives uefi_selftest.efi (tests/qemu/CMakeLists.txt writes them
// into the shell's command line) and the 8-bit text the program must receive for each.
#pragma once

#include <string>
#include <vector>

namespace selftest {

inline std::vector<std::string> ExpectedArguments() {
    std::string longArg;
    for (int i = 0; i < 30; ++i)
        longArg += "0123456789";
    return {
        "say \"hi\" now",  // quotes group, ^" is a quote inside them
        longArg,           // longer than any fixed buffer should be
        "gr\?\?e-\?\?-\?",  // "grüße-日本-😀": one '?' per character, the emoji a surrogate pair
        "/?",
    };
}

}  // namespace selftest
