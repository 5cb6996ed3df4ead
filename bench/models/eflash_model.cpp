#include "bench/models/eflash_model.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>

#include "bench/models/text_line.h"

namespace bench {
namespace {

constexpr size_t kAddressBytes = 3;
constexpr size_t kFastReadHeader = 1 + kAddressBytes + 1;  // opcode, address, dummy
constexpr size_t kEraseLength = 1 + kAddressBytes;
constexpr size_t kAaiFirstLength = 1 + kAddressBytes + 2;
constexpr size_t kAaiNextLength = 1 + 2;
constexpr uint8_t kProtectMarker = 0xA5;
constexpr uint32_t kMarkerLength = 16;

bool TakenInAai(uint8_t op) {
    return op == EflashModel::kOpReadStatus || op == EflashModel::kOpAaiProgram ||
           op == EflashModel::kOpWriteDisable;
}

}  // namespace

EflashModel::EflashModel(plat::VirtualClock& clock, uint32_t size)
    : clock_(clock), memory_(size, 0xFF), protected_(size / kBlockSize, false) {}

// ---- Transactions ---------------------------------------------------------------------------

void EflashModel::Select() {
    if (selected_) EndTransaction();
    selected_ = true;
    ignored_ = false;
    bytesIn_.clear();
    bytesOut_ = 0;
}

void EflashModel::Deselect() {
    if (!selected_) return;
    EndTransaction();
    selected_ = false;
}

void EflashModel::WriteByte(uint8_t value) {
    if (!selected_) {
        Error("byte 0x%02X sent with the flash not selected", value);
        return;
    }
    bytesIn_.push_back(value);
    if (bytesIn_.size() == 1) TakeOpcode(value);
    if (bytesIn_[0] == kOpFastRead && bytesIn_.size() == kFastReadHeader) {
        readAddress_ = AddressAt(1) % Size();
    }
}

void EflashModel::TakeOpcode(uint8_t op) {
    if (Busy() && op != kOpReadStatus) {
        Error("opcode 0x%02X sent while busy", op);
        ignored_ = true;
        return;
    }
    if (aaiActive_ && !TakenInAai(op)) {
        Error("opcode 0x%02X sent during auto-address-increment programming", op);
        ignored_ = true;
    }
}

uint8_t EflashModel::ReadByte() {
    if (!selected_ || bytesIn_.empty()) {
        Error("byte read with no opcode sent");
        return 0xFF;
    }
    if (ignored_) return 0xFF;
    const size_t index = bytesOut_++;
    switch (bytesIn_[0]) {
        case kOpReadStatus:
            ++counters_.statusReads;
            return Status();
        case kOpReadId:
            return index < kIdentification.size() ? kIdentification[index] : 0xFF;
        case kOpFastRead:
            return ReadArray();
        default:
            Error("byte read during opcode 0x%02X", bytesIn_[0]);
            return 0xFF;
    }
}

uint8_t EflashModel::ReadArray() {
    if (bytesIn_.size() < kFastReadHeader) {
        Error("fast read before its address and dummy byte were sent");
        return 0xFF;
    }
    const uint8_t value = memory_[readAddress_];
    readAddress_ = (readAddress_ + 1) % Size();
    ++counters_.bytesRead;
    return value;
}

void EflashModel::Reset() {
    selected_ = false;
    bytesIn_.clear();
    writeEnable_ = false;
    aaiActive_ = false;
}

void EflashModel::EndTransaction() {
    if (bytesIn_.empty() || ignored_) return;
    Execute();
}

void EflashModel::Execute() {
    const uint8_t op = bytesIn_[0];
    switch (op) {
        case kOpReadStatus:
        case kOpReadId:
        case kOpFastRead:
            return;
        case kOpWriteEnable:
            writeEnable_ = true;
            return;
        case kOpWriteDisable:
            writeEnable_ = false;
            aaiActive_ = false;
            return;
        case kOpBlockErase:
            ExecuteErase();
            return;
        case kOpAaiProgram:
            ExecuteAai();
            return;
        default:
            Error("unknown opcode 0x%02X", op);
    }
}

void EflashModel::ExecuteErase() {
    if (bytesIn_.size() != kEraseLength) {
        Error("block erase with %zu bytes after the opcode", bytesIn_.size() - 1);
        return;
    }
    if (!writeEnable_) {
        Error("block erase without write enable");
        return;
    }
    const uint32_t address = AddressAt(1) % Size();
    if (address % kBlockSize != 0) {
        Error("block erase at 0x%06X, which is not the start of a 1 KiB block", address);
    }
    const uint32_t block = address / kBlockSize;
    writeEnable_ = false;
    if (protected_[block]) {
        ++counters_.refused;
        Error("erase of protected block %u refused", block);
        return;
    }
    const uint64_t now = clock_.NowUs();
    inProgress_.Begin(memory_, block * kBlockSize, kBlockSize, now, now + timing_.blockEraseUs);
    std::fill_n(memory_.begin() + block * kBlockSize, kBlockSize, uint8_t{0xFF});
    ++counters_.erases;
    StartBusy(timing_.blockEraseUs);
    erasing_ = true;
}

void EflashModel::ExecuteAai() {
    const size_t length = bytesIn_.size();
    if (!aaiActive_) {
        if (!writeEnable_) {
            Error("program without write enable");
            return;
        }
        if (length != kAaiFirstLength) {
            Error("first 0xAD command with %zu bytes after the opcode (3 address, 2 data wanted)",
                  length - 1);
            return;
        }
        aaiActive_ = true;
        aaiAddress_ = AddressAt(1) % Size();
        overProgramSeen_ = false;
        if (aaiAddress_ & 1) {
            Error("auto-address-increment programming from odd address 0x%06X", aaiAddress_);
        }
        ProgramWord(bytesIn_[4], bytesIn_[5]);
        return;
    }
    // An 0xAD with no data continues nothing; the sequence ends with the write disable.
    if (length == 1) return;
    if (length != kAaiNextLength) {
        Error("0xAD command with %zu bytes during the sequence (2 data wanted)", length - 1);
        return;
    }
    ProgramWord(bytesIn_[1], bytesIn_[2]);
}

void EflashModel::ProgramWord(uint8_t first, uint8_t second) {
    const uint64_t now = clock_.NowUs();
    inProgress_.Begin(memory_, aaiAddress_, 2, now, now + timing_.wordProgramUs);
    for (uint8_t value : {first, second}) {
        const uint32_t block = aaiAddress_ / kBlockSize;
        if (protected_[block]) {
            ++counters_.refused;
            if (block != lastRefusedBlock_) Error("program of protected block %u refused", block);
            lastRefusedBlock_ = block;
        } else {
            ProgramByte(value);
        }
        aaiAddress_ = (aaiAddress_ + 1) % Size();
    }
    ++counters_.wordPrograms;
    StartBusy(timing_.wordProgramUs);
}

void EflashModel::ProgramByte(uint8_t value) {
    uint8_t& cell = memory_[aaiAddress_];
    if (cell != 0xFF && !overProgramSeen_) {
        Error("programming 0x%06X, which is not erased (0x%02X)", aaiAddress_, cell);
        overProgramSeen_ = true;
    }
    cell &= value;
}

void EflashModel::StartBusy(uint64_t us) {
    busyUntilUs_ = clock_.NowUs() + us;
    erasing_ = false;
}

uint32_t EflashModel::AddressAt(size_t index) const {
    return static_cast<uint32_t>(bytesIn_[index]) << 16 |
           static_cast<uint32_t>(bytesIn_[index + 1]) << 8 | bytesIn_[index + 2];
}

// ---- State ----------------------------------------------------------------------------------

bool EflashModel::Busy() const {
    return clock_.NowUs() < busyUntilUs_;
}

uint8_t EflashModel::Status() const {
    uint8_t status = 0;
    if (Busy()) status |= kStatusBusy;
    if (writeEnable_) status |= kStatusWriteEnable;
    return status;
}

void EflashModel::Load(uint32_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
        memory_[(address + i) % Size()] = bytes[i];
}

void EflashModel::Fill(uint8_t value) {
    std::fill(memory_.begin(), memory_.end(), value);
}

void EflashModel::ProtectTail(uint32_t firstBlock) {
    for (uint32_t b = firstBlock; b < BlockCount(); ++b)
        protected_[b] = true;
    std::fill(memory_.end() - kMarkerLength, memory_.end(), kProtectMarker);
}

bool EflashModel::IsProtected(uint32_t block) const {
    return block < BlockCount() && protected_[block];
}

void EflashModel::Error(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    errors_.push_back(FormatLineV(fmt, ap));
    va_end(ap);
}

}  // namespace bench
