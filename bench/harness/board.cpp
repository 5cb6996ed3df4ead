#include "bench/harness/board.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "bench/harness/ec_firmware_board.h"
#include "bench/models/ebd_flash_controller.h"
#include "bench/models/ec_smbus.h"
#include "bench/models/smbd_device.h"

namespace bench {

Board::Board() : bus_(clock_) {}

Board::~Board() {
    Uninstall();
    SaveState();
}

PortDevice* Board::AddDevice(std::unique_ptr<PortDevice> device, uint16_t first, uint16_t count) {
    if (!device || !bus_.IsFree(first, count)) return nullptr;
    PortDevice* raw = device.get();
    devices_.push_back(std::move(device));
    bus_.Attach(first, count, raw);
    return raw;
}

WholeAccessDevice* Board::AddWholeAccessDevice(std::unique_ptr<WholeAccessDevice> device) {
    if (!device || !bus_.AttachWhole(device.get())) return nullptr;
    WholeAccessDevice* raw = device.get();
    devices_.push_back(std::move(device));
    return raw;
}

bool Board::AddPorts(PortDevice* device, uint16_t first, uint16_t count) {
    if (!device || !bus_.IsFree(first, count)) return false;
    bus_.Attach(first, count, device);
    return true;
}

EcChip& Board::AddEc(std::unique_ptr<EcChip> chip) {
    chips_.push_back(std::move(chip));
    return *chips_.back();
}

EcChip* Board::AddIndexedEc(uint16_t chipId, uint16_t base) {
    return AddIndexedEc(EcChip::FromChipId(chipId), base);
}

EcChip* Board::AddIndexedEc(std::unique_ptr<EcChip> chip, uint16_t base) {
    if (base > 0xFFFF - (IndexWindow::kPortCount - 1) ||
        !bus_.IsFree(base, IndexWindow::kPortCount))
        return nullptr;
    EcChip& ec = AddEc(std::move(chip));
    AddDevice(std::make_unique<IndexWindow>(ec, base, &bus_), base, IndexWindow::kPortCount);
    AddEbdFlash(ec, chips_.size() - 1);
    AddEcFirmware(*this, ec);
    if (EcSmbus* smbus = AddEcSmbus(ec, clock_)) smbus->SetFaultPlan(&Faults(), chips_.size() - 1);
    AddOwnSmbusDevice(ec);
    return &ec;
}

// An EC of an embedded-flash family carries its flash, which keeps its contents without power.
void Board::AddEbdFlash(EcChip& ec, size_t index) {
    EbdFlashController* flash = AddEbdFlashController(ec, clock_);
    if (!flash) return;
    Persist(EbdFlashStateName(index, ec.ChipId()), flash->ArrayCells());
}

std::string EbdFlashStateName(size_t ecIndex, uint16_t chipId) {
    char name[32];
    std::snprintf(name, sizeof name, "ec%zu-%04x.eflash", ecIndex, chipId);
    return name;
}

EcChip* Board::AddPlainWindow(uint16_t base) {
    return AddIndexedEc(EcChip::PlainMemory(), base);
}

std::vector<std::string> Board::Problems() const {
    std::vector<std::string> all;
    for (const auto& d : devices_) {
        std::vector<std::string> seen = d->Problems();
        all.insert(all.end(), seen.begin(), seen.end());
    }
    for (const auto& chip : chips_) {
        std::vector<std::string> seen = chip->Problems();
        all.insert(all.end(), seen.begin(), seen.end());
    }
    for (const auto& chip : ftdi_) {
        std::vector<std::string> seen = chip->Problems();
        all.insert(all.end(), seen.begin(), seen.end());
    }
    std::vector<std::string> seen = spbDriver_.Problems();
    all.insert(all.end(), seen.begin(), seen.end());
    return all;
}

HostSmbusAdapter* Board::AddHostSmbus(const HostSmbusSetup& setup, SmbusSegment* wire) {
    if (HostSmbus(setup.number)) return nullptr;
    if (!wire) {
        hostWires_.push_back(std::make_unique<SmbusSegment>(clock_, kHostWireBus));
        wire = hostWires_.back().get();
        wire->SetFaultPlan(&Faults(), kHostSmbusWhere + static_cast<uint32_t>(setup.number));
    }
    hostSmbus_.push_back(std::make_unique<HostSmbusAdapter>(clock_, setup, *wire));
    return hostSmbus_.back().get();
}

HostSmbusAdapter* Board::HostSmbus(int number) const {
    for (const auto& adapter : hostSmbus_) {
        if (adapter->Number() == number) return adapter.get();
    }
    return nullptr;
}

FtdiChip& Board::AddFtdiChip(FtdiChipSetup setup) {
    const auto number = static_cast<uint32_t>(ftdi_.size());
    if (setup.serial.empty()) {
        char serial[16];
        std::snprintf(serial, sizeof serial, "FTVUX0%02u", number + 1);
        setup.serial = serial;
    }
    ftdi_.push_back(std::make_unique<FtdiChip>(clock_, std::move(setup), &Faults(), number));
    ftdiDevices_.Add(*ftdi_.back());
    return *ftdi_.back();
}

void Board::SetStateFolder(std::string folder) {
    stateFolder_ = std::move(folder);
}

std::string Board::StatePath(std::string_view name) const {
    if (stateFolder_.empty()) return {};
    std::string path = stateFolder_;
    if (path.back() != '/') path += '/';
    path += name;
    return path;
}

void Board::CutPowerAt(uint64_t nth) {
    bus_.CutPowerAt(nth, [this] { PowerLost(); });
}

void Board::PowerLost() {
    for (const auto& d : devices_)
        d->PowerLost();
    for (const auto& chip : chips_)
        chip->PowerLost();
}

void Board::Persist(std::string_view name, std::span<uint8_t> contents, bool withoutPower) {
    if (stateFolder_.empty()) return;
    persisted_.push_back({std::string(name), contents, withoutPower});
    std::ifstream in(StatePath(name), std::ios::binary);
    if (!in) return;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file of another size belongs to another board; it is overwritten when the state is saved.
    if (data.size() != contents.size()) return;
    std::copy(data.begin(), data.end(), contents.begin());
}

namespace {

// A state file takes its name only once complete, from a new file under a fresh name in the
// folder: a save cut short keeps the last state, and no name placed in the folder is written
// through.
bool WriteInPlace(const std::string& path, std::span<const uint8_t> contents) {
    plat::Replacement fresh;
    if (!plat::BeginReplacement(&fresh, path.c_str())) return false;
    if (plat::FileWrite(fresh.file, contents.data(), contents.size()) != contents.size()) {
        plat::AbandonReplacement(&fresh);
        return false;
    }
    return plat::CommitReplacement(&fresh, path.c_str());
}

}  // namespace

bool CheckStateFolder(const std::string& folder, std::string& error) {
    struct stat st {};
    if (folder.empty()) {
        error = "is set but empty";
    } else if (stat(folder.c_str(), &st) != 0) {
        error = "does not exist";
    } else if (!S_ISDIR(st.st_mode)) {
        error = "is not a folder";
    } else if (access(folder.c_str(), W_OK | X_OK) != 0) {
        error = "cannot be written";
    } else {
        return true;
    }
    return false;
}

bool Board::SaveState() {
    saveError_.clear();
    for (const auto& p : persisted_) {
        const std::string path = StatePath(p.name);
        if (!p.withoutPower && PowerWasCut()) {
            // What only a powered board keeps is gone.
            if (std::remove(path.c_str()) == 0 || errno == ENOENT) continue;
            saveError_ = "cannot remove " + path;
            return false;
        }
        if (WriteInPlace(path, p.contents)) continue;
        saveError_ = "cannot write " + path;
        return false;
    }
    return true;
}

void Board::Install() {
    plat::InstallPorts(&bus_.Ops());
    plat::InstallClock(&clock_.Ops());
    InstallHostSmbus();
    installed_ = true;
}

void Board::Uninstall() {
    if (!installed_) return;
    plat::InstallPorts(nullptr);
    plat::InstallClock(nullptr);
    UninstallHostSmbus();
    installed_ = false;
}

}  // namespace bench
