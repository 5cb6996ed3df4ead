// A first EC for the tunnel's tests, written from the firmware's side: flat memory behind an
// EcBus, whose firmware serves the two SRAM mailboxes (0xF900 started by 0x20 + bus in EXTCMD
// after 0x08 in 0xFF13; 0xF460 started by 0x80 + bus in 0xF32B) against SMBus devices that
// speak the register-access protocol. Every access of the tool is logged and costs virtual
// time; the firmware can answer late, never, or with a chosen status code, and one access can
// be made to fail.
#pragma once

#include "tests/ecaccess/inner_access_log.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ecaccess/ec_connection.h"
#include "platform/platform.h"
#include "platform/virtual_clock.h"

namespace ectest {

// A second EC's SMBus device: 64 KiB behind a register pointer, at an address its own SMBDADR
// register holds.
struct SmbdDevice {
    std::vector<uint8_t> mem = std::vector<uint8_t>(0x10000, 0);
    uint16_t pointer = 0;
    uint16_t adrRegister = 0x1B14;
    uint8_t Address() const { return mem[adrRegister]; }
};

class ScriptedFirstEc {
  public:
    static constexpr uint64_t kAccessUs = ectest::InnerAccessLog::kAccessUs;

    explicit ScriptedFirstEc(plat::VirtualClock& clock) : clock_(clock) {}
    ScriptedFirstEc(const ScriptedFirstEc&) = delete;
    ScriptedFirstEc& operator=(const ScriptedFirstEc&) = delete;

    EcConnection* Connection() { return &conn_; }
    std::array<uint8_t, 0x10000>& Mem() { return mem_; }

    // Devices on bus `bus`; the address is the device's own SMBDADR byte.
    void Attach(int bus, SmbdDevice* device) { devices_[bus].push_back(device); }

    // Accesses, one line a call: "W F904 12 34", "R F901 80"; a failed one is led by '!'.
    const std::string& Log() const { return access_.Text(); }
    // Transactions the firmware carried out, one line each: "bus 1 C0 wr-word 00 [12 34] n=2".
    const std::string& Transactions() const { return transactions_; }
    int TransactionCount() const { return transactionCount_; }
    void ClearLogs() {
        access_.Clear();
        transactions_.clear();
        transactionCount_ = 0;
    }
    uint64_t Accesses() const { return access_.Accesses(); }

    // The done bit comes after this many status reads of each request.
    void AnswerAfterPolls(int polls) { answerAfter_ = polls; }
    // The firmware leaves every request alone.
    void NeverServe() { serving_ = false; }
    // The nth transaction from now (1: the next) ends with this status code.
    void StatusOfTransaction(int nth, uint8_t code) {
        forcedAt_ = transactionCount_ + nth;
        forcedCode_ = code;
    }
    // The nth access from now (1: the next) fails.
    void FailAccess(uint64_t nth) { access_.FailAt(nth); }

  private:
    struct Pending {
        uint16_t base;
        int polls;  // status reads left before the done bit
        uint8_t status;
    };

    friend struct LoggedBus<ScriptedFirstEc>;

    InnerAccessLog& AccessLog() { return access_; }
    bool TakeAccess() {
        return access_.Take();
    }

    uint8_t ReadByte(uint16_t addr) {
        if (pending_.base && addr == pending_.base + 1 && pending_.polls-- <= 0) {
            mem_[addr] = static_cast<uint8_t>(0x80 | pending_.status);
            pending_ = {};
        }
        return mem_[addr];
    }

    void WriteByte(uint16_t addr, uint8_t value) {
        mem_[addr] = value;
        if (!serving_) return;
        if (addr == 0xFF10 && mem_[0xFF13] == 0x08 && value >= 0x20 && value <= 0x23) {
            Serve(0xF900, value - 0x20);
        }
        if (addr == 0xF32B && value >= 0x80 && value <= 0x83) Serve(0xF460, value - 0x80);
    }

    // Carries out the request in the block at `base` on `bus`; the done bit and the code show
    // once the tool has polled the status answerAfter_ times.
    void Serve(uint16_t base, int bus) {
        uint8_t protocol = mem_[base];
        uint8_t slave = mem_[base + 2];
        uint8_t command = mem_[base + 3];
        int count = protocol == 0x06 || protocol == 0x07   ? 1
                    : protocol == 0x08 || protocol == 0x09 ? 2
                                                           : mem_[base + 36];
        ++transactionCount_;
        uint8_t status = Carry(bus, slave, protocol, command, base + 4, count);
        if (transactionCount_ == forcedAt_) status = forcedCode_;
        Record(bus, slave, protocol, command, base + 4, count);
        mem_[base + 1] = 0x00;
        pending_ = {base, answerAfter_, status};
    }

    SmbdDevice* Find(int bus, uint8_t slave) {
        for (SmbdDevice* device : devices_[bus]) {
            if (device->Address() == slave) return device;
        }
        return nullptr;
    }

    // The device's side of the register-access protocol; the SMBus status code of the
    // transaction.
    uint8_t Carry(int bus, uint8_t slave, uint8_t protocol, uint8_t command, uint16_t data,
                  int count) {
        SmbdDevice* device = Find(bus, slave);
        if (!device) return 0x10;
        bool write = (protocol & 1) == 0;
        if (write && command == 0x00) {
            device->pointer = static_cast<uint16_t>(mem_[data] << 8 | mem_[data + 1]);
            return 0;
        }
        if (write) {
            for (int i = 0; i < count; ++i)
                device->mem[device->pointer++] = mem_[data + i];
            return 0;
        }
        if ((command & 0x80) == 0) return 0x12;
        for (int i = 0; i < count; ++i)
            mem_[data + i] = device->mem[device->pointer++];
        return 0;
    }

    void Record(int bus, uint8_t slave, uint8_t protocol, uint8_t command, uint16_t data,
                int count) {
        static const std::map<uint8_t, const char*> kNames = {
            {0x06, "wr-byte"}, {0x07, "rd-byte"},  {0x08, "wr-word"},
            {0x09, "rd-word"}, {0x0A, "wr-block"}, {0x0B, "rd-block"}};
        auto name = kNames.find(protocol);
        char line[64];
        plat::Format(line, sizeof line, "bus %d %02X %s %02X", bus, slave,
                     name == kNames.end() ? "?" : name->second, command);
        transactions_ += line;
        if ((protocol & 1) == 0 && command != 0x00 && count > 4) {
            plat::Format(line, sizeof line, " [%d bytes]", count);
            transactions_ += line;
        } else if ((protocol & 1) == 0) {
            transactions_ += " [";
            for (int i = 0; i < count; ++i) {
                plat::Format(line, sizeof line, i ? " %02X" : "%02X", mem_[data + i]);
                transactions_ += line;
            }
            transactions_ += "]";
        }
        plat::Format(line, sizeof line, " n=%d\n", mem_[data + 32]);
        transactions_ += line;
    }

    plat::VirtualClock& clock_;
    std::array<uint8_t, 0x10000> mem_{};
    std::map<int, std::vector<SmbdDevice*>> devices_;
    EcBus bus_ = LoggedBus<ScriptedFirstEc>::Of(this);
    EcConnection conn_{&bus_, 0x5D10, 0xC0, {}};
    ectest::InnerAccessLog access_{clock_};
    std::string transactions_;
    int transactionCount_ = 0;
    int answerAfter_ = 0;
    bool serving_ = true;
    int forcedAt_ = 0;
    uint8_t forcedCode_ = 0;
    Pending pending_{};
};

}  // namespace ectest
