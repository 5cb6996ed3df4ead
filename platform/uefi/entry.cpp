// Start-up of the UEFI programs: the image's entry point. It turns the firmware's watchdog off,
// runs the C++ constructors, hands the shell's arguments to AppMain as 8-bit text (its port
// operations recorded when the shell variable ECTOOLS_TRACE names a file), runs the atexit
// handlers and returns AppMain's status to the shell. The result record, when the shell variable
// ECTOOLS_RESULT asks for one, is written once AppMain has returned.
#include "platform/platform.h"
#include "platform/port_recording.h"
#include "platform/result_file.h"
#include "platform/uefi/efi.h"
#include "platform/uefi/wide_text.h"

namespace efi {

Handle image = nullptr;
SystemTable* system = nullptr;

}  // namespace efi

namespace {

using Constructor = void (*)();

// The linker's list of static constructors: a -1 marker, the functions, a null end.
extern "C" Constructor __CTOR_LIST__[];

void RunConstructors() {
    size_t count = 0;
    while (__CTOR_LIST__[count + 1])
        ++count;
    // Called last to first: the order GCC's own start-up code uses for this list.
    for (size_t i = count; i > 0; --i)
        __CTOR_LIST__[i]();
}

constexpr int kMaxExitHandlers = 64;
Constructor exitHandlers[kMaxExitHandlers];
int exitHandlerCount = 0;

void RunExitHandlers() {
    while (exitHandlerCount > 0)
        exitHandlers[--exitHandlerCount]();
}

struct Arguments {
    int argc = 0;
    char** argv = nullptr;
    bool onHeap = false;
};

// argv as 8-bit text from the shell parameters protocol; a program started without the shell
// gets only an empty program name.
Arguments TakeArguments() {
    static char emptyName[] = "";
    static char* fallback[] = {emptyName, nullptr};
    Arguments args{1, fallback};
    void* found = nullptr;
    efi::Status s = efi::Boot()->OpenProtocol(efi::image, &efi::kShellParametersGuid, &found,
                                              efi::image, nullptr, efi::kOpenGetProtocol);
    auto* params = static_cast<efi::ShellParameters*>(found);
    if (efi::Failed(s) || !params || params->Argc == 0) return args;
    auto** argv = static_cast<char**>(plat::HeapAlloc((params->Argc + 1) * sizeof(char*)));
    if (!argv) return args;
    size_t n = 0;
    for (; n < params->Argc; ++n) {
        argv[n] = uefi::NarrowText(params->Argv[n]);
        if (!argv[n]) break;
    }
    argv[n] = nullptr;
    if (n == 0) {
        plat::HeapFree(argv);
        return args;
    }
    return Arguments{static_cast<int>(n), argv, true};
}

void ReleaseArguments(Arguments& args) {
    if (!args.onHeap) return;
    for (int i = 0; i < args.argc; ++i)
        plat::HeapFree(args.argv[i]);
    plat::HeapFree(args.argv);
}

}  // namespace

extern "C" int atexit(void (*handler)()) {
    if (exitHandlerCount == kMaxExitHandlers) return -1;
    exitHandlers[exitHandlerCount++] = handler;
    return 0;
}

extern "C" efi::Status efi_main(efi::Handle image, efi::SystemTable* system) {
    efi::image = image;
    efi::system = system;
    // The firmware's 5-minute watchdog would reset the machine in the middle of a long flash job.
    efi::Boot()->SetWatchdogTimer(0, 0, 0, nullptr);
    RunConstructors();
    Arguments args = TakeArguments();
    int status = 1;
    if (record::OpenResultFile(kAppIdentity))
        status = record::CloseResultFile(plat::RunRecordedIfAsked(AppMain, args.argc, args.argv));
    plat::FlushOutput();
    RunExitHandlers();
    ReleaseArguments(args);
    return static_cast<efi::Status>(status);
}
