// Faults planted on a simulated board: the Nth operation of a class is corrupted or lost, or the
// device it reaches stops answering from then on. The plan also counts every operation of each
// class, so a sweep can run a flow once clean to learn how many steps it has and then put a fault
// at every one of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// The classes of operations a fault can be aimed at. Port operations are counted by the port bus
// (a 16- or 32-bit access is one operation); EC register operations by the device that carries
// them (an index window counts one per data-port access); USB bytes by the FTDI chip that takes
// or sends them (ftdi_chip.h); SMBus transactions by the segment that carries them
// (smbus_segment.h).
enum class OpClass : uint8_t { PortRead, PortWrite, EcRead, EcWrite, UsbOut, UsbIn, Smbus };
constexpr size_t kOpClassCount = 7;

const char* OpClassName(OpClass op);

enum class FaultAction : uint8_t {
    Corrupt,        // XOR the mask into the value read or written
    Drop,           // a read returns 0xFF, a write is lost
    StopAnswering,  // from this operation on, the device's ports read 0xFF and ignore writes
};

const char* FaultActionName(FaultAction action);

struct Fault {
    OpClass op = OpClass::PortRead;
    uint64_t nth = 1;  // 1 = the first operation of the class that falls in [first, last]
    FaultAction action = FaultAction::Drop;
    uint8_t mask = 0xFF;  // for Corrupt
    // Where the operation goes: the port for port operations, the EC address for EC operations,
    // the FTDI chip's number on the board for USB bytes, 4 × the EC's number + the bus for SMBus
    // transactions.
    uint32_t first = 0;
    uint32_t last = 0xFFFF;

    std::string Describe() const;  // e.g. "drop EC read #12"
};

struct OpCounts {
    std::array<uint64_t, kOpClassCount> n{};
    uint64_t operator[](OpClass op) const { return n[static_cast<size_t>(op)]; }
    uint64_t& operator[](OpClass op) { return n[static_cast<size_t>(op)]; }
    uint64_t Total() const {
        uint64_t total = 0;
        for (uint64_t c : n)
            total += c;
        return total;
    }
};

// What a fault does to the operation that met it.
struct FaultHit {
    FaultAction action;
    uint8_t mask;
};

class FaultPlan {
  public:
    void Add(const Fault& fault);
    void Clear();  // removes the faults, keeps the counts
    bool Empty() const { return planted_.empty(); }
    size_t Size() const { return planted_.size(); }

    // Counts one operation of class op going to `where` and returns the fault it meets, if any.
    // Every bus operation of a run comes here: with nothing planted it is a count and a branch.
    std::optional<FaultHit> Next(OpClass op, uint32_t where) {
        ++counts_[op];
        if (planted_.empty()) return std::nullopt;
        return Meet(op, where);
    }
    // Counts one operation where the caller has seen that no fault is planted.
    void Count(OpClass op) { ++counts_[op]; }

    const OpCounts& Counts() const { return counts_; }
    void ResetCounts();
    // How many operations of its class inside its range the fault planted `index`-th has seen
    // (a fault whose nth is never reached thus counts the operations of a range).
    uint64_t Seen(size_t index) const { return planted_.at(index).seen; }
    // How many planted faults have fired so far.
    size_t Fired() const { return fired_; }

  private:
    std::optional<FaultHit> Meet(OpClass op, uint32_t where);

    struct Planted {
        Fault fault;
        uint64_t seen = 0;  // operations of its class inside its range so far
    };
    std::vector<Planted> planted_;
    OpCounts counts_;
    size_t fired_ = 0;
};

}  // namespace bench
