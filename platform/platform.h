// The services the tools call on the machine they run on: host ports, clock, formatted output,
// console, files and heap. One implementation per machine (posix, win32, uefi); the bench and the
// tests replace the port, clock, output and console services at run time through the Install*
// calls, so the tools never know what answers them.
//
// This header and everything below the programs' hosted parts build freestanding for UEFI. The
// standard headers such code may include:
//   <algorithm> <array> <atomic> <bit> <climits> <compare> <concepts> <cstdarg> <cstddef>
//   <cstdint> <functional> <initializer_list> <iterator> <limits> <memory> (unique_ptr) <new>
//   <numeric> <optional> <span> <string_view> <tuple> <type_traits> <utility> <variant> <vector>
// The build reads this list (cmake/freestanding_gate.cmake) and stops at every other standard or
// system header in that code. Not usable: exceptions, RTTI, iostreams, threads, std::string,
// <cstdio>, <cstdlib>.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#if defined(__GNUC__)
#define PLAT_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define PLAT_PRINTF(f, a)
#endif

// The program's entry, provided by each program; the machine's start-up code calls it with the
// arguments as 8-bit text, argv[0] being the program's name.
int AppMain(int argc, char** argv);
// The program's name and version, provided beside AppMain: the result record names the program
// also for a run that ends before AppMain is called (a bench setting refused, say).
struct AppIdentity {
    const char* name;
    const char* version;
};
extern const AppIdentity kAppIdentity;

namespace plat {

// ---- Host I/O ports ------------------------------------------------------------------------

struct PortOps {
    void* ctx;
    uint8_t (*in8)(void* ctx, uint16_t port);
    uint16_t (*in16)(void* ctx, uint16_t port);
    uint32_t (*in32)(void* ctx, uint16_t port);
    void (*out8)(void* ctx, uint16_t port, uint8_t value);
    void (*out16)(void* ctx, uint16_t port, uint16_t value);
    void (*out32)(void* ctx, uint16_t port, uint32_t value);
    // Gains the right to use the ports [first, first + count); 0 on success, else an error code
    // (errno, Win32 error).
    int (*open)(void* ctx, uint16_t first, uint16_t count);
};

// nullptr puts the machine's own ports back.
void InstallPorts(const PortOps* ops);
// Puts `ops` in front of the ports installed now, which they forward to (a recording of the
// run): the kernel's drivers are still asked about when those are the machine's own.
void InstallForwardingPorts(const PortOps* ops);
// The ports In8/Out8/... reach now.
const PortOps* InstalledPorts();
// True while the installed ports do not reach the machine's own (a simulated board's).
bool PortsReplaced();
// 0 when the ports [first, first + count) can be used, else the machine's error code. The posix
// machine prints why.
int OpenPortAccess(uint16_t first, uint16_t count);
uint8_t In8(uint16_t port);
uint16_t In16(uint16_t port);
uint32_t In32(uint16_t port);
void Out8(uint16_t port, uint8_t value);
void Out16(uint16_t port, uint16_t value);
void Out32(uint16_t port, uint32_t value);

// ---- Clock ---------------------------------------------------------------------------------

struct ClockOps {
    void* ctx;
    uint32_t (*seconds)(void* ctx);  // whole seconds of the wall clock
    uint32_t (*tickMs)(void* ctx);   // millisecond tick, wraps
    void (*sleepMs)(void* ctx, uint32_t ms);
    void (*stallUs)(void* ctx, uint32_t us);
};

void InstallClock(const ClockOps* ops);
uint32_t Seconds();
uint32_t TickMs();
void SleepMs(uint32_t ms);
void StallUs(uint32_t us);

// Calendar time of the wall clock, for file names and banners.
struct DateTime {
    uint16_t year;
    uint8_t month, day, hour, minute, second;
};
DateTime Now();

// ---- Formatted output ----------------------------------------------------------------------

struct OutputSink {
    void* ctx;
    void (*write)(void* ctx, const char* text, size_t len);  // text with '\n' line ends
    void (*flush)(void* ctx);
};

void InstallOutput(const OutputSink* sink);
// The sink Printf writes to now, for a caller that puts another in its place for a while.
const OutputSink* InstalledOutput();
// Puts a sink that drops everything in place of the installed one, after flushing it, and returns
// the one it replaced, to be put back with InstallOutput: for a step whose failure is expected
// and says nothing to the user.
const OutputSink* MuteOutput();
int Printf(const char* fmt, ...) PLAT_PRINTF(1, 2);
int VPrintf(const char* fmt, va_list ap);
void PutText(const char* text, size_t len);
void FlushOutput();

// The project's own formatter: the conversions d i u x X c s p % with flags '-' '0' ' ' '+',
// width and precision (also '*') and the length modifiers h hh l ll z. Writes at most cap - 1
// characters and a terminating NUL (when cap > 0); returns the length the full text would have.
size_t FormatV(char* buf, size_t cap, const char* fmt, va_list ap);
size_t Format(char* buf, size_t cap, const char* fmt, ...) PLAT_PRINTF(3, 4);

// ---- Console -------------------------------------------------------------------------------

// Key codes of PollKey/ReadKey beyond plain characters.
constexpr int kKeyNone = -1;
constexpr int kKeyUp = 0x148;
constexpr int kKeyDown = 0x150;
constexpr int kKeyLeft = 0x14B;
constexpr int kKeyRight = 0x14D;
constexpr int kKeyPageUp = 0x149;
constexpr int kKeyPageDown = 0x151;
constexpr int kKeyEscape = 27;
// A cursor, editing or function key with no code of its own above: taken whole, never text.
constexpr int kKeyFunction = 0x100;

struct ConsoleOps {
    void* ctx;
    void (*setCursor)(void* ctx, int col, int row);
    void (*setAttribute)(void* ctx, uint8_t attr);  // PC text attribute: background << 4 | fg
    void (*clear)(void* ctx);
    void (*showCursor)(void* ctx, bool on);
    int (*modeCount)(void* ctx);
    bool (*queryMode)(void* ctx, int mode, int* cols, int* rows);
    bool (*setMode)(void* ctx, int mode);
    int (*pollKey)(void* ctx);  // a key if one is waiting (no echo), else kKeyNone
    int (*getChar)(void* ctx);  // one character of standard input, -1 at its end
    // True when standard output is a screen that takes cursor and colour commands; otherwise
    // (a log file, a pipe) the console writes plain text and progress is not repainted.
    bool (*isTerminal)(void* ctx);
    // True when keys come from a terminal the program can read without echo; otherwise (a file,
    // a pipe, nothing) a program that waits for typed keys would wait for nothing.
    bool (*inputIsTerminal)(void* ctx);
};

void InstallConsole(const ConsoleOps* ops);
void SetCursor(int col, int row);
void SetAttribute(uint8_t attr);
void ClearScreen();
void ShowCursor(bool on);
int TextModeCount();
bool QueryTextMode(int mode, int* cols, int* rows);
bool SetTextMode(int mode);
int PollKey();
int GetChar();
bool OutputIsTerminal();
bool InputIsTerminal();

// ---- Files ---------------------------------------------------------------------------------

enum class FileMode {
    Read,       // existing file, read only
    Create,     // create or truncate, write
    Append,     // create if missing, write at the end
    ReadWrite,  // existing file, read and write
};

struct File;

File* FileOpen(const char* path, FileMode mode);
// Bytes moved; fewer than asked means end of file or an error.
size_t FileRead(File* file, void* buf, size_t len);
size_t FileWrite(File* file, const void* buf, size_t len);
bool FileSeek(File* file, uint64_t offset);
bool FileSize(File* file, uint64_t* size);
// False when data could not be written out.
bool FileClose(File* file);
bool FileDelete(const char* path);

// What a path names: nothing, a regular file, or something else (a folder, a FIFO, a device).
enum class PathKind { None, Regular, Other };
PathKind GetPathKind(const char* path);
// Puts the file `from` in the place of `to` (which may not exist yet); false when it could not,
// and then `to` is as it was. Never replaces a folder, and replaces a link itself, never the file
// it points to.
bool FileReplace(const char* from, const char* to);

// Creates `path` for writing only where no name is yet: an existing file, a link (even one that
// points nowhere), a FIFO or a device of that name is never opened. nullptr when it could not
// be created, with *taken true when that was because the name is in use.
File* FileCreateNew(const char* path, bool* taken);
// A number for a fresh file name that another user of the machine cannot foresee, so that
// names prepared in a shared folder cannot make the tools fail.
uint32_t FreshNameNumber();

// ---- Settings --------------------------------------------------------------------------------

// A setting of the run by name: an environment variable on Linux and Windows, a shell variable
// on UEFI. Set (also when empty) copies the value into `value`; TooLong when it does not fit.
enum class SettingState { Unset, Set, TooLong };
SettingState ReadSetting(const char* name, char* value, size_t cap);

// ---- Appending a whole record -------------------------------------------------------------------

// Appends `len` bytes at the end of the regular file `path` (created when there is none) in one
// write, so that lines two processes append to the same file never interleave (Linux O_APPEND,
// Windows FILE_APPEND_DATA; UEFI, where nothing runs beside the program, a write after a seek to
// the end). A link, a folder, a FIFO or a device is never opened. False when the bytes are not
// all in the file.
bool AppendWhole(const char* path, const void* data, size_t len);

// ---- Files written in the place of another -------------------------------------------------

// What a file the tools write (a dump, a page save, a download) may take the place of: nothing
// yet, or a regular file the tool may write. Anything else is refused before it is written, and
// before the EC is touched where the tool can tell that early:
//   Link        a link, also one to a regular file: writing through it would change a file the
//               user did not name, chosen by whoever could write the folder, and replacing the
//               link by a file would undo what the user set up.
//   NotRegular  a folder, a FIFO, a socket or a device.
//   Unwritable  a file this process may not write, or one with no write permission for anyone
//               (read-only, kept so by its owner): on Linux the tools run as root, to whom the
//               permission bits alone would not say no.
enum class TargetKind { Absent, Writable, Link, NotRegular, Unwritable };
TargetKind GetTargetKind(const char* path);
// How the tools say why a target is refused, to follow its name ("a.bin is a link"); nullptr
// for a target that may be replaced.
const char* TargetRefusal(TargetKind kind);

// A new file that takes the place of its target only once it is complete. It is created
// exclusively under a fresh name in the target's folder (the target's name, a random number,
// ".tmp"), so that no name anyone else placed is ever written through, and renamed into place
// by the commit. On every way out but a good commit the new file is deleted and the target is
// as it was.
struct Replacement {
    File* file = nullptr;   // where the contents are written
    char* fresh = nullptr;  // the new file's name
};
// Creates the new file beside `target`; false when it could not be created or the target may
// not be replaced (the caller says why, from GetTargetKind), and then nothing was left behind.
bool BeginReplacement(Replacement* r, const char* target);
// Closes the new file and renames it into the place of `target`; false when data could not be
// written out, the target has meanwhile become something that may not be replaced, or the
// rename failed.
bool CommitReplacement(Replacement* r, const char* target);
// Closes and deletes the new file; nothing when none is open.
void AbandonReplacement(Replacement* r);

// ---- Kernel drivers on the host ports --------------------------------------------------------

// Whether a driver of the running kernel holds one of the ports [first, first + count) (on Linux
// the kernel's ACPI EC driver holds 0x62/0x66); `owner` gets the holder's name.
struct KernelPortsOps {
    void* ctx;
    bool (*holds)(void* ctx, uint16_t first, uint16_t count, char* owner, size_t cap);
};

// An answer in place of the machine's (tests); nullptr puts the machine's back. The machine's
// answer is asked only while the machine's own ports are installed.
void InstallKernelPorts(const KernelPortsOps* ops);
bool KernelHoldsPorts(uint16_t first, uint16_t count, char* owner, size_t cap);
// True on a machine whose kernel can hold ports (Linux).
bool KernelDrivesPorts();

// ---- Paths -------------------------------------------------------------------------------

// True where absolute file paths begin with '/' (Linux); on Windows and UEFI '/' starts an option.
bool SlashStartsPaths();
// The one rule of all three programs for a word that begins with '/' and matches none of their
// options: it names a file only where '/' starts paths and only when it holds a further '/'
// ("/tmp/img.bin", or "//img.bin" and "/./img.bin" for a file in the root folder). Anything
// else is the program's unknown-option error, as on Windows and UEFI, so that a mistyped option
// is never taken for a file name.
bool SlashWordIsPath(const char* word);

// ---- Help words ----------------------------------------------------------------------------

// True where programs answer -h and --help with their help, as every program there does (Linux);
// on Windows and UEFI only a program's own options ask for it.
bool DashWordsAskHelp();
// The one rule of all three programs: "-h" or "--help" (as written) where DashWordsAskHelp. A
// program counts such a word only where none of its options takes it as a value.
bool IsHelpWord(const char* word);
// A word written as a long option ("--name") where DashWordsAskHelp: one the program does not
// know (not --help, not --version) is a mistyped option there, never a word to pass over.
bool IsLongOptionWord(const char* word);

// ---- Interrupts ----------------------------------------------------------------------------

// Ctrl-C, Ctrl-Break, SIGTERM, SIGHUP or a closed console ask the program to stop. While the EC
// is in a state the tool must leave (eflash mode, a reset mode, a held 8051, an opened tunnel),
// the tool holds interrupts: one that arrives then is only noted, the tool's loops see it through
// InterruptPending() and wind down, and it is honoured when the last hold is released. Honouring
// gives the console back as it was found, prints one line saying so and ends the program with
// status 1. The Linux and Windows machines start listening when the process starts
// (machine::BeginProcess); UEFI has nothing that raises one.
struct InterruptOps {
    void* ctx;
    // Does not return. Runs where the interrupt is honoured: on the program's thread when the
    // last hold is released, otherwise inside the machine's signal handler (Linux: only
    // async-signal-safe calls) or on the console's control thread (Windows).
    void (*honour)(void* ctx);
};

// nullptr puts the machine's own handling back.
void InstallInterrupts(const InterruptOps* ops);
// The handling installed now, for a caller that puts its own in front of it for a while.
const InterruptOps* InstalledInterrupts();
// Holds nest; ReleaseInterrupts honours a pending interrupt when the last hold goes. Only the
// program's own thread holds and releases.
void HoldInterrupts();
void ReleaseInterrupts();
bool InterruptPending();
// An interrupt has arrived (the machine's signal or console handler, or the bench): honoured at
// once unless held. One honouring per run: later interrupts add nothing.
void RaiseInterrupt();
// Back to no hold and nothing pending; every program entry calls it first.
void ResetInterrupts();

// ---- Heap ----------------------------------------------------------------------------------

void* HeapAlloc(size_t size);
void HeapFree(void* ptr);

// ---- Text helpers the freestanding code needs ------------------------------------------------

size_t TextLength(const char* text);
int CompareNoCase(const char* a, const char* b);  // ASCII letters only
void CopyText(char* dst, size_t cap, const char* src);
// strtol's reading of a number (leading white space, sign, "0x" accepted in base 16); true only
// when the whole text was used and it held at least one digit.
bool ParseLong(const char* text, int base, long* value);

}  // namespace plat
