// A simulated main board: its virtual clock, its host port bus and the devices on it, the EC
// chips it carries, and an optional state folder in which devices keep their contents from one
// run of a program to the next.
//
//   bench::Board board;
//   bench::EcChip& ec = board.AddIndexedEc(0x4F85);   // EC 0x4F85 behind a window at 0xFF2C
//   board.Install();                                   // the platform's ports and clock are ours
//   ... run the tool ...
//   board.Uninstall();                                 // (or let the destructor do it)
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/harness/ftdi_devices.h"
#include "bench/harness/i2c_dev_nodes.h"
#include "bench/harness/spb_driver_device.h"
#include "bench/models/host_smbus_adapter.h"
#include "bench/models/ec_chip.h"
#include "bench/models/ftdi_chip.h"
#include "bench/models/index_window.h"
#include "bench/models/port_bus.h"
#include "platform/virtual_clock.h"

namespace bench {

// Whether `folder` can keep a board's state: an existing folder this process can write in.
// False with one line in `error` that says why.
bool CheckStateFolder(const std::string& folder, std::string& error);

// The state file in which the embedded flash array of the board's EC number `ecIndex` is kept:
// "ec0-4f85.eflash".
std::string EbdFlashStateName(size_t ecIndex, uint16_t chipId);

class Board {
  public:
    Board();
    ~Board();  // uninstalls, then saves what devices asked to persist
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    plat::VirtualClock& Clock() { return clock_; }
    PortBus& Bus() { return bus_; }
    FaultPlan& Faults() { return bus_.Faults(); }

    // A device on the port bus at [first, first + count); the board owns it. Null (and the
    // device dropped) when a port of the range is already claimed.
    PortDevice* AddDevice(std::unique_ptr<PortDevice> device, uint16_t first, uint16_t count);
    template <class T>
    T* Add(std::unique_ptr<T> device, uint16_t first, uint16_t count) {
        T* typed = device.get();
        return AddDevice(std::move(device), first, count) ? typed : nullptr;
    }
    // A device that takes every port and each access whole (a board answered from a recording);
    // null (and the device dropped) when the board has port devices already.
    WholeAccessDevice* AddWholeAccessDevice(std::unique_ptr<WholeAccessDevice> device);
    // A further port range for a device the board already holds (a device with two port pairs).
    bool AddPorts(PortDevice* device, uint16_t first, uint16_t count);
    // The first device of type T on the board, or null.
    template <class T>
    T* Find() const {
        for (const auto& d : devices_) {
            if (auto* t = dynamic_cast<T*>(d.get())) return t;
        }
        return nullptr;
    }
    // Every device of type T on the board, in the order they were added.
    template <class T>
    std::vector<T*> FindAll() const {
        std::vector<T*> all;
        for (const auto& d : devices_) {
            if (auto* t = dynamic_cast<T*>(d.get())) all.push_back(t);
        }
        return all;
    }

    // EC chips. AddEc only places the chip on the board (another device reaches it);
    // AddIndexedEc also puts an index window for it at `base` (null when those ports are taken),
    // and a chip of an embedded-flash family there carries its controller and flash array, kept
    // in the state folder as EbdFlashStateName. An indexed EC also gets its 8051 and the programs
    // it runs, with the keyboard-controller and ACPI ports when they are free
    // (ec_firmware_board.h), and its SMBus side: four buses, the host controllers and the
    // firmware's request blocks (ec_smbus.h), whose transactions meet the board's fault plan.
    EcChip& AddEc(std::unique_ptr<EcChip> chip);
    EcChip* AddIndexedEc(uint16_t chipId, uint16_t base = IndexWindow::kDefaultBase);
    EcChip* AddIndexedEc(std::unique_ptr<EcChip> chip, uint16_t base = IndexWindow::kDefaultBase);
    // Plain memory behind a window at `base`, which a window check must refuse.
    EcChip* AddPlainWindow(uint16_t base = IndexWindow::kDefaultBase);
    size_t EcCount() const { return chips_.size(); }

    // FTDI chips on the board's USB, with their faults in the board's plan (the chip's number is
    // the `where` of its USB faults); the board owns them. A chip without a serial number is
    // given "FTVUX0NN", NN its number from 01.
    FtdiChip& AddFtdiChip(FtdiChipSetup setup = {});
    size_t FtdiCount() const { return ftdi_.size(); }
    FtdiChip& Ftdi(size_t index = 0) { return *ftdi_.at(index); }
    // The FTDI device interface over those chips: the program runner and bench mode put it in
    // the place of the machine's for a run (ftdi::InstallFtdiDevices).
    FtdiDeviceList& FtdiDevices() { return ftdiDevices_; }

    // Host SMBus adapters (host_smbus_adapter.h), which the host's own interfaces reach: Linux's
    // i2c-dev nodes and Windows' SPB driver, installed with the board (the SPB driver's device
    // goes to the first adapter). An adapter drives `wire` (one of an EC's buses whose pins carry
    // its SMBus device), or, without one, a wire of its own, whose transactions meet the board's
    // fault plan as OpClass::Smbus operations at kHostSmbusWhere + the adapter's number. Null when
    // the number is taken.
    static constexpr uint32_t kHostSmbusWhere = 0x100;
    // The bus number a wire of its own carries in the trace: none of the EC's 0 to 3.
    static constexpr uint8_t kHostWireBus = 4;
    HostSmbusAdapter* AddHostSmbus(const HostSmbusSetup& setup, SmbusSegment* wire = nullptr);
    // The adapter numbered `number`, or null.
    HostSmbusAdapter* HostSmbus(int number) const;
    size_t HostSmbusCount() const { return hostSmbus_.size(); }
    HostSmbusAdapter& HostSmbusAt(size_t index) { return *hostSmbus_.at(index); }
    SpbDriverDevice& SpbDriver() { return spbDriver_; }

    // The protocol problems every device on the board has seen, in the order of the devices,
    // then those of the EC chips' own register devices, then those of the FTDI chips.
    std::vector<std::string> Problems() const;
    // The board goes on running after a tool has ended, as hardware does: the clock advances by
    // kRunOnUs, so that what the chips do lazily in that time (a byte still in an input buffer
    // taken, a watchdog reset carried out) happens before the board's state is judged.
    static constexpr uint64_t kRunOnUs = 100000;
    void RunOn() { clock_.AdvanceUs(kRunOnUs); }

    // The board's power goes once the `nth` port operation from now has happened (0 cancels):
    // every device stops where it stands (a flash keeps its cells as they are, part-way through an
    // erase or program: cells_in_progress.h), nothing answers any more, and the program, which
    // runs on this board, ends there (the access throws PowerCut). The state saved afterwards
    // holds the flashes as the cut left them, and not the EC's RAM.
    void CutPowerAt(uint64_t nth);
    bool PowerWasCut() const { return bus_.PowerWasCut(); }
    EcChip& Ec(size_t index = 0) { return *chips_.at(index); }
    const EcChip& Ec(size_t index = 0) const { return *chips_.at(index); }

    // ---- State kept between runs -------------------------------------------------------------

    // The folder where devices keep their contents; empty: nothing persists. CheckStateFolder
    // tells first whether a folder can be used.
    void SetStateFolder(std::string folder);
    const std::string& StateFolder() const { return stateFolder_; }
    // The file a device named `name` keeps its contents in; empty when there is no state folder.
    std::string StatePath(std::string_view name) const;
    // Keeps `contents` (which must live as long as the board) in the state file `name`: loads it
    // now if the file exists with the same size, and writes it back on SaveState and when the
    // board goes away. Does nothing without a state folder. Only what real hardware keeps
    // belongs here: flash contents, and an EC's RAM while the board stays powered
    // (`withoutPower` false): after a power cut that file is removed instead, so that the next
    // run finds the RAM as it is at power-up.
    void Persist(std::string_view name, std::span<uint8_t> contents, bool withoutPower = true);
    // Writes every persisted block to its file, each through a new file put in the old one's
    // place only once completely written; false if one could not be written, with the reason in
    // SaveError().
    bool SaveState();
    const std::string& SaveError() const { return saveError_; }

    // ---- Installation into the platform layer ------------------------------------------------

    // From here on plat::In8/Out8/... reach this board's bus and plat's clock is its clock.
    void Install();
    // Puts the machine's own ports and clock back (only if this board is installed).
    void Uninstall();
    bool Installed() const { return installed_; }

  private:
    void AddEbdFlash(EcChip& ec, size_t index);
    void PowerLost();
    // The machine's host SMBus interfaces (board_host_smbus_<machine>.cpp).
    void InstallHostSmbus();
    void UninstallHostSmbus();

    struct Persisted {
        std::string name;
        std::span<uint8_t> contents;
        bool withoutPower;
    };

    plat::VirtualClock clock_;
    PortBus bus_;
    std::vector<std::unique_ptr<PortDevice>> devices_;
    std::vector<std::unique_ptr<EcChip>> chips_;
    std::vector<std::unique_ptr<FtdiChip>> ftdi_;
    FtdiDeviceList ftdiDevices_{clock_};
    std::vector<std::unique_ptr<SmbusSegment>> hostWires_;
    std::vector<std::unique_ptr<HostSmbusAdapter>> hostSmbus_;
    SpbDriverDevice spbDriver_{*this};
    std::unique_ptr<I2cDevNodes> i2cDevNodes_;
    std::string stateFolder_;
    std::vector<Persisted> persisted_;
    std::string saveError_;
    bool installed_ = false;
};

}  // namespace bench
