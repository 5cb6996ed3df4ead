#include "debugif/vux_ft_spi.h"

#include <new>

#include "platform/platform.h"

namespace {

// The link is proved at 1 MHz, or 2 MHz when that clock cannot be set, then runs at 3 MHz.
constexpr int32_t kProveKHz = 1000;
constexpr int32_t kProveFallbackKHz = 2000;
constexpr int32_t kWorkKHz = 3000;

// A register every chip answers, read to prove the link.
constexpr uint32_t kProveReg = 0xFF22;

// A read of 0x00FF00, the probe whose answer shows the target's latency.
constexpr uint8_t kLatencyProbe[] = {kVuxRead, 0x00, 0xFF, 0x00};

// A slow register gets 60 extra bytes at 3 MHz, in proportion at other clocks.
int32_t SlowExtraAt(int32_t kHz) {
    return static_cast<int32_t>(static_cast<uint32_t>(kHz) * 60u / 3000u);
}

// SPI clocks a write command's five bytes in 40 clocks.
constexpr uint32_t kClocksPerWrite = 40;

// Proving the link reads single frames that the chip answers at once (a send-immediate ends
// each): their answers are in the driver's queue within a few USB frames, so a tenth of a second
// allows for a busy host, and an adapter that never answers fails a try in about half a second
// instead of four read time-outs of 5 s.
constexpr uint32_t kProveReadTimeoutMs = 100;

// The adapter's read time-out, shortened for as long as the object lives.
class ShortReads {
  public:
    ShortReads(CMyFtSpi& adapter, uint32_t ms) : adapter_(adapter), was_(adapter.ReadTimeout()) {
        adapter_.SetReadTimeout(ms);
    }
    ~ShortReads() { adapter_.SetReadTimeout(was_); }
    ShortReads(const ShortReads&) = delete;
    ShortReads& operator=(const ShortReads&) = delete;

  private:
    CMyFtSpi& adapter_;
    uint32_t was_;
};

}  // namespace

CVuxOverFtSpi::~CVuxOverFtSpi() {
    CVuxOverFtSpi::Close();
}

int CVuxOverFtSpi::Enable() {
    ShortReads proving(*adapter_, kProveReadTimeoutMs);
    if (!SetSerialClock(kProveKHz) && !SetSerialClock(kProveFallbackKHz)) return 0;
    return SetClock(kWorkKHz) != 0;
}

int CVuxOverFtSpi::Disable() {
    uint8_t answer = 0;
    Begin();
    Queue(&kVuxDisable, 1, 1, 0);
    return End(&answer, 1) && answer == kVuxDisabled;
}

void CVuxOverFtSpi::Queue(const uint8_t* bytes, int32_t len, int32_t respLen, int32_t slow) {
    int32_t ack = HasAckPhase(bytes[0]);
    int32_t clocked = respLen;
    if (slow) {
        clocked = respLen + slowExtra_;
    } else if (ack) {
        clocked = respLen + ackWindow_;
    }
    AddRecord(ack, respLen, clocked);
    adapter_->AppendSpiFrame(stream_, bytes, static_cast<uint32_t>(len),
                             static_cast<uint32_t>(clocked));
}

int CVuxOverFtSpi::Close() {
    return CloseLink();
}

// While the clock is being tried every read gets the probe window, a slow one too (before the
// family is known every read is slow).
int CVuxOverFtSpi::SetSerialClock(int32_t kHz) {
    if (!adapter_->SetClock(kHz)) {
        plat::Printf("SetSerialClock(%dKHz) failed\n", kHz);
        return 0;
    }
    ackWindow_ = kProbeWindow;
    slowExtra_ = kProbeWindow;
    uint8_t b = 0;
    Read(kProveReg, &b, 1);
    return Read(kProveReg, &b, 1);
}

// The target answers NACKs until its answer is ready: the first ACK of the probe tells how many
// bytes a command with an acknowledge phase needs behind it.
int CVuxOverFtSpi::SetClock(int32_t kHz) {
    if (!adapter_->SetClock(kHz)) return 0;
    slowExtra_ = SlowExtraAt(kHz);
    uint8_t answer[kProbeWindow];
    if (!adapter_->SpiProbe(kLatencyProbe, answer)) return 0;
    for (int32_t i = 0; i < kProbeWindow; ++i) {
        if (answer[i] == kVuxNack) continue;
        if (answer[i] == kVuxAck) {
            ackWindow_ = i + 4;
            return 1;
        }
        plat::Printf("Failed to set clock to %dMHz: No 5F and 50\n", kHz / 1000);
        return 0;
    }
    return 0;
}

void CVuxOverFtSpi::Begin() {
    EnterLock();
    stream_.clear();
    ClearRecords();
}

// An empty transaction sends nothing.
int CVuxOverFtSpi::End(uint8_t* out, int32_t outLen) {
    int ok = 1;
    if (!stream_.empty()) {
        uint8_t* rx = TotalRx() ? ReceiveBuffer() : nullptr;
        ok = adapter_->WriteRead(stream_.data(), static_cast<uint32_t>(stream_.size()), rx,
                                 TotalRx());
    }
    if (ok) ok = ParseReceived(out, outLen);
    LeaveLock();
    return ok;
}

void CVuxOverFtSpi::Delay(uint32_t us) {
    QueueDelay(us, kClocksPerWrite);
}

CVuxOverFtSpi* OpenVuxFtSpi(const char* serial) {
    CVuxOverFtSpi* vux = new (std::nothrow) CVuxOverFtSpi();
    if (!vux) return nullptr;
    if (vux->Attach(serial) && vux->ReadId()) return vux;
    // The close's release honours a pending interrupt, which ends the program: the record goes
    // first.
    plat::HoldInterrupts();
    vux->Close();
    delete vux;
    plat::ReleaseInterrupts();
    return nullptr;
}
