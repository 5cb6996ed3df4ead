// The kernel's own drivers on the host ports of Linux, as /proc/ioports lists them. Without root
// the kernel shows every range as 0000-0000, and nothing seems held; such a tool cannot open the
// ports either.
#include "platform/posix/kernel_ports.h"

#include <cstdio>

#include "platform/machine.h"

namespace plat::machine {
namespace {

// Reads the whole port table into memory and searches it as text for a range that overlaps the
// ports asked for. Holds does the reading; FindPortHolder does the search, which needs no file and
// so works on any text in the table's format. Each line becomes an Entry that points into that
// text, and just the chosen name is copied out to the caller.
constexpr const char* kTablePath = "/proc/ioports";
constexpr size_t kTableCap = 64 * 1024;
constexpr const char kBusWindow[] = "PCI Bus";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Returns the position after the last digit, or null without touching the value when there is no
// digit at all.
const char* ParseHex(const char* p, uint32_t* value) {
    if (HexDigit(*p) < 0) return nullptr;
    *value = 0;
    for (; HexDigit(*p) >= 0; ++p)
        *value = *value * 16 + static_cast<uint32_t>(HexDigit(*p));
    return p;
}

bool StartsWith(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        if (*text != *prefix) return false;
    }
    return true;
}

struct Entry {
    int depth;
    uint32_t first;
    uint32_t last;
    const char* name;  // up to the line's end
    // The name ends at a newline and not at a NUL, so this length has to bound a copy of it.
    size_t nameLength;
};

// One line of the table; false for a line that is not an entry.
bool ParseLine(const char* line, const char* end, Entry* entry) {
    const char* p = line;
    while (p < end && *p == ' ')
        ++p;
    // Counts spaces and not levels, which is enough because depths are only compared with each
    // other.
    entry->depth = static_cast<int>(p - line);
    p = ParseHex(p, &entry->first);
    if (!p || *p != '-') return false;
    p = ParseHex(p + 1, &entry->last);
    if (!p || !StartsWith(p, " : ")) return false;
    entry->name = p + 3;
    entry->nameLength = static_cast<size_t>(end - entry->name);
    return entry->name <= end;
}

void CopyName(const Entry& entry, char* owner, size_t cap) {
    if (cap == 0) return;
    size_t n = entry.nameLength < cap - 1 ? entry.nameLength : cap - 1;
    for (size_t i = 0; i < n; ++i)
        owner[i] = entry.name[i];
    owner[n] = '\0';
}

bool Holds(void*, uint16_t first, uint16_t count, char* owner, size_t cap) {
    std::FILE* file = std::fopen(kTablePath, "r");
    if (!file) return false;
    static char table[kTableCap];
    // One byte stays free for the NUL that ends the search.
    const size_t length = std::fread(table, 1, kTableCap - 1, file);
    std::fclose(file);
    table[length] = '\0';
    return FindPortHolder(table, first, count, owner, cap);
}

}  // namespace

bool FindPortHolder(const char* table, uint16_t first, uint16_t count, char* owner, size_t cap) {
    if (count == 0) return false;
    // Inclusive like the table's ranges, and 32 bits wide so that it cannot wrap: first 0xFFFF
    // with count 2 gives 0x10000.
    const uint32_t last = static_cast<uint32_t>(first) + count - 1;
    bool found = false;
    int foundDepth = -1;
    for (const char* line = table; *line;) {
        const char* end = line;
        while (*end && *end != '\n')
            ++end;
        Entry entry{};
        const bool covers = ParseLine(line, end, &entry) && entry.first <= last &&
                            entry.last >= first && !StartsWith(entry.name, kBusWindow);
        // Strictly deeper, so at equal depth the first listed range wins. For port 0x62,
        // "0060-006f" at depth 0 is taken first, then replaced by "0062-0062" at depth 2.
        if (covers && entry.depth > foundDepth) {
            CopyName(entry, owner, cap);
            foundDepth = entry.depth;
            found = true;
        }
        line = *end ? end + 1 : end;
    }
    return found;
}

const KernelPortsOps kKernelPorts{nullptr, Holds};

}  // namespace plat::machine
