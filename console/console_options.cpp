#include "console/console_options.h"

#include <algorithm>
#include <array>

#include "ecaccess/index_io.h"
#include "hostio/spb_i2c_dev.h"
#include "hostio/spb_route.h"
#include "platform/platform.h"

namespace {

constexpr std::array<const char*, 4> kWrapOptions{"ecsmb", "ecsmb1", "ecsmb4", "bmc"};

constexpr std::array<const char*, 15> kOptionWords{"h",    "?",      "old",    "sh",     "s",
                                                   "idx",  "vuxspi", "vuxi2c", "spb",    "smbd",
                                                   "fake", "ecsmb",  "ecsmb1", "ecsmb4", "bmc"};

// The options that take the words after them as values, whatever those words read.
struct ValueOption {
    const char* word;
    int values;
};
constexpr std::array<ValueOption, 8> kValueOptions{{
    {"sh", 1},
    {"s", 1},
    {"idx", 1},
    {"vuxi2c", 1},
    {"smbd", 1},
    {"ecsmb", 2},
    {"ecsmb1", 2},
    {"ecsmb4", 2},
}};

bool IsOptionWord(const char* word) {
    for (const char* known : kOptionWords) {
        if (plat::CompareNoCase(word, known) == 0) return true;
    }
    return false;
}

bool IsOption(const char* arg, const char* word) {
    return arg[0] == '/' && plat::CompareNoCase(arg + 1, word) == 0;
}

// '/' starts every option. A word that begins with it is a value only where the platform takes
// it for a file path (on Linux one with a further '/': "/tmp/a.txt", "//a.txt").
bool CanBeValue(const char* arg) {
    return arg[0] != '/' || plat::SlashWordIsPath(arg);
}

// A word that begins with '/' and is neither an option nor a path is a mistyped option.
bool IsUnknownOption(const char* arg) {
    return arg[0] == '/' && !IsOptionWord(arg + 1) && !plat::SlashWordIsPath(arg);
}

class Args {
  public:
    Args(int argc, char** argv) : argc_(argc), argv_(argv) {}

    bool Empty() const { return argc_ <= 1; }

    // Index of the first occurrence of /word, 0 if absent.
    int Find(const char* word) const {
        for (int i = 1; i < argc_; ++i) {
            if (IsOption(argv_[i], word)) return i;
        }
        return 0;
    }

    // The argument at i when it can be a value, else null.
    const char* ValueAt(int i) const {
        if (i <= 0 || i >= argc_ || !CanBeValue(argv_[i])) return nullptr;
        return argv_[i];
    }

    // A help word (-h, --help where the machine has them) that is no option's value: a script
    // named "-h" after /sh is still the script it always was.
    bool HasHelpWord() const {
        for (int i = 1; i < argc_; ++i) {
            if (plat::IsHelpWord(argv_[i]) && !IsValue(i)) return true;
        }
        return false;
    }

    // The first mistyped option, else null: a '/' word no option has, or on Linux a "--" word
    // that is no option's value ("--verison").
    const char* FindUnknownOption() const {
        for (int i = 1; i < argc_; ++i) {
            if (IsUnknownOption(argv_[i])) return argv_[i];
            if (plat::IsLongOptionWord(argv_[i]) && !IsValue(i)) return argv_[i];
        }
        return nullptr;
    }

  private:
    // Whether the word at i is the value of an option before it.
    bool IsValue(int i) const {
        for (int back = 1; back <= 2 && i - back >= 1; ++back) {
            const char* option = argv_[i - back];
            for (const ValueOption& v : kValueOptions) {
                if (v.values >= back && IsOption(option, v.word)) return true;
            }
            if (!CanBeValue(option)) return false;
        }
        return false;
    }

    int argc_;
    char** argv_;
};

bool ParseNumber(const char* text, int base, long low, long high, long* value) {
    if (!text || !plat::ParseLong(text, base, value)) return false;
    return *value >= low && *value <= high;
}

int Fail(const char* message) {
    plat::Printf("%s", message);
    return 0;
}

// A path option: `flag` and `path` set when present; 0 when it has no value.
int ParsePathOption(const Args& args, const char* word, const char* message, int32_t* flag,
                    const char** path) {
    int at = args.Find(word);
    if (!at) return 1;
    const char* value = args.ValueAt(at + 1);
    if (!value) return Fail(message);
    *flag = 1;
    *path = value;
    return 1;
}

struct ConnectionChoice {
    int count = 0;
    int32_t connType = 0;
    ConnConfig config{};

    void Take(int32_t type) {
        ++count;
        connType = type;
    }
};

int ParseIdx(const Args& args, ConnectionChoice* choice) {
    int at = args.Find("idx");
    if (!at) return 1;
    long base = 0;
    if (!ParseNumber(args.ValueAt(at + 1), 16, 1, kIndexBaseLast, &base)) {
        return Fail("Invalid index I/O base.\n");
    }
    choice->Take(_CONN_IDX);
    choice->config.indexBase = static_cast<uint16_t>(base);
    return 1;
}

int ParseI2cOption(const Args& args, const char* word, int32_t type, const char* message,
                   ConnectionChoice* choice) {
    int at = args.Find(word);
    if (!at) return 1;
    long adr = 0;
    if (!ParseNumber(args.ValueAt(at + 1), 16, 0, 0xFF, &adr)) return Fail(message);
    choice->Take(type);
    choice->config.i2cAdr = static_cast<uint8_t>(adr);
    return 1;
}

void ParseFlagOption(const Args& args, const char* word, int32_t type, ConnectionChoice* choice) {
    if (args.Find(word)) choice->Take(type);
}

// On Linux /spb names the i2c-dev adapter (decimal) and, when a value follows, the device's
// address (hex, 8-bit form); Windows' /spb takes nothing.
int ParseSpb(const Args& args, ConnectionChoice* choice) {
    int at = args.Find("spb");
    if (!at) return 1;
    choice->Take(_CONN_SPB);
    if (!kSpbNamesAdapter) return 1;
    long bus = 0;
    if (!ParseNumber(args.ValueAt(at + 1), 10, 0, kSpbMaxI2cBus, &bus)) {
        return Fail("Please specify valid i2c_bus for /spb.\n");
    }
    long adr = kSpbDefaultSlaveAdr;
    const char* adrText = args.ValueAt(at + 2);
    if (adrText && !ParseNumber(adrText, 16, 0, 0xFF, &adr)) {
        return Fail("Please specify valid slave_adr for /spb.\n");
    }
    choice->config.busNo = static_cast<int32_t>(bus);
    choice->config.slaveAdr = static_cast<uint8_t>(adr);
    return 1;
}

// The Windows program reads numbers into a 32-bit long. So that both builds name a refused value
// alike, a value is shown as such a long would hold it: saturated to 32 bits, in two's complement.
unsigned long As32BitLong(long value) {
    constexpr long kMax = 0x7FFFFFFF;
    constexpr long kMin = -kMax - 1;
    auto clamped = static_cast<int32_t>(std::clamp(value, kMin, kMax));
    return static_cast<uint32_t>(clamped);
}

// A value that is not entirely hexadecimal (or none) asks for the default fake chip 0xFFFF.
int ParseFake(const Args& args, ConnectionChoice* choice) {
    int at = args.Find("fake");
    if (!at) return 1;
    long id = 0;
    const char* value = args.ValueAt(at + 1);
    bool hexadecimal = value && plat::ParseLong(value, 16, &id);
    if (hexadecimal && (id <= 0 || id > 0xFFFF)) {
        plat::Printf("Invalid chip ID 0x%lX.\n", As32BitLong(id));
        return 0;
    }
    if (!hexadecimal) id = 0xFFFF;
    choice->Take(_CONN_FAKE);
    choice->config.fakeChipId = static_cast<uint16_t>(id);
    return 1;
}

int ParseConnection(const Args& args, ConsoleOptions* options) {
    ConnectionChoice choice;
    if (!ParseIdx(args, &choice)) return 0;
    ParseFlagOption(args, "vuxspi", _CONN_VUX_FTSPI, &choice);
    if (!ParseI2cOption(args, "vuxi2c", _CONN_VUX_FTI2C,
                        "Please specify valid i2c_adr for /vuxi2c.\n", &choice)) {
        return 0;
    }
    if (!ParseSpb(args, &choice)) return 0;
    if (!ParseI2cOption(args, "smbd", _CONN_SMBD_FTI2C,
                        "Please specify valid slave_adr for /smbd.\n", &choice)) {
        return 0;
    }
    if (!ParseFake(args, &choice)) return 0;
    if (choice.count == 0) return Fail("Bus connection not specified.\n");
    if (choice.count > 1) return Fail("Too many bus connection types are specified.\n");
    options->connType = choice.connType;
    options->config = choice.config;
    return 1;
}

// Moves the chosen connection inward; the new outer connection starts from a clear config.
void Wrap(ConsoleOptions* options, int32_t outerType) {
    options->innerType = options->connType;
    options->innerConfig = options->config;
    options->config = ConnConfig{};
    options->connType = outerType;
}

struct TunnelOption {
    const char* word;
    int32_t kind;
    uint16_t sramBase;
    const char* busMessage;
    const char* slaveMessage;
};

constexpr std::array<TunnelOption, 3> kTunnelOptions{{
    {"ecsmb", 2, 0xF900, "Please specify valid bus_no(0~3) for /ecsmb.\n",
     "Please specify valid slave_adr for /ecsmb.\n"},
    {"ecsmb1", 1, 0, "Please specify valid bus_no(0~3) for /ecsmb1.\n",
     "Please specify valid slave_adr for /ecsmb1.\n"},
    {"ecsmb4", 4, 0xF460, "Please specify valid bus_no(0~3) for /ecsmb4.\n",
     "Please specify valid slave_adr for /ecsmb4.\n"},
}};

int ParseTunnel(const Args& args, const TunnelOption& tunnel, ConsoleOptions* options) {
    int at = args.Find(tunnel.word);
    if (!at) return 1;
    long busNo = 0;
    if (!ParseNumber(args.ValueAt(at + 1), 10, 0, 3, &busNo)) return Fail(tunnel.busMessage);
    long slaveAdr = 0;
    if (!ParseNumber(args.ValueAt(at + 2), 16, 0, 0xFF, &slaveAdr)) {
        return Fail(tunnel.slaveMessage);
    }
    Wrap(options, _CONN_ECSMB);
    options->config.ecsmbKind = tunnel.kind;
    options->config.sramBase = tunnel.sramBase;
    options->config.busNo = static_cast<int32_t>(busNo);
    options->config.slaveAdr = static_cast<uint8_t>(slaveAdr);
    return 1;
}

// Without "sop2" after it, /bmc addresses the bridge's SOP' channel.
void ParseBmc(const Args& args, ConsoleOptions* options) {
    int at = args.Find("bmc");
    if (!at) return;
    const char* next = args.ValueAt(at + 1);
    Wrap(options, _CONN_VUX_BMC);
    options->config.sop2 = next && plat::CompareNoCase(next, "sop2") == 0 ? 1 : 0;
}

// Each wrapping moves the current connection inward, so a second one would wrap a tunnel that
// has no inner connection of its own: only one is accepted.
int CheckOneWrapping(const Args& args) {
    int count = 0;
    for (const char* word : kWrapOptions) {
        if (args.Find(word)) ++count;
    }
    if (count > 1) return Fail("Only one of /ecsmb, /ecsmb1, /ecsmb4 and /bmc can be given.\n");
    return 1;
}

int ParseWrapping(const Args& args, ConsoleOptions* options) {
    if (!CheckOneWrapping(args)) return 0;
    for (const TunnelOption& tunnel : kTunnelOptions) {
        if (!ParseTunnel(args, tunnel, options)) return 0;
    }
    ParseBmc(args, options);
    return 1;
}

bool WantsHelp(const Args& args) {
    return args.Empty() || args.Find("h") || args.Find("?") || args.HasHelpWord();
}

}  // namespace

int ParseConsoleOptions(int argc, char** argv, ConsoleOptions* options) {
    *options = ConsoleOptions{};
    Args args(argc, argv);
    if (WantsHelp(args)) {
        options->showHelp = 1;
        return 1;
    }
    if (const char* unknown = args.FindUnknownOption()) {
        plat::Printf("Unknown option %s.\n", unknown);
        return 0;
    }
    options->oldLayout = args.Find("old") ? 1 : 0;
    if (!ParsePathOption(args, "sh", "Please specify script file.\n", &options->runScript,
                         &options->scriptPath)) {
        return 0;
    }
    if (!ParsePathOption(args, "s", "Please specify file name.\n", &options->saveAll,
                         &options->savePath)) {
        return 0;
    }
    if (!ParseConnection(args, options)) return 0;
    return ParseWrapping(args, options);
}
