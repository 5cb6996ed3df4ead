/*
 * Puts byte queues and a log in place of the platform's port access. The constructor installs
 * static callbacks that get back to the object through the context pointer. In8 and Out8 fill the
 * log that Written and Reads filter.
 */
#include "scripted_ports.h"

#include <cstdio>

namespace gorvi_test {

std::string Describe(const std::vector<PortOp>& ops) {
    std::string text;
    char item[24];
    for (const auto& op : ops) {
        std::snprintf(item, sizeof item, "%s%02X:%02X ", op.write ? "W" : "R", op.port, op.value);
        text += item;
    }
    return text;
}

// Only byte accesses are scripted and logged; wider reads give all ones and wider writes are
// dropped.
ScriptedPorts::ScriptedPorts()
    : ops_{this,
           In8,
           [](void*, uint16_t) -> uint16_t { return 0xFFFF; },
           [](void*, uint16_t) -> uint32_t { return 0xFFFFFFFF; },
           Out8,
           [](void*, uint16_t, uint16_t) {},
           [](void*, uint16_t, uint32_t) {},
           [](void*, uint16_t, uint16_t) { return 0; }} {
    plat::InstallPorts(&ops_);
}

// The platform was given a pointer to the member ops_, so it is withdrawn before the object dies.
ScriptedPorts::~ScriptedPorts() {
    plat::InstallPorts(nullptr);
}

void ScriptedPorts::Script(uint16_t port, std::vector<uint8_t> values) {
    // Replaces whatever an earlier script had left unread.
    script_[port].assign(values.begin(), values.end());
}

std::vector<uint8_t> ScriptedPorts::Written(uint16_t port) const {
    std::vector<uint8_t> values;
    for (const auto& op : log_) {
        if (op.write && op.port == port) values.push_back(op.value);
    }
    return values;
}

size_t ScriptedPorts::Reads(uint16_t port) const {
    size_t n = 0;
    for (const auto& op : log_)
        n += !op.write && op.port == port;
    return n;
}

uint8_t ScriptedPorts::In8(void* ctx, uint16_t port) {
    auto* self = static_cast<ScriptedPorts*>(ctx);
    auto& script = self->script_[port];
    // With script {1, 0} and idle 2, reads give 1, 0, 2, 2; with neither, FF.
    uint8_t value = 0xFF;
    if (!script.empty()) {
        value = script.front();
        script.pop_front();
    } else if (auto idle = self->idle_.find(port); idle != self->idle_.end()) {
        value = idle->second;
    }
    self->log_.push_back(R(port, value));
    return value;
}

void ScriptedPorts::Out8(void* ctx, uint16_t port, uint8_t value) {
    auto* self = static_cast<ScriptedPorts*>(ctx);
    self->log_.push_back(W(port, value));
    // Runs after logging, so the hook finds this write in Log() and can script the reply to the
    // next read.
    if (self->onWrite_) self->onWrite_(port, value);
}

}  // namespace gorvi_test
