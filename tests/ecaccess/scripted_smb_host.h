// A first EC for the kind-1 tunnel's tests, written from the controller's side: flat memory
// behind an EcBus with the SMB controllers at 0xFF90 and 0xFFD0 and the FSMB controllers at
// 0x1600 and 0x1700. Writing a controller's protocol register carries out the request it holds
// on the bus its registers select, against SMBus devices that speak the register-access
// protocol, and the done bit and code show in the status register after a chosen number of
// polls. Every access of the tool is logged and costs virtual time; one access can be made to
// fail.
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
#include "tests/ecaccess/scripted_first_ec.h"

namespace ectest {

class ScriptedSmbHost {
  public:
    static constexpr uint64_t kAccessUs = ectest::InnerAccessLog::kAccessUs;

    ScriptedSmbHost(plat::VirtualClock& clock, uint16_t chipId) : clock_(clock) {
        conn_.chipId = chipId;
    }
    ScriptedSmbHost(const ScriptedSmbHost&) = delete;
    ScriptedSmbHost& operator=(const ScriptedSmbHost&) = delete;

    EcConnection* Connection() { return &conn_; }
    std::array<uint8_t, 0x10000>& Mem() { return mem_; }
    void Attach(int bus, SmbdDevice* device) { devices_[bus].push_back(device); }

    // "W FF95 00", "R FF99 80"; a failed access is "!W FF95".
    const std::string& Log() const { return access_.Text(); }
    // "bus 0 C0 rd-block 88 n=8": the transactions carried out, with the count register.
    const std::string& Transactions() const { return transactions_; }
    void ClearLogs() {
        access_.Clear();
        transactions_.clear();
    }
    uint64_t Accesses() const { return access_.Accesses(); }
    int TransactionCount() const { return count_; }

    void AnswerAfterPolls(int polls) { answerAfter_ = polls; }
    void NeverServe() { serving_ = false; }
    // The nth transaction from now ends with this code.
    void StatusOfTransaction(int nth, uint8_t code) {
        forcedAt_ = count_ + nth;
        forcedCode_ = code;
    }
    void FailAccess(uint64_t nth) { access_.FailAt(nth); }
    // Called at every access, before it is carried out.
    void OnAccess(void (*hook)(void*), void* ctx) {
        hook_ = hook;
        hookCtx_ = ctx;
    }

  private:
    struct Controller {
        uint16_t base;
        uint8_t protocol, status, slave, command, data, count;
    };
    static constexpr Controller kControllers[] = {
        {0xFF90, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x2C},
        {0xFFD0, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x2C},
        {0x1600, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x3C},
        {0x1700, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x3C},
    };

    friend struct LoggedBus<ScriptedSmbHost>;

    InnerAccessLog& AccessLog() { return access_; }
    bool TakeAccess() {
        if (hook_) hook_(hookCtx_);
        return access_.Take();
    }

    uint8_t ReadByte(uint16_t addr) {
        if (pendingStatus_ && addr == pendingStatus_ && polls_-- <= 0) {
            mem_[addr] = static_cast<uint8_t>(0x80 | code_);
            pendingStatus_ = 0;
        }
        return mem_[addr];
    }

    void WriteByte(uint16_t addr, uint8_t value) {
        mem_[addr] = value;
        if (!serving_) return;
        for (const Controller& c : kControllers) {
            if (addr == c.base + c.protocol) Serve(c, value);
        }
    }

    // The bus a controller's registers select: the second port of a pair by B+3 (SMB) or by the
    // pins (FSMB).
    int BusOf(const Controller& c) const {
        if (c.base == 0xFF90) return mem_[0xFF93] == 0xC2 ? 1 : 0;
        if (c.base == 0xFFD0) return mem_[0xFFD3] == 0xC2 ? 3 : 2;
        if (c.base == 0x1600) return (mem_[0x78] & 0x03) == 0x01 ? 1 : 0;
        return (mem_[0x78] & 0x0C) == 0x0C ? 3 : 2;
    }

    void Serve(const Controller& c, uint8_t protocol) {
        static const std::map<uint8_t, const char*> kNames = {
            {0x06, "wr-byte"}, {0x07, "rd-byte"},  {0x08, "wr-word"},
            {0x09, "rd-word"}, {0x0A, "wr-block"}, {0x0B, "rd-block"}};
        auto name = kNames.find(protocol);
        if (name == kNames.end()) return;  // 0: the controller left idle
        int bus = BusOf(c);
        uint8_t slave = mem_[c.base + c.slave];
        uint8_t command = mem_[c.base + c.command];
        uint8_t countReg = mem_[c.base + c.count];
        int n = protocol <= 0x07 ? 1 : protocol <= 0x09 ? 2 : (countReg ? countReg : 32);
        ++count_;
        uint8_t code = Carry(bus, slave, protocol, command, c.base + c.data, n);
        if (count_ == forcedAt_) code = forcedCode_;
        char line[64];
        plat::Format(line, sizeof line, "bus %d %02X %s %02X", bus, slave, name->second, command);
        transactions_ += line;
        if ((protocol & 1) == 0 && n <= 4) {
            for (int i = 0; i < n; ++i) {
                plat::Format(line, sizeof line, i ? " %02X" : " [%02X", mem_[c.base + c.data + i]);
                transactions_ += line;
            }
            transactions_ += "]";
        }
        plat::Format(line, sizeof line, " n=%d\n", countReg);
        transactions_ += line;
        mem_[c.base + c.status] = 0x00;
        pendingStatus_ = static_cast<uint16_t>(c.base + c.status);
        polls_ = answerAfter_;
        code_ = code;
    }

    SmbdDevice* Find(int bus, uint8_t slave) {
        for (SmbdDevice* device : devices_[bus]) {
            if (device->Address() == slave) return device;
        }
        return nullptr;
    }

    uint8_t Carry(int bus, uint8_t slave, uint8_t protocol, uint8_t command, uint16_t data, int n) {
        SmbdDevice* device = Find(bus, slave);
        if (!device) return 0x10;
        bool write = (protocol & 1) == 0;
        if (write && command == 0x00) {
            device->pointer = static_cast<uint16_t>(mem_[data] << 8 | mem_[data + 1]);
            return 0;
        }
        if (write) {
            for (int i = 0; i < n; ++i)
                device->mem[device->pointer++] = mem_[data + i];
            return 0;
        }
        if ((command & 0x80) == 0) return 0x12;
        for (int i = 0; i < n; ++i)
            mem_[data + i] = device->mem[device->pointer++];
        return 0;
    }

    plat::VirtualClock& clock_;
    std::array<uint8_t, 0x10000> mem_{};
    std::map<int, std::vector<SmbdDevice*>> devices_;
    EcBus bus_ = LoggedBus<ScriptedSmbHost>::Of(this);
    EcConnection conn_{&bus_, 0x5D10, 0xC0, {}};
    ectest::InnerAccessLog access_{clock_};
    std::string transactions_;
    int answerAfter_ = 0;
    bool serving_ = true;
    int count_ = 0;
    int forcedAt_ = 0;
    uint8_t forcedCode_ = 0;
    uint16_t pendingStatus_ = 0;
    int polls_ = 0;
    uint8_t code_ = 0;
    void (*hook_)(void*) = nullptr;
    void* hookCtx_ = nullptr;
};

}  // namespace ectest
