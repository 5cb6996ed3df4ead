/*
 * Wraps each flash step in command-port bytes: a frame code, then its operand if it has one, the
 * second sent only when the first was taken.
 */
#include "eflash2/eflash_frames.h"

#include "eflash2/command_ports.h"

namespace gorvi {

bool EfSelect() {
    return send_EC_cmd(kFrameSelect);
}

bool EfOpcode(uint8_t opcode) {
    return send_EC_cmd(kFrameOpcode) && send_EC_cmd(opcode);
}

bool EfWrite(uint8_t value) {
    return send_EC_cmd(kFrameWrite) && send_EC_cmd(value);
}

bool EfRead(uint8_t* value) {
    return send_EC_cmd(kFrameRead) && Read_EC_data(value);
}

bool EfDeselect() {
    return send_EC_cmd(kFrameDeselect);
}

// 0x01F400 goes out as 01, F4, 00.
bool EfAddress(uint32_t address) {
    return EfWrite(static_cast<uint8_t>(address >> 16)) &&
           EfWrite(static_cast<uint8_t>(address >> 8)) && EfWrite(static_cast<uint8_t>(address));
}

}  // namespace gorvi
