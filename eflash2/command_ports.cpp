#include "eflash2/command_ports.h"

#include "eflash2/gorvi_screen.h"
#include "eflash2/gorvi_state.h"
#include "platform/platform.h"

namespace gorvi {
namespace {

// Stale bytes DrainOutput reads before it takes the output buffer for stuck. The EC queues a
// few bytes at most.
constexpr int kDrainLimit = 256;
// An EC about to reset is looked at every 100 microseconds, so that a short reset is seen; one
// that restarts, every millisecond.
constexpr uint32_t kResetStartPollUs = 100;
constexpr uint32_t kResetBackPollUs = 1000;
// What an EC port reads while no EC answers there.
constexpr uint8_t kNoAnswer = 0xFF;

const PortSet& Ports() {
    return state.ports;
}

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
    if (PollStatus(port, mask, want)) return true;
    Say("%s", timeoutMessage);
    return false;
}

}  // namespace

bool WaitIbe() {
    return Wait(Ports().statusPort, kStatusIbf, 0,
                "\nWait ACPI IBE time OUT, Please Check again!\n");
}

bool WaitObf() {
    return Wait(Ports().statusPort, kStatusObf, kStatusObf,
                "\nWait ACPI OBF time OUT, Please Check again!\n");
}

bool WaitKbcIbe() {
    return Wait(kKbcPort, kStatusIbf, 0, "\nWait KBC IBE time OUT, Please Check again!\n");
}

bool send_EC_cmd(uint8_t command) {
    if (!WaitIbe()) return false;
    plat::Out8(Ports().commandPort, command);
    return true;
}

bool Read_EC_data(uint8_t* value) {
    if (!WaitObf()) return false;
    *value = plat::In8(Ports().dataPort);
    return true;
}

bool SendShutdown() {
    if (!send_EC_cmd(kCmdShutdown) || !WaitIbe()) return false;
    plat::Out8(Ports().dataPort, kShutdownConfirm);
    return true;
}

bool EnableKeyboardInterface() {
    if (!WaitKbcIbe()) return false;
    plat::Out8(kKbcPort, kKbcEnableKeyboard);
    return true;
}

bool WaitEcGone() {
    for (uint32_t waited = 0; waited < kResetStartUs; waited += kResetStartPollUs) {
        if (plat::In8(Ports().statusPort) == kNoAnswer) return true;
        plat::StallUs(kResetStartPollUs);
    }
    Say("\nThe EC did not reset, Please Check again!\n");
    return false;
}

bool WaitEcBack() {
    for (uint32_t waited = 0; waited < kResetWaitUs; waited += kResetBackPollUs) {
        const uint8_t status = plat::In8(Ports().statusPort);
        if (status != kNoAnswer && !(status & kStatusIbf)) return true;
        plat::StallUs(kResetBackPollUs);
    }
    Say("\nThe EC did not come back after its reset, Please Check again!\n");
    return false;
}

bool CheckPorts() {
    if (plat::In8(Ports().dataPort) != kNoAnswer) return true;
    if (plat::In8(Ports().statusPort) != kNoAnswer) return true;
    Say("Please Check IO port %s first!!!\n",
        Ports().statusPort == kPorts686C.statusPort ? "686C" : "6266");
    plat::FlushOutput();
    plat::GetChar();
    return false;
}

bool DrainOutput() {
    for (int i = 0; i < kDrainLimit; ++i) {
        if (!(plat::In8(Ports().statusPort) & kStatusObf)) return true;
        plat::In8(Ports().dataPort);
    }
    Say("\nEC output buffer stays full, Please Check again!\n");
    return false;
}

}  // namespace gorvi
