// The engine record's common first step and the bootstrap engine's tag.
#include "flashtool/flash_engine.h"

#include "ecaccess/register_helpers.h"

namespace {

constexpr char kBootstrapTag[5] = {'B', 'S', 'C', ' ', '\0'};
constexpr uint8_t kWatchdogValue = 0x48;

void DetachEngine(FlashEngine* engine) {
    engine->conn = nullptr;
}

}  // namespace

int BaseEngineInit(FlashEngine* engine, EcConnection* conn) {
    engine->conn = conn;
    engine->tag[0] = '\0';
    engine->destroy = DetachEngine;
    // The result is ignored, so a failed watchdog write does not stop the creation.
    WriteReg(conn, conn->map.regWdt, kWatchdogValue);
    return 1;
}

// Has to run after BaseEngineInit, which clears the tag's first byte.
void SetBootstrapTag(FlashEngine* engine) {
    for (size_t i = 0; i < sizeof kBootstrapTag; ++i)
        engine->tag[i] = kBootstrapTag[i];
}

bool IsBootstrapEngine(const FlashEngine* engine) {
    // An engine with a cleared tag already differs at the first byte, so its remaining tag bytes,
    // which BaseEngineInit does not set, are not read.
    for (size_t i = 0; i < sizeof kBootstrapTag; ++i) {
        if (engine->tag[i] != kBootstrapTag[i]) return false;
    }
    return true;
}
