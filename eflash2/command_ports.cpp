#include "eflash2/command_ports.h"

#include "eflash2/tool_exit.h"
#include "platform/platform.h"

namespace gorvi {

PortSet ports = kPorts6266;

void ResetPorts() {
    ports = kPorts6266;
}

namespace {

// Stale bytes DrainOutput reads before it takes the output buffer for stuck. The EC queues a
// few bytes at most.
constexpr int kDrainLimit = 256;

// Reads `port` until the bits under `mask` equal `want`, at most kPollLimit times.
bool PollStatus(uint16_t port, uint8_t mask, uint8_t want) {
    uint16_t counter = kPollLimit;
    for (;;) {
        if ((plat::In8(port) & mask) == want) return true;
        if (counter == 0) return false;
        if (--counter == 0) return false;
    }
}

bool Wait(uint16_t port, uint8_t mask, uint8_t want, const char* timeoutMessage) {
    if (ToolEnded()) return false;
    if (PollStatus(port, mask, want)) return true;
    plat::Printf("%s", timeoutMessage);
    ExitTool(1);
    return false;
}

}  // namespace

bool WaitIbe() {
    return Wait(ports.statusPort, kStatusIbf, 0, "\nWait ACPI IBE time OUT, Please Check again!\n");
}

bool WaitObf() {
    return Wait(ports.statusPort, kStatusObf, kStatusObf,
                "\nWait ACPI OBF time OUT, Please Check again!\n");
}

bool WaitKbcIbe() {
    return Wait(kKbcPort, kStatusIbf, 0, "\nWait KBC IBE time OUT, Please Check again!\n");
}

bool send_EC_cmd(uint8_t command) {
    if (!WaitIbe()) return false;
    plat::Out8(ports.commandPort, command);
    return true;
}

uint8_t Read_EC_data() {
    if (!WaitObf()) return 0;
    return plat::In8(ports.dataPort);
}

bool SendShutdown() {
    if (!send_EC_cmd(kCmdShutdown) || !WaitIbe()) return false;
    plat::Out8(ports.dataPort, kShutdownConfirm);
    return true;
}

bool EnableKeyboardInterface() {
    if (!WaitKbcIbe()) return false;
    plat::Out8(kKbcPort, kKbcEnableKeyboard);
    return true;
}

bool CheckPorts() {
    if (plat::In8(ports.dataPort) != 0xFF) return true;
    if (plat::In8(ports.statusPort) != 0xFF) return true;
    plat::Printf("Please Check IO port %s first!!!\n",
                 ports.statusPort == kPorts686C.statusPort ? "686C" : "6266");
    plat::FlushOutput();
    plat::GetChar();
    ExitTool(1);
    return false;
}

bool DrainOutput() {
    for (int i = 0; i < kDrainLimit; ++i) {
        if (!(plat::In8(ports.statusPort) & kStatusObf)) return true;
        plat::In8(ports.dataPort);
    }
    plat::Printf("\nEC output buffer stays full, Please Check again!\n");
    ExitTool(1);
    return false;
}

}  // namespace gorvi
