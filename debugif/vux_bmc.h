// Vux over the BMC bridge (_CONN_VUX_BMC): the target's debug interface reached over the USB
// Type-C CC line. A C5x bridge chip, itself reached over an inner Vux connection, has a USB-PD BMC
// transmitter and receiver whose registers this carrier drives: each Vux command goes to the
// target as one Vendor_Defined message to SOP' (SOP'' on request), the target acknowledges it
// with a GoodCRC and, when the command answers, sends the answer back as a Vendor_Defined
// message of its own. The bridge's 8051 is halted while the carrier uses the BMC block, so that
// its firmware does not drive the block at the same time, and let go again at the close.
#pragma once

#include <cstdint>

#include "debugif/vux.h"
#include "ecaccess/ec_connection.h"

class CVuxOverC50Bmc : public CVux {
  public:
    // `inner` is the open connection to the bridge, not owned; `sop2` picks SOP''.
    CVuxOverC50Bmc(EcConnection* inner, int32_t sop2) : inner_(inner), sop2_(sop2 ? 1 : 0) {}

    int Enable() override { return 1; }
    int Disable() override { return 1; }
    const char* CarrierName() const override { return "C5xBMC"; }
    // The command sent as one message, then its answer received.
    int ExecuteOne(const uint8_t* bytes, int32_t len, uint8_t* out, int32_t respLen,
                   int32_t slow) override;
    ~CVuxOverC50Bmc() override;
    // The session's end, then the bridge's 8051 let go when the open halted it, and the inner
    // connection forgotten (it stays open); 0 when the 8051 could not be let go.
    int Close() override;
    int IsConnected() override { return inner_ != nullptr; }
    int SetClock(int32_t) override { return 1; }

    // What the open does before ReadId: the bridge checked, its 8051 halted, the BMC registers
    // set up. Interrupts are held from here until the close has put the bridge back.
    int Attach();

    // The command's message loaded and started in one transaction on the bridge, then the wait
    // for its GoodCRC; `expect` tells that an answer follows.
    int SendVdm(uint8_t msgId, uint8_t opcode, const uint8_t* data, int32_t d, bool expectReply);
    int WaitTx(uint8_t msgId, bool expect);
    int WaitRx();
    // The answer of `opcode`: `n` data bytes behind the ACK when the command has an acknowledge
    // phase, checked against the message it came in.
    int ReceiveResponse(uint8_t opcode, uint8_t* out, int32_t n);
    // One line for each status bit set, from bit 6 down to bit 0.
    static void PrintBmcStatus(uint8_t value);

    int32_t Sop2() const { return sop2_; }

  private:
    int StopBridge();
    int SetUpBmc();

    EcConnection* inner_;
    int32_t sop2_;
    bool holding_ = false;  // interrupts held for the session
};

// The carrier over `inner`, opened and the target identified; none after the failing step's
// line, with the bridge put back.
CVuxOverC50Bmc* OpenVuxBmc(EcConnection* inner, int32_t sop2);
