#include "bench/harness/board.h"

#include <fstream>
#include <iterator>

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
    return &ec;
}

EcChip* Board::AddPlainWindow(uint16_t base) {
    return AddIndexedEc(EcChip::PlainMemory(), base);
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

void Board::Persist(std::string_view name, std::span<uint8_t> contents) {
    if (stateFolder_.empty()) return;
    persisted_.push_back({std::string(name), contents});
    std::ifstream in(StatePath(name), std::ios::binary);
    if (!in) return;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file of another size belongs to another board; it is overwritten when the state is saved.
    if (data.size() != contents.size()) return;
    std::copy(data.begin(), data.end(), contents.begin());
}

bool Board::SaveState() {
    bool ok = true;
    for (const auto& p : persisted_) {
        std::ofstream out(StatePath(p.name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(p.contents.data()),
                  static_cast<std::streamsize>(p.contents.size()));
        ok = ok && static_cast<bool>(out);
    }
    return ok;
}

void Board::Install() {
    plat::InstallPorts(&bus_.Ops());
    plat::InstallClock(&clock_.Ops());
    installed_ = true;
}

void Board::Uninstall() {
    if (!installed_) return;
    plat::InstallPorts(nullptr);
    plat::InstallClock(nullptr);
    installed_ = false;
}

}  // namespace bench
