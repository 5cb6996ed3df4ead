// Checks of the Windows machine layer that only a Windows process can make, run under Wine by
// the host build's tests. The first argument names the group; the status is 0 when every check
// of the group holds, and each failed check prints a line.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/platform.h"

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
    if (ok) return;
    plat::Printf("FAILED: %s\n", what);
    ++failures;
}

// "status N": the program's status N, as the start-up code hands it to the system.
int Status(int argc, char** argv) {
    return argc > 2 ? std::atoi(argv[2]) : 0;
}

// "args A B": the arguments arrive as given, spaces and all.
int Arguments(int argc, char** argv) {
    Check(argc == 4, "argc == 4");
    if (argc != 4) return 1;
    Check(std::strcmp(argv[2], "a b") == 0, "argv[2] is \"a b\"");
    Check(std::strcmp(argv[3], "/?") == 0, "argv[3] is \"/?\"");
    return failures ? 1 : 0;
}

// "ports": no port-I/O provider yet, so access is refused and the bus floats.
int Ports(int, char**) {
    Check(plat::OpenPortAccess(0x80, 1) == ERROR_NOT_SUPPORTED,
          "OpenPortAccess(0x80, 1) == ERROR_NOT_SUPPORTED");
    plat::Out8(0x80, 0x12);
    plat::Out16(0x80, 0x1234);
    plat::Out32(0x80, 0x12345678);
    Check(plat::In8(0x80) == 0xFF, "In8 reads 0xFF");
    Check(plat::In16(0x80) == 0xFFFF, "In16 reads 0xFFFF");
    Check(plat::In32(0x80) == 0xFFFFFFFFu, "In32 reads 0xFFFFFFFF");
    return failures ? 1 : 0;
}

// "console": with standard output in a file and standard input empty, the screen calls do no
// harm and the text still goes out in order.
int Console(int, char**) {
    plat::Printf("before\n");
    plat::SetCursor(10, 5);
    plat::SetAttribute(0x4F);
    plat::ClearScreen();
    plat::ShowCursor(false);
    plat::ShowCursor(true);
    plat::Printf("after\n");
    int cols = 0, rows = 0;
    Check(plat::TextModeCount() == 1, "one text mode");
    Check(plat::QueryTextMode(0, &cols, &rows) && cols == 80 && rows == 25, "mode 0 is 80 x 25");
    Check(!plat::QueryTextMode(1, &cols, &rows), "no mode 1");
    Check(plat::SetTextMode(0) && !plat::SetTextMode(1), "only mode 0 can be set");
    Check(plat::PollKey() == plat::kKeyNone, "no key waiting");
    Check(plat::GetChar() == -1, "standard input at its end");
    return failures ? 1 : 0;
}

// "screen": for a terminal, by hand or by a driven one. Clears, draws a marker in white on red at
// column 10 of row 5, then shows the codes of the keys pressed within five seconds on row 7 and
// ends after the fourth key or the time.
int Screen(int, char**) {
    plat::ClearScreen();
    plat::ShowCursor(false);
    plat::SetCursor(10, 5);
    plat::SetAttribute(0x4F);
    plat::Printf("MARK");
    plat::SetAttribute(0x07);
    plat::SetCursor(0, 7);
    plat::Printf("keys:");
    int keys = 0;
    uint32_t start = plat::TickMs();
    while (keys < 4 && plat::TickMs() - start < 5000) {
        int key = plat::PollKey();
        if (key == plat::kKeyNone) {
            plat::SleepMs(10);
            continue;
        }
        plat::Printf(" %X", static_cast<unsigned>(key));
        plat::FlushOutput();
        ++keys;
    }
    plat::ShowCursor(true);
    plat::Printf("\n");
    return 0;
}

// "interrupt held|unheld thread|ctrl-c|ctrl-break": an interrupt raised from a thread of the
// probe's own (as the system's control thread raises it; no console needed) or by a console
// control event (a console needed: a terminal). Honoured, it ends the process with status 1;
// held, only once released, after the text before it is flushed.
DWORD WINAPI RaiseOnThread(void*) {
    plat::RaiseInterrupt();
    return 0;
}

bool Raise(const char* how) {
    if (std::strcmp(how, "thread") == 0) {
        HANDLE thread = CreateThread(nullptr, 0, RaiseOnThread, nullptr, 0, nullptr);
        if (!thread) return false;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        return true;
    }
    DWORD event = std::strcmp(how, "ctrl-break") == 0 ? CTRL_BREAK_EVENT : CTRL_C_EVENT;
    if (!GenerateConsoleCtrlEvent(event, 0)) return false;
    for (int i = 0; i < 500 && !plat::InterruptPending(); ++i)
        Sleep(10);  // the control thread takes its time
    return true;
}

int Interrupt(int argc, char** argv) {
    if (argc < 4) return 2;
    bool held = std::strcmp(argv[2], "held") == 0;
    if (held) plat::HoldInterrupts();
    plat::SetAttribute(0x1E);
    plat::ShowCursor(false);
    plat::Printf("before\n");
    if (!held) plat::FlushOutput();
    Check(Raise(argv[3]), "the interrupt was raised");
    plat::Printf("pending %d\n", plat::InterruptPending() ? 1 : 0);
    if (held) plat::ReleaseInterrupts();
    plat::Printf("not honoured\n");
    return 4;
}

bool Within(uint32_t value, uint32_t low, uint32_t high) {
    return value >= low && value <= high;
}

// "clock": the tick follows real time through sleeps and stalls (GetTickCount steps by about
// 16 ms, hence the slack), and the seconds are the C library's.
int Clock(int, char**) {
    uint32_t wall = static_cast<uint32_t>(std::time(nullptr));
    Check(Within(plat::Seconds(), wall, wall + 1), "Seconds() is time()");
    uint32_t start = plat::TickMs();
    plat::SleepMs(50);
    uint32_t slept = plat::TickMs() - start;
    Check(Within(slept, 30, 2000), "SleepMs(50) takes about 50 ms");
    start = plat::TickMs();
    plat::StallUs(50000);
    uint32_t stalled = plat::TickMs() - start;
    Check(Within(stalled, 30, 2000), "StallUs(50000) takes about 50 ms");
    start = plat::TickMs();
    for (int i = 0; i < 1000; ++i)
        plat::StallUs(1);
    Check(plat::TickMs() - start < 1000, "StallUs(1) is short");
    return failures ? 1 : 0;
}

// "files PATH": files are binary (no CRLF translation) and sized exactly.
int Files(int argc, char** argv) {
    if (argc < 3) return 2;
    const char* path = argv[2];
    static constexpr char kData[] =
        "a\nb\r\n\x1a"
        "c";
    constexpr size_t kLen = sizeof kData - 1;
    plat::File* file = plat::FileOpen(path, plat::FileMode::Create);
    Check(file != nullptr, "file created");
    if (!file) return 1;
    Check(plat::FileWrite(file, kData, kLen) == kLen, "all bytes written");
    Check(plat::FileClose(file), "file closed");
    file = plat::FileOpen(path, plat::FileMode::Read);
    Check(file != nullptr, "file opened again");
    if (!file) return 1;
    uint64_t size = 0;
    char back[16] = {};
    Check(plat::FileSize(file, &size) && size == kLen, "size is the bytes written");
    Check(plat::FileRead(file, back, sizeof back) == kLen, "all bytes read back");
    Check(std::memcmp(back, kData, kLen) == 0, "bytes read back unchanged");
    plat::FileClose(file);
    Check(plat::FileDelete(path), "file deleted");
    Check(plat::FileOpen(path, plat::FileMode::Read) == nullptr, "deleted file does not open");
    return failures ? 1 : 0;
}

std::string Join(const char* folder, const char* name) {
    return std::string(folder) + "\\" + name;
}

bool WriteText(const std::string& path, const char* text) {
    plat::File* file = plat::FileOpen(path.c_str(), plat::FileMode::Create);
    if (!file) return false;
    const size_t len = std::strlen(text);
    const bool written = plat::FileWrite(file, text, len) == len;
    return plat::FileClose(file) && written;
}

std::string ReadText(const std::string& path) {
    char buf[64] = {};
    plat::File* file = plat::FileOpen(path.c_str(), plat::FileMode::Read);
    if (!file) return "(none)";
    const size_t n = plat::FileRead(file, buf, sizeof buf - 1);
    plat::FileClose(file);
    return std::string(buf, n);
}

// Whether a new file "NAME.*.tmp" is left in the folder.
bool NewFileLeft(const std::string& target) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((target + ".*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

// "replace FOLDER": what a written file may replace, the exclusive create and the replacement,
// in an empty folder.
int Replace(int argc, char** argv) {
    if (argc < 3) return 2;
    const char* folder = argv[2];
    const std::string file = Join(folder, "file.bin");
    const std::string readOnly = Join(folder, "ro.bin");
    const std::string sub = Join(folder, "sub");
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);  // from an earlier run
    Check(WriteText(file, "old") && WriteText(readOnly, "kept"), "files written");
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    CreateDirectoryA(sub.c_str(), nullptr);
    struct Case {
        std::string path;
        plat::TargetKind kind;
    };
    const Case cases[] = {
        {Join(folder, "absent.bin"), plat::TargetKind::Absent},
        {file, plat::TargetKind::Writable},
        {readOnly, plat::TargetKind::Unwritable},
        {sub, plat::TargetKind::NotRegular},
        {"NUL", plat::TargetKind::NotRegular},
        {Join(folder, "com1.txt"), plat::TargetKind::NotRegular},
        {Join(folder, "Con .bin"), plat::TargetKind::NotRegular},
        {"\\\\.\\COM7", plat::TargetKind::NotRegular},
        {Join(folder, "console.bin"), plat::TargetKind::Absent},
    };
    for (const Case& c : cases) {
        if (plat::GetTargetKind(c.path.c_str()) == c.kind) continue;
        plat::Printf("FAILED: kind of %s is %d\n", c.path.c_str(),
                     static_cast<int>(plat::GetTargetKind(c.path.c_str())));
        ++failures;
    }
    bool taken = false;
    Check(plat::FileCreateNew(file.c_str(), &taken) == nullptr && taken,
          "an existing name is taken, not opened");
    Check(ReadText(file) == "old", "the existing file is as it was");

    plat::Replacement r;
    Check(plat::BeginReplacement(&r, file.c_str()), "replacement begun");
    if (r.file) {
        plat::FileWrite(r.file, "half", 4);
        plat::AbandonReplacement(&r);
    }
    Check(ReadText(file) == "old" && !NewFileLeft(file), "an abandoned replacement leaves all");
    Check(plat::BeginReplacement(&r, file.c_str()), "replacement begun again");
    if (r.file) plat::FileWrite(r.file, "new", 3);
    Check(plat::CommitReplacement(&r, file.c_str()), "replacement committed");
    Check(ReadText(file) == "new" && !NewFileLeft(file), "the target holds the new contents");
    Check(!plat::BeginReplacement(&r, readOnly.c_str()), "a read-only target is not begun");
    Check(ReadText(readOnly) == "kept" && !NewFileLeft(readOnly), "the read-only file is kept");
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    return failures ? 1 : 0;
}

struct Group {
    const char* name;
    int (*run)(int argc, char** argv);
};
constexpr Group kGroups[] = {
    {"status", Status},   {"args", Arguments},      {"ports", Ports},
    {"console", Console}, {"clock", Clock},         {"files", Files},
    {"screen", Screen},   {"interrupt", Interrupt}, {"replace", Replace},
};

}  // namespace

const AppIdentity kAppIdentity{"machine_probe", "0"};

int AppMain(int argc, char** argv) {
    for (const auto& group : kGroups) {
        if (argc > 1 && std::strcmp(argv[1], group.name) == 0) return group.run(argc, argv);
    }
    plat::Printf(
        "usage: machine_probe status|args|ports|console|clock|files|screen|interrupt|replace "
        "...\n");
    return 2;
}
