// A UEFI program that exercises the UEFI machine layer and prints one result per line, for the
// host to check (selftest_check.cpp):
//   FMT <index> [<text>]            each formatter case of tests/platform/format_cases.h
//   FILE <step> <value>             create, write, append, read back, size, delete
//   TIME <what> <value>             the wall clock and the tick
//   ARGC <n> / ARG <i> <len> [<text>]
//   START <value> / HEAP <value>    a static constructor ran; new, delete and std::vector work
// At exit a static destructor appends a line to selftest.txt, to show the atexit handlers run.
// Started as "uefi_selftest keys" it reads keys instead: PollKey until a 'q', then one GetChar;
// as "uefi_selftest status <n>" it only ends with status n.
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "tests/platform/format_cases.h"

namespace {

constexpr char kKept[] = "selftest.txt";

void AppendLine(const char* name, const char* text);

// A static object: its constructor must have run before AppMain, its destructor runs at exit.
class StartupProbe {
  public:
    StartupProbe() : value_(42) {}
    ~StartupProbe() {
        if (noteExit_) AppendLine(kKept, "exit handler ran\r\n");
    }
    int value() const { return value_; }
    void NoteExit() { noteExit_ = true; }

  private:
    int value_;
    bool noteExit_ = false;
};

StartupProbe probe;

void PrintFormatCases() {
    int index = 0;
    for (const auto& c : format_cases::kCases) {
        char buf[128];
        format_cases::Render(c, buf, sizeof buf, plat::Format);
        plat::Printf("FMT %d [%s]\n", index++, buf);
    }
}

// ---- Files, by relative names in the shell's current directory ----------------------------

constexpr char kScratch[] = "scratch.bin";

size_t WriteWhole(const char* name, plat::FileMode mode, const char* text) {
    plat::File* f = plat::FileOpen(name, mode);
    if (!f) return 0;
    size_t n = plat::FileWrite(f, text, plat::TextLength(text));
    return plat::FileClose(f) ? n : 0;
}

void AppendLine(const char* name, const char* text) {
    WriteWhole(name, plat::FileMode::Append, text);
}

void PrintReadBack(const char* step, const char* name) {
    char buf[64] = {};
    plat::File* f = plat::FileOpen(name, plat::FileMode::Read);
    if (!f) {
        plat::Printf("FILE %s (open failed)\n", step);
        return;
    }
    uint64_t size = 0;
    bool sized = plat::FileSize(f, &size);
    size_t n = plat::FileRead(f, buf, sizeof buf - 1);
    plat::FileClose(f);
    buf[n] = '\0';
    plat::Printf("FILE %s size=%d read=%d [%s]\n", step, sized ? static_cast<int>(size) : -1,
                 static_cast<int>(n), buf);
}

void PrintSeekAndPatch() {
    plat::File* f = plat::FileOpen(kScratch, plat::FileMode::ReadWrite);
    if (!f) {
        plat::Printf("FILE patch (open failed)\n");
        return;
    }
    bool sought = plat::FileSeek(f, 2);
    size_t n = plat::FileWrite(f, "XY", 2);
    bool closed = plat::FileClose(f);
    plat::Printf("FILE patch seek=%d wrote=%d closed=%d\n", sought, static_cast<int>(n), closed);
}

// What a path names, and a new file put in the place of an old one (the rename through the
// file's info, inside its folder).
void PrintKindsAndReplace() {
    plat::Printf("FILE kind-file %d\n", static_cast<int>(plat::GetPathKind(kKept)));
    plat::Printf("FILE kind-missing %d\n", static_cast<int>(plat::GetPathKind(kScratch)));
    plat::Printf("FILE kind-folder %d\n", static_cast<int>(plat::GetPathKind(".")));
    WriteWhole("old.txt", plat::FileMode::Create, "old contents");
    WriteWhole("new.txt", plat::FileMode::Create, "new");
    plat::Printf("FILE replace %d\n", plat::FileReplace("new.txt", "old.txt"));
    PrintReadBack("replaced", "old.txt");
    plat::Printf("FILE replaced-source %d\n", static_cast<int>(plat::GetPathKind("new.txt")));
    plat::Printf("FILE replace-folder %d\n", plat::FileReplace("old.txt", "."));
    plat::FileDelete("old.txt");
}

// What a written file may replace, and a new file under a fresh name that takes the place of
// an old one (renamed aside, then deleted) or is abandoned.
void PrintReplacement() {
    plat::Printf("FILE target-file %d\n", static_cast<int>(plat::GetTargetKind(kKept)));
    plat::Printf("FILE target-missing %d\n", static_cast<int>(plat::GetTargetKind(kScratch)));
    plat::Printf("FILE target-folder %d\n", static_cast<int>(plat::GetTargetKind(".")));
    WriteWhole("old.txt", plat::FileMode::Create, "old contents");
    bool taken = false;
    plat::Printf("FILE create-new-taken %d\n",
                 plat::FileCreateNew("old.txt", &taken) == nullptr && taken);
    char fresh[64] = {};
    plat::Replacement r;
    bool begun = plat::BeginReplacement(&r, "old.txt");
    if (begun) {
        plat::CopyText(fresh, sizeof fresh, r.fresh);
        plat::FileWrite(r.file, "half", 4);
        plat::AbandonReplacement(&r);
    }
    plat::Printf("FILE abandoned %d left=%d\n", begun, static_cast<int>(plat::GetPathKind(fresh)));
    PrintReadBack("kept", "old.txt");
    begun = plat::BeginReplacement(&r, "old.txt");
    if (begun) {
        plat::CopyText(fresh, sizeof fresh, r.fresh);
        plat::FileWrite(r.file, "fresh", 5);
    }
    const bool committed = begun && plat::CommitReplacement(&r, "old.txt");
    plat::Printf("FILE committed %d left=%d\n", committed,
                 static_cast<int>(plat::GetPathKind(fresh)));
    PrintReadBack("committed", "old.txt");
    plat::FileDelete("old.txt");
}

void PrintFileSteps() {
    plat::Printf("FILE create %d\n", static_cast<int>(WriteWhole(kScratch, plat::FileMode::Create,
                                                                 "0123456789abcdef")));
    // A second Create must truncate: nothing of the longer first contents may remain.
    plat::Printf("FILE recreate %d\n",
                 static_cast<int>(WriteWhole(kScratch, plat::FileMode::Create, "hello")));
    plat::Printf("FILE append %d\n",
                 static_cast<int>(WriteWhole(kScratch, plat::FileMode::Append, ", world")));
    PrintReadBack("readback", kScratch);
    PrintSeekAndPatch();
    PrintReadBack("patched", kScratch);
    plat::Printf("FILE delete %d\n", plat::FileDelete(kScratch));
    plat::Printf("FILE reopen %d\n", plat::FileOpen(kScratch, plat::FileMode::Read) != nullptr);
    plat::Printf("FILE missing-append-creates %d\n",
                 static_cast<int>(WriteWhole(kKept, plat::FileMode::Append, "kept line\r\n")));
    PrintKindsAndReplace();
    PrintReplacement();
}

// ---- Clock ------------------------------------------------------------------------------------

void PrintTimes() {
    plat::DateTime now = plat::Now();
    plat::Printf("TIME now %04u-%02u-%02u %02u:%02u:%02u\n", now.year, now.month, now.day, now.hour,
                 now.minute, now.second);
    uint32_t seconds = plat::Seconds();
    plat::Printf("TIME seconds %u\n", seconds);
    uint32_t start = plat::TickMs();
    plat::StallUs(50000);
    plat::Printf("TIME stall50ms %u\n", plat::TickMs() - start);
    start = plat::TickMs();
    plat::SleepMs(1200);
    plat::Printf("TIME sleep1200ms %u seconds+%u\n", plat::TickMs() - start,
                 plat::Seconds() - seconds);
}

void PrintArguments(int argc, char** argv) {
    plat::Printf("ARGC %d\n", argc);
    for (int i = 1; i < argc; ++i) {
        plat::Printf("ARG %d %d [%s]\n", i, static_cast<int>(plat::TextLength(argv[i])), argv[i]);
    }
}

void PrintRuntime() {
    plat::Printf("START %d\n", probe.value());
    auto owned = std::make_unique<int[]>(1000);
    std::vector<int> grown;
    for (int i = 0; i < 1000; ++i) {
        owned[i] = i;
        grown.push_back(owned[i]);
    }
    long sum = 0;
    for (int v : grown)
        sum += v;
    plat::Printf("HEAP %ld\n", sum);
}

// The console calls must work; what they draw shows in the log only as escape sequences.
void PrintConsole() {
    int cols = 0;
    int rows = 0;
    bool mode0 = plat::QueryTextMode(0, &cols, &rows);
    int unknownCols = 0;
    int unknownRows = 0;
    bool beyond = plat::QueryTextMode(plat::TextModeCount(), &unknownCols, &unknownRows);
    bool set = plat::SetTextMode(0);
    plat::SetAttribute(0x1E);
    plat::SetCursor(0, 0);
    plat::ShowCursor(false);
    plat::ShowCursor(true);
    plat::SetAttribute(0x07);
    plat::Printf("\nMODE count=%d mode0=%d %dx%d beyond=%d set0=%d\n", plat::TextModeCount(), mode0,
                 cols, rows, beyond, set);
}

// ---- Keys ---------------------------------------------------------------------------------

int ReadKeys() {
    plat::Printf("KEYS ready\n");
    uint32_t start = plat::TickMs();
    while (plat::TickMs() - start < 30000) {
        int key = plat::PollKey();
        if (key == plat::kKeyNone) {
            plat::SleepMs(10);
            continue;
        }
        plat::Printf("KEY 0x%X\n", static_cast<unsigned>(key));
        if (key == 'q') break;
    }
    int c = plat::GetChar();
    plat::Printf("\nCHAR 0x%X\n", static_cast<unsigned>(c));
    return 0;
}

}  // namespace

const AppIdentity kAppIdentity{"uefi_selftest", "0"};

int AppMain(int argc, char** argv) {
    if (argc == 2 && plat::CompareNoCase(argv[1], "keys") == 0) return ReadKeys();
    long status = 0;
    if (argc == 3 && plat::CompareNoCase(argv[1], "status") == 0 &&
        plat::ParseLong(argv[2], 10, &status))
        return static_cast<int>(status);
    PrintFormatCases();
    PrintFileSteps();
    PrintTimes();
    PrintArguments(argc, argv);
    PrintRuntime();
    PrintConsole();
    probe.NoteExit();
    plat::Printf("DONE\n");
    return 0;
}
