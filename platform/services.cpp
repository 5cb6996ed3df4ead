// Dispatch of the replaceable services to the installed implementation.
#include "platform/machine.h"
#include "platform/result_record.h"

namespace plat {
namespace {

const PortOps* ports = &machine::kPorts;
// Whether the ports installed reach the machine's own, perhaps through forwarding ports.
bool portsReachMachine = true;
const ClockOps* clock = &machine::kClock;
const OutputSink* output = &machine::kOutput;
const ConsoleOps* console = &machine::kConsole;
const KernelPortsOps* kernelPorts = nullptr;  // an answer installed in place of the machine's

}  // namespace

void InstallPorts(const PortOps* ops) {
    ports = ops ? ops : &machine::kPorts;
    portsReachMachine = ports == &machine::kPorts;
}
void InstallForwardingPorts(const PortOps* ops) {
    const bool reach = portsReachMachine;
    InstallPorts(ops);
    portsReachMachine = reach;
}
const PortOps* InstalledPorts() {
    return ports;
}
bool PortsReplaced() {
    return !portsReachMachine;
}
int OpenPortAccess(uint16_t first, uint16_t count) {
    return ports->open(ports->ctx, first, count);
}
uint8_t In8(uint16_t port) {
    return ports->in8(ports->ctx, port);
}
uint16_t In16(uint16_t port) {
    return ports->in16(ports->ctx, port);
}
uint32_t In32(uint16_t port) {
    return ports->in32(ports->ctx, port);
}
void Out8(uint16_t port, uint8_t value) {
    ports->out8(ports->ctx, port, value);
}
void Out16(uint16_t port, uint16_t value) {
    ports->out16(ports->ctx, port, value);
}
void Out32(uint16_t port, uint32_t value) {
    ports->out32(ports->ctx, port, value);
}

void InstallKernelPorts(const KernelPortsOps* ops) {
    kernelPorts = ops;
}
bool KernelHoldsPorts(uint16_t first, uint16_t count, char* owner, size_t cap) {
    if (kernelPorts) return kernelPorts->holds(kernelPorts->ctx, first, count, owner, cap);
    // The kernel's drivers sit on the machine's own ports, never on a simulated bus.
    const KernelPortsOps& own = machine::kKernelPorts;
    if (!portsReachMachine || !own.holds) return false;
    return own.holds(own.ctx, first, count, owner, cap);
}
bool KernelDrivesPorts() {
    return machine::kKernelPorts.holds != nullptr;
}

void InstallClock(const ClockOps* ops) {
    clock = ops ? ops : &machine::kClock;
}
uint32_t Seconds() {
    return clock->seconds(clock->ctx);
}
uint32_t TickMs() {
    return clock->tickMs(clock->ctx);
}
void SleepMs(uint32_t ms) {
    clock->sleepMs(clock->ctx, ms);
}
void StallUs(uint32_t us) {
    clock->stallUs(clock->ctx, us);
}
// Bypasses the installed clock, so a replacement changes Seconds and TickMs but not this date.
DateTime Now() {
    return machine::Now();
}

void InstallOutput(const OutputSink* sink) {
    output = sink ? sink : &machine::kOutput;
}
const OutputSink* InstalledOutput() {
    return output;
}
namespace {
void DropText(void*, const char*, size_t) {}
void DropFlush(void*) {}
constexpr OutputSink kDroppingOutput{nullptr, DropText, DropFlush};
}  // namespace

const OutputSink* MuteOutput() {
    const OutputSink* shown = output;
    FlushOutput();
    output = &kDroppingOutput;
    return shown;
}
void PutText(const char* text, size_t len) {
    // The result record sees what is printed; muted text never reaches the user.
    if (output != &kDroppingOutput) record::NoteOutput(text, len);
    output->write(output->ctx, text, len);
}
void FlushOutput() {
    output->flush(output->ctx);
}

int VPrintf(const char* fmt, va_list ap) {
    char small[512];
    va_list again;
    // The first FormatV uses up ap, so a second pass over the arguments needs a copy taken before
    // it.
    va_copy(again, ap);
    size_t len = FormatV(small, sizeof small, fmt, ap);
    // Relies on FormatV returning the length of the full text even when it was cut. 511 characters
    // still fit with their NUL; 512 take the heap path.
    if (len < sizeof small) {
        va_end(again);
        PutText(small, len);
        return static_cast<int>(len);
    }
    char* big = static_cast<char*>(HeapAlloc(len + 1));
    // Without memory the text goes out cut to the 511 characters already formatted, and the result
    // counts just those.
    if (!big) {
        va_end(again);
        PutText(small, sizeof small - 1);
        return static_cast<int>(sizeof small - 1);
    }
    FormatV(big, len + 1, fmt, again);
    va_end(again);
    PutText(big, len);
    // The text is gone after this, so a sink must not keep the pointer it was given.
    HeapFree(big);
    return static_cast<int>(len);
}

int Printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = VPrintf(fmt, ap);
    va_end(ap);
    return n;
}

void InstallConsole(const ConsoleOps* ops) {
    console = ops ? ops : &machine::kConsole;
}
void SetCursor(int col, int row) {
    console->setCursor(console->ctx, col, row);
}
void SetAttribute(uint8_t attr) {
    console->setAttribute(console->ctx, attr);
}
void ClearScreen() {
    console->clear(console->ctx);
}
void ShowCursor(bool on) {
    console->showCursor(console->ctx, on);
}
int TextModeCount() {
    return console->modeCount(console->ctx);
}
bool QueryTextMode(int mode, int* cols, int* rows) {
    return console->queryMode(console->ctx, mode, cols, rows);
}
bool SetTextMode(int mode) {
    return console->setMode(console->ctx, mode);
}
int PollKey() {
    return console->pollKey(console->ctx);
}
int GetChar() {
    return console->getChar(console->ctx);
}
bool OutputIsTerminal() {
    return console->isTerminal(console->ctx);
}
// Asked apart from the output, since either stream can be redirected alone.
bool InputIsTerminal() {
    return console->inputIsTerminal(console->ctx);
}

}  // namespace plat
