#include "console/script_runner.h"

#include <algorithm>
#include <string>

#include "console/script_file.h"
#include "ecaccess/transport_table.h"
#include "hostio/port_pass_through.h"
#include "platform/platform.h"
#include "platform/result_record.h"

namespace {

// A wait polls, then sleeps at most this long before the next poll.
constexpr uint32_t kPollStepMs = 50;

uint32_t Apply(ScriptOp op, uint32_t current, uint32_t value) {
    if (op == ScriptOp::And) return current & value;
    if (op == ScriptOp::Or) return current | value;
    return value;
}

void PrintValue(uint32_t value, int width) {
    record::NormalOutput normal;
    if (width == 1) plat::Printf("%02X\n", static_cast<unsigned>(value));
    if (width == 2) plat::Printf("%04X\n", static_cast<unsigned>(value));
    if (width == 4) plat::Printf("%08lX\n", static_cast<unsigned long>(value));
}

// Polls `read` until (value & mask) == value wanted, for `ms` milliseconds in steps of at most
// kPollStepMs; with 0 ms it gives up at once, without a poll. -1 when a read failed or an
// interrupt is waiting to end the program.
template <class Read>
int PollUntil(const ScriptCommand& command, Read read) {
    for (uint32_t left = command.ms; left != 0;) {
        uint32_t value = 0;
        if (plat::InterruptPending() || !read(&value)) return -1;
        if ((value & command.mask) == command.value) return 1;
        uint32_t step = std::min(left, kPollStepMs);
        plat::SleepMs(step);
        left -= step;
    }
    return 0;
}

int WaitEc(EcConnection* conn, const ScriptCommand& command) {
    // Over the fake chip no firmware could change a byte while we wait.
    if (TraitsOf(conn).answersAtOnce) return 1;
    int got = PollUntil(command, [&](uint32_t* value) {
        uint8_t byte = 0;
        if (!ReadRegs(conn, command.addr, &byte, 1)) return false;
        *value = byte;
        return true;
    });
    if (got == 0) {
        plat::Printf("Wait reg/SRAM %04X bitMask %02X to be %02X timeout %d millisecond!\n",
                     static_cast<unsigned>(command.addr), static_cast<unsigned>(command.mask),
                     static_cast<unsigned>(command.value), static_cast<int>(command.ms));
    }
    return got > 0;
}

void PrintPortTimeout(const ScriptCommand& command) {
    auto port = static_cast<unsigned>(command.addr);
    auto ms = static_cast<int>(command.ms);
    if (command.width == 1) {
        plat::Printf("Wait port %04X portMask %02X to be %02X timeout %d millisecond!\n", port,
                     static_cast<unsigned>(command.mask), static_cast<unsigned>(command.value), ms);
    }
    if (command.width == 2) {
        plat::Printf("Wait port %04X portMask %04X to be %04X timeout %d millisecond!\n", port,
                     static_cast<unsigned>(command.mask), static_cast<unsigned>(command.value), ms);
    }
    if (command.width == 4) {
        plat::Printf("Wait port %04X portMask %08lX to be %08lX timeout %d millisecond!\n", port,
                     static_cast<unsigned long>(command.mask),
                     static_cast<unsigned long>(command.value), ms);
    }
}

// A port wait that times out says so, and the script goes on.
void WaitPort(EcConnection* conn, const ScriptCommand& command) {
    auto port = static_cast<uint16_t>(command.addr);
    int got = PollUntil(command, [&](uint32_t* value) {
        *value = ReadPort(conn, port, command.width);
        return true;
    });
    if (!got) PrintPortTimeout(command);
}

int RunEcCommand(EcConnection* conn, const ScriptCommand& command) {
    if (command.op == ScriptOp::Wait) return WaitEc(conn, command);
    uint8_t byte = 0;
    if (command.op != ScriptOp::Write && !ReadRegs(conn, command.addr, &byte, 1)) return 0;
    if (command.op == ScriptOp::Read) {
        PrintValue(byte, 1);
        return 1;
    }
    byte = static_cast<uint8_t>(Apply(command.op, byte, command.value));
    return WriteRegs(conn, command.addr, &byte, 1);
}

void RunPortCommand(EcConnection* conn, const ScriptCommand& command) {
    if (command.op == ScriptOp::Wait) {
        WaitPort(conn, command);
        return;
    }
    auto port = static_cast<uint16_t>(command.addr);
    uint32_t value = 0;
    if (command.op != ScriptOp::Write) value = ReadPort(conn, port, command.width);
    if (command.op == ScriptOp::Read) {
        PrintValue(value, command.width);
        return;
    }
    WritePort(conn, port, Apply(command.op, value, command.value), command.width);
}

}  // namespace

int RunScriptCommand(EcConnection* conn, const ScriptCommand& command) {
    if (command.op == ScriptOp::Echo) {
        plat::PutText(command.text.data(), command.text.size());
        plat::PutText("\n", 1);
        return 1;
    }
    if (command.op == ScriptOp::Delay) {
        plat::SleepMs(command.ms);
        return 1;
    }
    if (command.port) {
        RunPortCommand(conn, command);
        return 1;
    }
    return RunEcCommand(conn, command);
}

int RunScript(EcConnection* conn, const char* path) {
    ScriptFile file;
    if (!file.Open(path)) {
        plat::Printf("Invalid script file: %s\n", path);
        return 0;
    }
    ScriptCommand command;
    std::string errText;
    while (ReadScriptLine(file, &command, &errText)) {
        // A held interrupt (the link must be put back first) stops the script between lines.
        if (plat::InterruptPending() || !RunScriptCommand(conn, command)) return 0;
    }
    if (errText.empty()) return 1;
    plat::PutText(errText.data(), errText.size());
    plat::PutText("\n", 1);
    return 0;
}
