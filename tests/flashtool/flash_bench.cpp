#include "flash_bench.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "bench/harness/spi_flash_board.h"
#include "bench/models/bootstrap_code.h"
#include "bench/models/bootstrap_image.h"
#include "bench/models/ebd_flash_controller.h"
#include "bench/models/ec_programs.h"
#include "bench/models/ec_chip.h"
#include "bench/models/spi_flash_parts.h"

namespace test {
namespace {

bench::EbdFlashController& Controller(bench::Board& board) {
    return *board.Ec().FindRegisters<bench::EbdFlashController>();
}

FlashTarget Embedded(std::string name, uint16_t chipId, uint8_t revision, uint32_t size,
                     std::vector<std::string> extra = {}) {
    FlashTarget t;
    t.name = std::move(name);
    t.args = {"/idx", "ff2c"};
    t.args.insert(t.args.end(), extra.begin(), extra.end());
    t.size = size;
    t.sector = 128;
    t.make = [chipId, revision](bench::Board& board) {
        board.AddIndexedEc(std::make_unique<bench::EcChip>(chipId, revision));
    };
    t.contents = [](bench::Board& board) {
        auto cells = Controller(board).Array().Cells();
        return std::vector<uint8_t>(cells.begin(), cells.end());
    };
    t.load = [](bench::Board& board, const std::vector<uint8_t>& bytes) {
        auto cells = Controller(board).Array().Cells();
        std::copy(bytes.begin(), bytes.begin() + std::min(bytes.size(), cells.size()), cells.begin());
    };
    return t;
}

constexpr uint16_t kSpiChipId = 0x5D10;  // an EC without embedded flash

bench::SpiFlash& SpiFlashOf(bench::Board& board) {
    return *board.Ec().FindRegisters<bench::SpiHost>()->Flash();
}

FlashTarget Spi(const bench::SpiFlashPart& part) {
    FlashTarget t;
    t.name = part.name;
    t.args = {"/idx", "ff2c"};
    t.size = part.sizeKiB * 1024;
    t.sector = 4096;
    t.make = [&part](bench::Board& board) {
        bench::EcChip& ec = *board.AddIndexedEc(kSpiChipId);
        std::string error;
        if (!bench::PutSpiFlash(ec, board.Clock(), std::make_unique<bench::SpiFlash>(board.Clock(), part),
                                error)) {
            throw std::runtime_error(error);
        }
    };
    t.contents = [](bench::Board& board) { return SpiFlashOf(board).Contents(); };
    t.load = [](bench::Board& board, const std::vector<uint8_t>& bytes) {
        SpiFlashOf(board).Load(0, bytes);
    };
    return t;
}

}  // namespace

std::vector<FlashTarget> SpiTargets() {
    std::vector<FlashTarget> targets;
    for (const bench::SpiFlashPart& part : bench::BuiltInSpiFlashParts())
        targets.push_back(Spi(part));
    return targets;
}

std::vector<FlashTarget> EmbeddedTargets() {
    return {
        Embedded("4f70-a1", 0x4F70, 0xA1, 0x20000),
        Embedded("4f85", 0x4F85, 0xA1, 0x20000),
        Embedded("4f70-c0", 0x4F70, 0xC0, 0x20000),
        Embedded("4f90", 0x4F90, 0xA0, 0x20000),
        Embedded("6e01", 0x6E01, 0xB0, 0x20000),
        Embedded("7b52-ebd", 0x7B52, 0x10, 0x8000, {"/ebd"}),
    };
}

std::vector<FlashTarget> RamBufferTargets() {
    FlashTarget mask = Embedded("7b52-mask", 0x7B52, 0x10, 0x8000);
    FlashTarget bsc = Embedded("4f85-bsc", 0x4F85, 0xA1, 0x20000, {"/bsc"});
    bsc.make = [](bench::Board& board) { bench::InstallBootstrapCode(*board.AddIndexedEc(0x4F85)); };
    return {mask, bsc};
}

std::vector<uint8_t> SealedImage(uint32_t size, uint8_t seed) {
    std::vector<uint8_t> bytes = Image(size, seed);
    bench::SealNormalCode(bytes, size - bench::kNormalCodeBase);
    return bytes;
}

std::vector<uint8_t> Image(uint32_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 13 + seed) ^ (i >> 8) ^ (i >> 16));
    return bytes;
}

}  // namespace test
