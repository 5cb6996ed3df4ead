// Loading the flash list file into entries: one a section, its keys looked up without regard to
// case, the first occurrence of a key winning, integer values from a key's first token.
#include "flashtool/flash_list.h"

#include <string_view>

#include "flashtool/flash_list_parser.h"
#include "platform/platform.h"

namespace {

using std::string_view;

enum class Field : uint8_t {
    None,
    Model,
    SizeKiB,
    SectorSize,
    SectorErase,
    ChipErase,
    Prog,
    Tbp,
    WriteStatEn,
};

struct KeyName {
    const char* name;
    Field field;
};

constexpr KeyName kKeys[] = {
    {"FLASH", Field::Model},
    {"FLASH_SIZE", Field::SizeKiB},
    {"SECTOR_SIZE", Field::SectorSize},
    {"CMD_SECTOR_ERASE", Field::SectorErase},
    {"CMD_CHIP_ERASE", Field::ChipErase},
    {"CMD_PROG", Field::Prog},
    {"Tbp", Field::Tbp},
    {"CMD_WRITE_STAT_EN", Field::WriteStatEn},
};

constexpr char kUnknownModel[] = "Unknown model";

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(string_view a, string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

Field FieldOf(string_view key) {
    for (const KeyName& k : kKeys) {
        if (EqualNoCase(key, k.name)) return k.field;
    }
    return Field::None;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    char l = Lower(c);
    if (l >= 'a' && l <= 'f') return l - 'a' + 10;
    return -1;
}

bool HasHexPrefix(string_view text) {
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// A section name read as hexadecimal: an optional "0x", then digits up to the first character
// that is none (no digit at all gives 0).
uint32_t SectionId(string_view name) {
    size_t first = name.find_first_not_of(" \t");
    name = first == string_view::npos ? string_view{} : name.substr(first);
    if (HasHexPrefix(name)) name.remove_prefix(2);
    uint32_t id = 0;
    for (char c : name) {
        int digit = HexDigit(c);
        if (digit < 0) break;
        id = id << 4 | static_cast<uint32_t>(digit);
    }
    return id;
}

// A value token as an integer: after any leading '+', '-' and spaces, "0x" or "0X" starts a
// hexadecimal number and anything else a decimal one. A token that does not convert completely,
// or whose value does not fit 32 bits, gives 0.
uint32_t TokenValue(string_view token) {
    size_t first = token.find_first_not_of("+- ");
    if (first == string_view::npos) return 0;
    token.remove_prefix(first);
    uint64_t base = 10;
    if (HasHexPrefix(token)) {
        base = 16;
        token.remove_prefix(2);
    }
    if (token.empty()) return 0;
    uint64_t value = 0;
    for (char c : token) {
        int digit = HexDigit(c);
        if (digit < 0 || static_cast<uint64_t>(digit) >= base) return 0;
        value = value * base + static_cast<uint64_t>(digit);
        if (value > UINT32_MAX) return 0;
    }
    return static_cast<uint32_t>(value);
}

FlashListEntry DefaultEntry(uint32_t id) {
    FlashListEntry e{};
    e.id = id;
    plat::CopyText(e.model, sizeof e.model, kUnknownModel);
    e.cmdSectorErase = 0x20;
    e.cmdChipErase = 0xC7;
    e.cmdProg = 0x02;
    return e;
}

void SetField(FlashListEntry* e, Field field, string_view token) {
    if (field == Field::Model) {
        size_t n = token.size() < sizeof e->model - 1 ? token.size() : sizeof e->model - 1;
        for (size_t i = 0; i < sizeof e->model; ++i)
            e->model[i] = i < n ? token[i] : '\0';
        return;
    }
    uint32_t value = TokenValue(token);
    switch (field) {
        case Field::SizeKiB:
            e->sizeKiB = value;
            break;
        case Field::SectorSize:
            e->sectorSize = value;
            break;
        case Field::SectorErase:
            e->cmdSectorErase = static_cast<uint8_t>(value);
            break;
        case Field::ChipErase:
            e->cmdChipErase = static_cast<uint8_t>(value);
            break;
        case Field::Prog:
            e->cmdProg = static_cast<uint8_t>(value);
            break;
        case Field::Tbp:
            e->tbp = value;
            break;
        case Field::WriteStatEn:
            e->cmdWriteStatEn = static_cast<uint8_t>(value);
            break;
        default:
            break;
    }
}

// Turns the file's statements into entries. Without `entries` it only counts the sections.
struct EntryBuilder {
    FlashListEntry* entries = nullptr;
    size_t sections = 0;
    // The key seen last: the entry it belongs to and the field its first token fills (None when
    // its values are not wanted: an unknown key, a later occurrence, or a first token taken).
    size_t keyEntry = 0;
    Field field = Field::None;
    uint32_t keysSeen = 0;  // a bit per Field whose key the current section has had

    static EntryBuilder& Of(void* ctx) { return *static_cast<EntryBuilder*>(ctx); }

    static void Section(void* ctx, string_view name) {
        EntryBuilder& b = Of(ctx);
        if (b.entries) b.entries[b.sections] = DefaultEntry(SectionId(name));
        ++b.sections;
        b.keysSeen = 0;
    }

    static void Key(void* ctx, string_view name) {
        EntryBuilder& b = Of(ctx);
        Field field = FieldOf(name);
        uint32_t bit = 1u << static_cast<unsigned>(field);
        b.keyEntry = b.sections - 1;
        b.field = (b.keysSeen & bit) ? Field::None : field;
        b.keysSeen |= bit;
    }

    static void Value(void* ctx, string_view token) {
        EntryBuilder& b = Of(ctx);
        if (b.field == Field::None) return;
        if (b.entries) SetField(&b.entries[b.keyEntry], b.field, token);
        b.field = Field::None;
    }

    FlashListEvents Events() { return {this, Section, Key, Value}; }
};

// The whole file in one heap block of `*size` bytes; none when it cannot be opened or read.
char* ReadWholeFile(const char* path, size_t* size) {
    plat::File* file = plat::FileOpen(path, plat::FileMode::Read);
    if (!file) return nullptr;
    uint64_t length = 0;
    char* text = nullptr;
    if (plat::FileSize(file, &length) && length < SIZE_MAX) {
        *size = static_cast<size_t>(length);
        text = static_cast<char*>(plat::HeapAlloc(*size ? *size : 1));
    }
    if (text && plat::FileRead(file, text, *size) != *size) {
        plat::HeapFree(text);
        text = nullptr;
    }
    plat::FileClose(file);
    return text;
}

// The entries of a valid text with at least one section; none otherwise.
FlashListEntry* EntriesOf(string_view text) {
    EntryBuilder counter;
    if (!ReadFlashListText(text, counter.Events()) || counter.sections == 0) return nullptr;
    size_t count = counter.sections + 1;
    auto* entries = static_cast<FlashListEntry*>(plat::HeapAlloc(count * sizeof(FlashListEntry)));
    if (!entries) return nullptr;
    for (size_t i = 0; i < count; ++i)
        entries[i] = FlashListEntry{};
    EntryBuilder builder;
    builder.entries = entries;
    ReadFlashListText(text, builder.Events());
    return entries;
}

}  // namespace

FlashListEntry* LoadFlashList(const char* path) {
    size_t size = 0;
    char* text = ReadWholeFile(path, &size);
    if (!text) return nullptr;
    FlashListEntry* entries = EntriesOf(string_view(text, size));
    plat::HeapFree(text);
    return entries;
}

void FreeFlashList(FlashListEntry* list) {
    plat::HeapFree(list);
}
