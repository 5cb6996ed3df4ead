// The acknowledge framing of Vux answers: any number of NACKs (0x5F) while the target prepares
// its answer, one ACK (0x50), then the data.
#include <algorithm>
#include <cstring>

#include "debugif/vux.h"
#include "platform/platform.h"

namespace {

// Where the first byte other than a NACK lies; `len` when there is none.
int32_t SkipNacks(const uint8_t* field, int32_t len) {
    int32_t at = 0;
    while (at < len && field[at] == kVuxNack)
        ++at;
    return at;
}

// One command's field: its data copied to `*out` as far as `*room` allows, or its bare ACK
// checked.
int ParseField(CVux& vux, const VuxRecord& record, const uint8_t* field, uint8_t** out,
               int32_t* room) {
    if (record.respLen == 0) return record.ack ? vux.ScanAck(field, record.clocked) : 1;
    int32_t n = std::min(record.respLen, *room);
    if (record.ack && !vux.ScanAckCopy(field, record.clocked, *out, n)) return 0;
    if (!record.ack && n > 0) std::memcpy(*out, field, static_cast<size_t>(n));
    if (n > 0) *out += n;
    *room -= n;
    return 1;
}

}  // namespace

// Where the data behind the ACK begins; -1 after the line that says what was found instead (the
// answers with data and those without name it differently, by `kind`).
int32_t CVux::FindAck(const uint8_t* field, int32_t len, const char* kind) {
    int32_t at = SkipNacks(field, len);
    if (at == len) {
        if (!quiet) plat::Printf("VUX-over-%s: No %s50(ACK) detected!\n", CarrierName(), kind);
        return -1;
    }
    if (field[at] != kVuxAck) {
        if (!quiet) {
            plat::Printf("VUX-over-%s: No %s5F..50(NACK..ACK) detected!\n", CarrierName(), kind);
        }
        return -1;
    }
    return at + 1;
}

// The ACK counts only where the field still holds the `n` data bytes behind it: one later (the
// target answered after the bytes clocked for it) would leave the caller's bytes as they were,
// stale data passed off as read, so it counts as no ACK.
int CVux::ScanAckCopy(const uint8_t* field, int32_t len, uint8_t* out, int32_t n) {
    int32_t data = FindAck(field, std::max(len - std::max(n, 0), 0), "");
    if (data < 0) return 0;
    if (n > 0) std::memcpy(out, field + data, static_cast<size_t>(n));
    return 1;
}

int CVux::ScanAck(const uint8_t* field, int32_t len) {
    return FindAck(field, len, "VUX ") >= 0;
}

int CVux::ParseResponses(std::span<const VuxRecord> records, const uint8_t* bytes, uint8_t* out,
                         int32_t outLen) {
    int32_t room = outLen;
    for (const VuxRecord& record : records) {
        if (!ParseField(*this, record, bytes, &out, &room)) return 0;
        bytes += record.clocked;
    }
    return 1;
}
