// An EC chip as its index window (or any other host-side path into it) sees it: one flat 64 KiB
// space of registers, SRAM and XRAM addressed by 16 bits, with the behaviour of the registers the
// host tools rely on:
//  - the chip-ID and revision registers of the chip's family (see the table in ec_chip.cpp);
//  - the read-only registers 0xFF00 and 0xFF19, which keep their value when written, so that a
//    window check that writes a complement and reads back sees the value unchanged;
//  - the ID-hiding bits: while bit 2 of 0xFF1D is set (and, on the families that have it, bit 3
//    of 0xFF17), the ID registers 0xFF1E/0xFF1F read 0x00;
//  - everything else (0x143F, 0x1027, SRAM, XRAM, ...) is plain memory.
// Other models (SPI host, SMBus controllers, embedded-flash controller) claim address ranges with
// AttachRegisters and then see every access to them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bench/models/address_map.h"

namespace bench {

// A block of EC registers implemented by another model.
class RegisterDevice {
  public:
    virtual ~RegisterDevice() = default;
    virtual uint8_t ReadRegister(uint16_t addr) = 0;
    virtual void WriteRegister(uint16_t addr, uint8_t value) = 0;
    // What the device saw the host do against its protocol, one line each, in order.
    virtual std::vector<std::string> Problems() const { return {}; }
    // The board's power goes: what the device is doing stops where it stands (a flash keeps its
    // cells part-way through an erase or program). Nothing is asked of it afterwards.
    virtual void PowerLost() {}
};

struct EcCounters {
    uint64_t reads = 0;
    uint64_t writes = 0;
    uint64_t Total() const { return reads + writes; }
};

// Where a family keeps its identification.
struct EcIdLayout {
    uint16_t idHigh;
    uint16_t idLow;
    uint16_t revision;
    bool hidesWithFf17;  // bit 3 of 0xFF17 also hides the ID in 0xFF1E/0xFF1F
};

class EcChip {
  public:
    static constexpr size_t kSpaceSize = 0x10000;
    static constexpr uint16_t kRegRevision = 0xFF00;   // read-only
    static constexpr uint16_t kRegReadOnly2 = 0xFF19;  // read-only
    static constexpr uint16_t kRegIdHide = 0xFF1D;     // bit 2 hides the ID
    static constexpr uint16_t kRegIdHide2 = 0xFF17;    // bit 3 hides the ID on some families
    static constexpr uint16_t kRegIdHigh = 0xFF1E;
    static constexpr uint16_t kRegIdLow = 0xFF1F;
    static constexpr uint8_t kIdHideBit = 0x04;
    static constexpr uint8_t kIdHide2Bit = 0x08;
    // What 0xFF19 holds on every chip.
    static constexpr uint8_t kReadOnly2Value = 0x03;

    // A chip with the given ID and revision; its family follows from the ID.
    EcChip(uint16_t chipId, uint8_t revision);
    // A chip from the built-in presets, with the revision the preset gives (0xA0 for an ID that
    // has no preset).
    static std::unique_ptr<EcChip> FromChipId(uint16_t chipId);
    // 64 KiB of ordinary memory behind a window: no ID, no read-only registers (0xFF00 and 0xFF19
    // take any write). A window check must reject it.
    static std::unique_ptr<EcChip> PlainMemory();

    // The revision the presets give this ID, if it has a preset.
    static std::optional<uint8_t> PresetRevision(uint16_t chipId);
    // The chip IDs that have presets.
    static std::span<const uint16_t> PresetIds();
    // The family layout of an ID.
    static EcIdLayout IdLayoutOf(uint16_t chipId);

    uint16_t ChipId() const { return chipId_; }
    uint8_t Revision() const { return revision_; }
    bool IsPlainMemory() const { return plain_; }
    const EcIdLayout& IdLayout() const { return layout_; }

    // Accesses as the host makes them (through a window, a tunnel, a debug interface): counted,
    // with every register behaviour.
    uint8_t Read(uint16_t addr);
    void Write(uint16_t addr, uint8_t value);

    // Direct access for tests and other models: not counted, no behaviour (a read-only register
    // can be given a value, the ID registers can be changed, the hiding bits set).
    uint8_t Peek(uint16_t addr) const { return mem_[addr]; }
    void Poke(uint16_t addr, uint8_t value) { mem_[addr] = value; }
    std::span<uint8_t> Memory() { return mem_; }
    std::span<const uint8_t> Memory() const { return mem_; }

    // The registers the host cannot change: the ID block, the revision and the read-only ones.
    std::span<const uint16_t> ReadOnlyRegisters() const { return readOnly_; }

    // True while the ID registers 0xFF1E/0xFF1F read 0x00 because a hiding bit is set.
    bool IdHidden() const;

    // Hands every access to [first, first + count) to `device` (not owned; it must outlive the
    // chip's use). A later claim covering the same address takes precedence.
    void AttachRegisters(uint16_t first, uint16_t count, RegisterDevice* device);
    // Keeps `device` for as long as the chip lives (it still claims its registers itself).
    template <class T>
    T& Keep(std::unique_ptr<T> device) {
        T& kept = *device;
        kept_.push_back(std::move(device));
        return kept;
    }
    // The first device of type T the chip keeps, or null.
    template <class T>
    T* FindRegisters() const {
        for (const auto& d : kept_) {
            if (auto* t = dynamic_cast<T*>(d.get())) return t;
        }
        return nullptr;
    }
    // The protocol problems of every device that claims registers of the chip, in the order the
    // devices first claimed, each line led by the chip's ID.
    std::vector<std::string> Problems() const;
    // The board's power goes: every device the chip keeps is told (RegisterDevice::PowerLost).
    void PowerLost();

    const EcCounters& Counters() const { return counters_; }
    void ResetCounters() { counters_ = {}; }

  private:
    struct Claim {
        uint16_t first;
        uint16_t count;
        RegisterDevice* device;
    };
    EcChip();  // plain memory
    RegisterDevice* Claimed(uint16_t addr) const { return claimed_.At(addr); }
    bool IsReadOnly(uint16_t addr) const;
    bool IsHiddenId(uint16_t addr) const;
    void PlaceId();

    uint16_t chipId_ = 0;
    uint8_t revision_ = 0;
    bool plain_ = false;
    EcIdLayout layout_{};
    std::vector<uint8_t> mem_;
    std::vector<uint16_t> readOnly_;
    std::vector<Claim> claims_;            // in the order they were made
    AddressMap<RegisterDevice> claimed_;  // the device of the latest claim at each address
    std::vector<std::unique_ptr<RegisterDevice>> kept_;
    EcCounters counters_;
};

}  // namespace bench
