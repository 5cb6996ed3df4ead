// A scripted port space for the protocol tests: every access is recorded in order, and each port
// reads from its own script, then its idle value once the script is used up.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace gorvi_test {

struct PortOp {
    bool write;
    uint16_t port;
    uint8_t value;
    bool operator==(const PortOp&) const = default;
};

inline PortOp R(uint16_t port, uint8_t value) {
    return {false, port, value};
}
inline PortOp W(uint16_t port, uint8_t value) {
    return {true, port, value};
}

std::string Describe(const std::vector<PortOp>& ops);

class ScriptedPorts {
  public:
    ScriptedPorts();
    ~ScriptedPorts();

    void Script(uint16_t port, std::vector<uint8_t> values);
    void Idle(uint16_t port, uint8_t value) { idle_[port] = value; }

    const std::vector<PortOp>& Log() const { return log_; }
    std::vector<uint8_t> Written(uint16_t port) const;
    size_t Reads(uint16_t port) const;
    void ClearLog() { log_.clear(); }
    // Told of every write as it happens (null: no one).
    void OnWrite(std::function<void(uint16_t port, uint8_t value)> hook) { onWrite_ = hook; }

  private:
    static uint8_t In8(void* ctx, uint16_t port);
    static void Out8(void* ctx, uint16_t port, uint8_t value);

    std::map<uint16_t, std::deque<uint8_t>> script_;
    std::map<uint16_t, uint8_t> idle_;
    std::vector<PortOp> log_;
    std::function<void(uint16_t, uint8_t)> onWrite_;
    plat::PortOps ops_;
};

}  // namespace gorvi_test
