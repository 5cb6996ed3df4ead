// Which EC registers a fault planted on a board reached, followed on the port bus through the
// board's index window: the data-port accesses whose byte the fault garbled or lost, and those
// that a lost or garbled address byte sent elsewhere. Sweeps use it to tell what a fault did
// that no tool on the host side of the window could see.
//
//   auto reach = std::make_unique<bench::FaultReach>(*board);
//   board->Bus().SetTrace([r = reach.get()](const bench::PortEvent& e) { r->See(e); });
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "bench/harness/board.h"
#include "bench/models/index_window.h"

namespace bench {

// A data-port access of the index window that the planted fault reached: the EC address the tool
// meant (from its writes to the address ports) and the one the window latched (a lost or garbled
// address byte sends the accesses after it elsewhere until the tool writes that byte again).
struct Reached {
    uint16_t meant;
    uint16_t landed;
    bool write;
    uint8_t value;      // as the tool wrote it, or as it got it
    int previousWrite;  // the value of the tool's access to `meant` before, if a write; else -1
};

// The accesses the planted fault reached: the faulted operation itself when it is a data-port
// access, and every data-port access whose meant and latched addresses differ. The faulted port
// operation itself is kept too, whatever port it went to.
class FaultReach {
  public:
    explicit FaultReach(Board& board);

    void See(const PortEvent& e);

    const std::vector<Reached>& Accesses() const { return reached_; }
    // The port operation the fault met, as the tool made it (none: it never fired).
    const std::optional<PortEvent>& FaultedOp() const { return faultedOp_; }
    // The fault met a read of the window's data port: a byte the tool read from the EC.
    bool FaultMetDataRead() const;
    // Nothing reaches the EC any more: its window stopped answering.
    bool Silenced() const;

  private:
    Board& board_;
    IndexWindow& window_;
    size_t fired_ = 0;
    uint8_t high_ = 0;
    uint8_t low_ = 0;
    std::vector<int> lastWrite_;  // by EC address
    std::vector<Reached> reached_;
    std::optional<PortEvent> faultedOp_;
};

// The reach of the board a sweep is running: a sweep makes one board at a time and checks it
// before it makes the next.
using ReachSlot = std::shared_ptr<std::unique_ptr<FaultReach>>;

}  // namespace bench
