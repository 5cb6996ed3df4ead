// The host's traffic on a bench board's port bus, as the bus trace reports it: the port
// operations themselves, and the same read as register operations through an index window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/harness/board.h"
#include "bench/models/port_trace.h"
#include "platform/platform.h"

namespace ectest {

class WindowTrace {
  public:
    explicit WindowTrace(bench::Board& board, uint16_t base = bench::IndexWindow::kDefaultBase)
        : bus_(board.Bus()), base_(base) {
        bus_.SetTrace([this](const bench::PortEvent& event) { Record(event); });
    }
    ~WindowTrace() { bus_.SetTrace({}); }
    WindowTrace(const WindowTrace&) = delete;
    WindowTrace& operator=(const WindowTrace&) = delete;

    void Clear() {
        ports_.clear();
        registers_.clear();
    }

    // The port operations, times left out so that tables of expected traffic compare.
    const std::vector<bench::PortEvent>& Ports() const { return ports_; }

    // One line a data-port access: "R FF00 A1" or "W FF1D 03", with the address the window had
    // selected.
    const std::string& Registers() const { return registers_; }

  private:
    void Record(bench::PortEvent event) {
        event.timeUs = 0;
        ports_.push_back(event);
        uint16_t offset = static_cast<uint16_t>(event.port - base_);
        if (event.write && offset == 1) high_ = static_cast<uint8_t>(event.value);
        if (event.write && offset == 2) low_ = static_cast<uint8_t>(event.value);
        if (offset != 3) return;
        char line[16];
        plat::Format(line, sizeof line, "%c %02X%02X %02X\n", event.write ? 'W' : 'R', high_, low_,
                     static_cast<unsigned>(event.value));
        registers_ += line;
    }

    bench::PortBus& bus_;
    uint16_t base_;
    uint8_t high_ = 0;
    uint8_t low_ = 0;
    std::vector<bench::PortEvent> ports_;
    std::string registers_;
};

}  // namespace ectest
