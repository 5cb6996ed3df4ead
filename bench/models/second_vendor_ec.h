// The second vendor's EC as the host sees it on the port bus: two command/status + data port
// pairs (0x66/0x62 and 0x6C/0x68), the keyboard controller's 0x64/0x60, and the configuration
// index/data ports 0x4E/0x4F that reach EC memory. Its firmware takes one byte at a time from the
// input buffer, answers through the output buffer, enters an eflash mode on command 0xDC, and in
// that mode passes frames through to the eflash (select, opcode, address/data byte, read a byte,
// deselect).
//
// Timing follows the hardware: a byte written to a command port keeps IBF set until the firmware
// has taken it (Timing::takeUs), and a reply sets OBF once the firmware has produced it
// (Timing::replyUs after the command was taken). A byte written while IBF is still set overwrites
// the one not yet taken, which is lost. Each pair is its own channel: a reply is only seen at the
// data port of the pair whose command asked for it.
//
// The watchdog reset takes Timing::resetUs, as a firmware restart does: meanwhile the EC's host
// interface is down, its ports read 0xFF and a byte written to them is lost. The firmware runs
// from its eflash, so with SetStallsDuringErase it takes no byte while the eflash erases a block.
//
// The end-of-run commands (enter, leave, reset, watchdog, shutdown and its 0xF9, the keyboard
// enable 0xAE) are kept in Log() in the order they were taken. Every frame or command the
// firmware could not use is written to Errors(), and so is every byte written where it cannot
// arrive: into a full input buffer, during the reset or the erase stall, and an eflash-mode
// command (leave, watchdog reset, watchdog shutdown) sent while the EC is in normal mode.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bench/models/eflash_model.h"
#include "bench/models/port_bus.h"
#include "bench/models/text_line.h"
#include "platform/virtual_clock.h"

namespace bench {

class SecondVendorEc : public PortDevice {
  public:
    static constexpr uint16_t kKbcDataPort = 0x60;
    static constexpr uint16_t kKbcCommandPort = 0x64;
    static constexpr uint16_t kDataPort62 = 0x62;
    static constexpr uint16_t kCommandPort66 = 0x66;
    static constexpr uint16_t kDataPort68 = 0x68;
    static constexpr uint16_t kCommandPort6C = 0x6C;
    static constexpr uint16_t kConfigIndexPort = 0x4E;
    static constexpr uint16_t kConfigDataPort = 0x4F;

    // Status byte at a command port and at 0x64.
    static constexpr uint8_t kStatusObf = 0x01;  // a byte waits at the data port
    static constexpr uint8_t kStatusIbf = 0x02;  // the last byte written is not taken yet
    static constexpr uint8_t kStatusCmd = 0x08;  // the last byte written went to the command port

    // Commands of the normal mode and the end of a run.
    static constexpr uint8_t kCmdEnterEflash = 0xDC;
    static constexpr uint8_t kCmdLeaveEflash = 0xFC;
    static constexpr uint8_t kCmdLeaveEflashCustomer = 0xFD;
    static constexpr uint8_t kCmdWatchdogReset = 0xFE;
    static constexpr uint8_t kCmdWatchdogShutdown = 0xFB;
    static constexpr uint8_t kCmdShutdown = 0x59;
    static constexpr uint8_t kShutdownConfirm = 0xF9;  // written to the data port after 0x59
    static constexpr uint8_t kKbcEnableKeyboard = 0xAE;

    // The byte the firmware answers 0xDC with once it is in eflash mode.
    static constexpr uint8_t kEflashAck = 0xFA;

    // Eflash-mode frames (each byte a command-port write).
    static constexpr uint8_t kFrameSelect = 0x01;
    static constexpr uint8_t kFrameOpcode = 0x02;  // then the opcode byte
    static constexpr uint8_t kFrameWrite = 0x03;   // then one address or data byte
    static constexpr uint8_t kFrameRead = 0x04;    // the flash byte comes back at the data port
    static constexpr uint8_t kFrameDeselect = 0x05;

    // Configuration registers behind 0x4E/0x4F and the internal registers behind them.
    static constexpr uint8_t kConfigSelect = 0x2E;
    static constexpr uint8_t kConfigValue = 0x2F;
    static constexpr uint8_t kInternalAddressLow = 0x10;
    static constexpr uint8_t kInternalAddressHigh = 0x11;
    static constexpr uint8_t kInternalMemoryData = 0x12;
    static constexpr uint16_t kChipIdAddress = 0x2000;
    static constexpr uint16_t kChipSizeAddress = 0x2002;

    struct Timing {
        uint64_t takeUs = 8;        // IBF stays set this long after a write
        uint64_t replyUs = 8;       // a reply is ready this long after its command was taken
        uint64_t resetUs = 300000;  // the watchdog reset: the host interface is down meanwhile
    };

    // One entry of the end-of-run record.
    struct Event {
        uint16_t port;  // where the byte was written
        uint8_t value;
        bool inEflashMode;  // the mode when the firmware took it
        uint64_t atUs;      // virtual time when it was taken
    };

    // The chip-ID bytes at 0x2000 and 0x2002 of an EC with this eflash size.
    struct ChipId {
        uint8_t id;
        uint8_t size;
    };
    static ChipId ChipIdFor(uint32_t eflashSize);

    SecondVendorEc(plat::VirtualClock& clock, EflashModel& eflash);
    // An EC that owns its eflash.
    SecondVendorEc(plat::VirtualClock& clock, std::unique_ptr<EflashModel> eflash);
    ~SecondVendorEc() override;

    // Claims the ports: both command/data pairs unless told otherwise, the keyboard controller
    // and the configuration ports.
    void AttachTo(PortBus& bus, bool pair6266 = true, bool pair686C = true);

    uint8_t In8(uint16_t port) override;
    void Out8(uint16_t port, uint8_t value) override;

    // ---- Fixture settings ---------------------------------------------------------------------
    Timing& Times() { return timing_; }
    // Bytes already waiting in a pair's output buffer (0x62 or 0x68 names the pair).
    void QueueStaleOutput(uint16_t dataPort, const std::vector<uint8_t>& bytes);
    // What the firmware sends after 0xDC; default { kEflashAck }. It enters eflash mode only when
    // the reply holds the acknowledge.
    void SetEnterReply(const std::vector<uint8_t>& bytes) { enterReply_ = bytes; }
    // A firmware with another acknowledge byte; the reply to 0xDC becomes just that byte.
    void SetAcknowledge(uint8_t ack) {
        ack_ = ack;
        enterReply_ = {ack};
    }
    uint8_t Acknowledge() const { return ack_; }
    // EC memory as the configuration ports read it.
    void SetMemory(uint16_t address, uint8_t value);
    uint8_t Memory(uint16_t address) const;
    // A firmware that has stopped: bytes are never taken and nothing is answered.
    void SetHung(bool hung) { hung_ = hung; }
    // A firmware that takes no byte while its eflash erases (it runs from the eflash).
    void SetStallsDuringErase(bool stalls) { stallsDuringErase_ = stalls; }
    // The watchdog reset is still in progress.
    bool Resetting() const;

    // ---- What happened ------------------------------------------------------------------------
    // Each of these first lets the firmware take what is still in its input buffers (as it does
    // a few microseconds after a program has written its last byte and ended), so they show what
    // a finished run left behind.
    bool InEflashMode() const {
        Settle();
        return inEflashMode_;
    }
    int EnterCount() const { return Sent(kCmdEnterEflash); }
    // Leave commands taken while the EC was in eflash mode.
    int LeaveCount() const {
        Settle();
        return leaveCount_;
    }
    int ResetCount() const { return Sent(kCmdWatchdogReset); }
    // 0x59 taken and then 0xF9 at the data port.
    bool ShutDown() const {
        Settle();
        return shutDown_;
    }
    bool KeyboardEnabled() const {
        Settle();
        return keyboardEnabled_;
    }
    // How many times a command (or 0xF9, 0xAE) appears in the record.
    int Sent(uint8_t value) const;
    const std::vector<Event>& Log() const {
        Settle();
        return log_;
    }
    std::vector<uint8_t> LogBytes() const;
    const std::vector<std::string>& Errors() const {
        Settle();
        return errors_;
    }
    // The EC's errors followed by its eflash's, and an EC left in eflash mode: empty when a tool
    // drove both as they expect and put the EC back into normal mode.
    std::vector<std::string> Problems() const override;
    void PowerLost() override { eflash_.PowerLost(); }
    // EC memory bytes read through the configuration ports.
    int MemoryReads() const { return memoryReads_; }
    // Bytes the firmware took from the command ports, frames included.
    uint64_t CommandsTaken() const {
        Settle();
        return commandsTaken_;
    }
    EflashModel& Eflash() {
        Settle();
        return eflash_;
    }
    uint32_t EflashSize() const { return eflash_.Size(); }

  private:
    struct Pending {
        uint8_t value;
        uint64_t readyUs;
    };
    // One command/status + data pair, or the keyboard controller.
    struct Channel {
        uint16_t dataPort = 0;
        uint16_t commandPort = 0;
        bool inputFull = false;
        bool inputIsCommand = false;
        uint8_t input = 0;
        uint64_t takeAtUs = 0;
        std::deque<Pending> output;
        uint8_t lastOut = 0;
        bool lastWriteCommand = false;
        size_t staleLeft = 0;  // bytes queued at start not yet read
    };

    Channel* ChannelFor(uint16_t port);
    void Catch();
    void Settle() const;
    // The earliest time the firmware may take a byte written now.
    uint64_t TakeNotBeforeUs() const;
    bool Stalled() const;
    void Latch(Channel& ch, uint16_t port, uint8_t value);
    bool KnownInThisMode(uint8_t value);
    void TakeInput(Channel& ch);
    void Command(Channel& ch, uint8_t value);
    void DataByte(Channel& ch, uint8_t value);
    void NormalCommand(Channel& ch, uint8_t value);
    void EflashCommand(Channel& ch, uint8_t value);
    void FrameRead(Channel& ch);
    void FrameParameter(uint8_t value);
    bool EndOfRunCommand(Channel& ch, uint8_t value);
    void LeaveEflash();
    void WatchdogReset();
    void KbcByte(Channel& ch);
    void Reply(Channel& ch, uint8_t value);
    uint8_t Status(Channel& ch);
    uint8_t ReadData(Channel& ch);
    void Record(uint16_t port, uint8_t value);
    void ConfigWrite(uint16_t port, uint8_t value);
    uint8_t ConfigRead(uint16_t port);
    void Error(const char* fmt, ...) BENCH_PRINTF(2, 3);

    plat::VirtualClock& clock_;
    EflashModel& eflash_;
    std::unique_ptr<EflashModel> ownedEflash_;
    Timing timing_;
    Channel pairs_[2];
    Channel kbc_;
    uint8_t ack_ = kEflashAck;
    std::vector<uint8_t> enterReply_{kEflashAck};
    std::vector<uint8_t> memory_;
    bool hung_ = false;
    bool stallsDuringErase_ = false;
    uint64_t busyUntilUs_ = 0;  // the firmware is resetting until then
    uint64_t takeUs_ = 0;       // when the byte being handled was taken
    bool staleReported_ = false;

    bool inEflashMode_ = false;
    enum class Frame { None, Opcode, Write } frame_ = Frame::None;
    bool flashSelected_ = false;
    bool opcodeSent_ = false;
    bool shutdownArmed_ = false;
    bool shutDown_ = false;
    bool keyboardEnabled_ = false;
    int leaveCount_ = 0;

    uint8_t configIndex_ = 0;
    uint8_t internalIndex_ = 0;
    uint16_t memoryAddress_ = 0;
    int memoryReads_ = 0;

    uint64_t commandsTaken_ = 0;
    std::vector<Event> log_;
    std::vector<std::string> errors_;
};

class Board;
struct PartArgs;

// Puts a second-vendor EC with an eflash of `eflashSize` bytes on the board, its command pairs,
// keyboard controller and configuration ports claimed. The eflash keeps its contents in the
// board's state folder (file "qun<KiB>.bin") when the board has one. Null when a port is taken.
SecondVendorEc* AddSecondVendorEc(Board& board, uint32_t eflashSize, bool pair6266 = true,
                                  bool pair686C = true);

// The board parts "qun128", "qun192" and "qun256": that EC with a few stale bytes waiting in
// its output buffer, as a running firmware leaves them. "@62" or "@68" wires only that pair.
bool AddSecondVendorPart(Board& board, const PartArgs& args, std::string& error);

}  // namespace bench
