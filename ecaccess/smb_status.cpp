#include "ecaccess/smb_status.h"

namespace {

struct StatusName {
    uint8_t code;
    const char* name;
};

constexpr StatusName kStatusNames[] = {
    {0x00, "No error"},       {0x07, "Unknown addr"},         {0x10, "Addr no ack"},
    {0x12, "Command no ack"}, {0x13, "Data no ack"},          {0x17, "Access deny"},
    {0x18, "SMBus timeout"},  {0x19, "Unsupported protocol"}, {0x1A, "SMBus busy"},
    {0x1F, "PEC error"},
};

}  // namespace

const char* SmbStatusName(uint8_t status) {
    uint8_t code = status & 0x1F;
    for (const StatusName& entry : kStatusNames) {
        if (entry.code == code) return entry.name;
    }
    return "Unknown error";
}
