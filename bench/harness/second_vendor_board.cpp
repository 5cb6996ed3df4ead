// Putting a second-vendor EC on a bench board.
#include <cstdio>
#include <string>

#include "bench/harness/board.h"
#include "bench/harness/board_catalog.h"
#include "bench/models/second_vendor_ec.h"

namespace bench {
namespace {

// Bytes a running firmware may have left unread (a keyboard-controller answer, an event code).
const std::vector<uint8_t> kStaleBytes{0xFA, 0x00};

// Reads the size from what follows the first three characters, which are not checked: "qun192"
// leaves "192". Zero means no known size. The length test comes first because substr throws when
// its start lies past the end.
uint32_t SizeFromName(std::string_view name) {
    if (name.size() < 4) return 0;
    const std::string_view kib = name.substr(3);
    if (kib == "128") return EflashModel::k128K;
    if (kib == "192") return EflashModel::k192K;
    if (kib == "256") return EflashModel::k256K;
    return 0;
}

}  // namespace

SecondVendorEc* AddSecondVendorEc(Board& board, uint32_t eflashSize, bool pair6266, bool pair686C) {
    char name[24];
    // The saved state is named by size in KiB, so 262144 bytes gives "qun256.bin".
    std::snprintf(name, sizeof name, "qun%u.bin", eflashSize / 1024);
    auto eflash = std::make_unique<EflashModel>(board.Clock(), eflashSize);
    auto* ec = board.Add(std::make_unique<SecondVendorEc>(board.Clock(), std::move(eflash)),
                         SecondVendorEc::kConfigIndexPort, 2);
    if (!ec) return nullptr;
    board.Persist(name, ec->Eflash().Storage());
    // A zero entry stands for a port that is not wired, and the loop below skips it. Ports are
    // claimed singly because a pair's data and command ports are not adjacent.
    const uint16_t ports[] = {
        SecondVendorEc::kKbcDataPort,
        SecondVendorEc::kKbcCommandPort,
        pair6266 ? SecondVendorEc::kDataPort62 : uint16_t{0},
        pair6266 ? SecondVendorEc::kCommandPort66 : uint16_t{0},
        pair686C ? SecondVendorEc::kDataPort68 : uint16_t{0},
        pair686C ? SecondVendorEc::kCommandPort6C : uint16_t{0},
    };
    for (uint16_t port : ports) {
        if (port != 0 && !board.AddPorts(ec, port, 1)) return nullptr;
    }
    return ec;
}

bool AddSecondVendorPart(Board& board, const PartArgs& args, std::string& error) {
    const uint32_t size = SizeFromName(args.name);
    if (size == 0) {
        error = "no eflash size in '" + std::string(args.name) + "' (qun128, qun192, qun256)";
        return false;
    }
    const uint16_t pair = args.base.value_or(0);
    if (pair != 0 && pair != SecondVendorEc::kDataPort62 && pair != SecondVendorEc::kDataPort68) {
        error = "a second-vendor EC is wired at @62 or @68";
        return false;
    }
    // Each pair is wired unless the other was asked for: @62 gives only the first, @68 only the
    // second, and no base gives both.
    const bool pair6266 = pair != SecondVendorEc::kDataPort68;
    const bool pair686C = pair != SecondVendorEc::kDataPort62;
    SecondVendorEc* ec = AddSecondVendorEc(board, size, pair6266, pair686C);
    if (!ec) {
        error = "the second-vendor EC's ports (0x4E, 0x60-0x6C) are already taken";
        return false;
    }
    // The stale bytes go to one data port only, that of the first wired pair, so a program must
    // cope with unread output before its own answers.
    ec->QueueStaleOutput(pair6266 ? SecondVendorEc::kDataPort62 : SecondVendorEc::kDataPort68,
                         kStaleBytes);
    return true;
}

}  // namespace bench
