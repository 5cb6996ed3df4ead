#include "debugif/smbd_ft_i2c.h"

#include <new>

#include "debugif/small_buffer.h"
#include "debugif/smbd_adapter.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t kDetectAdr = 0xFF;
constexpr uint8_t kCandidates[] = {0x80, 0xA0, 0xC0, 0xE0};
constexpr int32_t kDetectKHz = 20;
constexpr int32_t kDetectedKHz = 200;
// The device takes a moment after the first pointer set it acknowledged.
constexpr uint32_t kDetectedSettleMs = 20;
// The pointer set that detection makes: a pattern, harmless to any address the device has.
constexpr uint16_t kDetectPointer = 0x5AA5;

constexpr uint8_t kCmdSetAdr = 0x00;
constexpr uint8_t kCmdWriteBlock = 0x03;
constexpr uint8_t kCmdRead = 0x80;
constexpr uint8_t kReadLengthBits = 0x1F;
constexpr int32_t kMaxRun = 32;

// Per byte the batch reads back: deliver it, or skip it (a block read's count).
constexpr uint8_t kKeep = 0;
constexpr uint8_t kSkip = 1;

struct SmbdFtI2cBus {
    EcBus bus;  // first, so that the connection's bus is the record
    uint8_t i2cAdr;
    SmallBuffer<uint8_t, 4> keepMarks;
    // Per block read in the batch: where its count byte lies among the bytes read back, and the
    // count the device must give.
    SmallBuffer<uint32_t, 4> countAt;
    SmallBuffer<uint8_t, 4> countOf;
    SmallBuffer<uint8_t, 4> readBack;
};

SmbdFtI2cBus& Record(void* ctx) {
    return *static_cast<SmbdFtI2cBus*>(ctx);
}

void BeginBatch(SmbdFtI2cBus& r) {
    SmbdAdapter().BeginBatch();
    r.keepMarks.Clear();
    r.countAt.Clear();
    r.countOf.Clear();
}

void ComposeSetAdr(const SmbdFtI2cBus& r, uint16_t addr) {
    CMyFtI2c& a = SmbdAdapter();
    a.AppendStart();
    a.WriteByte(r.i2cAdr);
    a.WriteByte(kCmdSetAdr);
    a.WriteByte(static_cast<uint8_t>(addr >> 8));
    a.WriteByte(static_cast<uint8_t>(addr & 0xFF));
    a.AppendStop();
}

void ReadOne(SmbdFtI2cBus& r, bool nack, uint8_t mark) {
    SmbdAdapter().ReadByte(nack);
    r.keepMarks.PushBack(mark);
}

// Read byte (1), read word (2), or a block read whose count byte comes first (3 to 32); the last
// byte refused with a NACK.
void ComposeRead(SmbdFtI2cBus& r, int32_t m) {
    CMyFtI2c& a = SmbdAdapter();
    a.AppendStart();
    a.WriteByte(r.i2cAdr);
    a.WriteByte(static_cast<uint8_t>(kCmdRead | (m & kReadLengthBits)));
    a.AppendStart();
    a.WriteByte(static_cast<uint8_t>(r.i2cAdr | 1));
    if (m >= 3) {
        r.countAt.PushBack(static_cast<uint32_t>(r.keepMarks.size()));
        r.countOf.PushBack(static_cast<uint8_t>(m));
        ReadOne(r, false, kSkip);
    }
    for (int32_t i = 1; i < m; ++i)
        ReadOne(r, false, kKeep);
    ReadOne(r, true, kKeep);
    a.AppendStop();
}

void ComposeWrite(const SmbdFtI2cBus& r, const uint8_t* data, int32_t m) {
    CMyFtI2c& a = SmbdAdapter();
    a.AppendStart();
    a.WriteByte(r.i2cAdr);
    a.WriteByte(kCmdWriteBlock);
    a.WriteByte(static_cast<uint8_t>(m));
    for (int32_t i = 0; i < m; ++i)
        a.WriteByte(data[i]);
    a.AppendStop();
}

int32_t RunLength(int32_t left) {
    return left < kMaxRun ? left : kMaxRun;
}

// A block read's count is the length its command asked for: any other count means the device
// did not take the command as sent, and its data bytes are not the ones asked for.
bool CountsAsAsked(const SmbdFtI2cBus& r) {
    for (size_t i = 0; i < r.countAt.size(); ++i) {
        if (r.readBack[r.countAt[i]] != r.countOf[i]) return false;
    }
    return true;
}

// The bytes read back into `buf`, in order, those marked to keep, at most `len`.
void Deliver(const SmbdFtI2cBus& r, uint8_t* buf, int32_t len) {
    int32_t delivered = 0;
    for (size_t i = 0; i < r.keepMarks.size() && delivered < len; ++i) {
        if (r.keepMarks[i] == kKeep) buf[delivered++] = r.readBack[i];
    }
}

// Every byte the batch reads comes back, with the acknowledge bits, in one transfer.
int TransferBatch(SmbdFtI2cBus& r) {
    r.readBack.Resize(r.keepMarks.size());
    uint8_t* dst = r.keepMarks.empty() ? nullptr : r.readBack.data();
    return SmbdAdapter().Transfer(dst, static_cast<uint32_t>(r.readBack.size()));
}

int ReadSmbd(void* ctx, uint32_t addr, uint8_t* buf, int32_t len) {
    SmbdFtI2cBus& r = Record(ctx);
    BeginBatch(r);
    ComposeSetAdr(r, static_cast<uint16_t>(addr));
    for (int32_t done = 0; done < len; done += RunLength(len - done))
        ComposeRead(r, RunLength(len - done));
    if (!TransferBatch(r) || !CountsAsAsked(r)) {
        plat::Printf("Failed to ReadRegs(0x%04X) for %d byte(s) length\n", addr, len);
        return 0;
    }
    Deliver(r, buf, len);
    return 1;
}

int WriteSmbd(void* ctx, uint32_t addr, const uint8_t* buf, int32_t len) {
    SmbdFtI2cBus& r = Record(ctx);
    BeginBatch(r);
    ComposeSetAdr(r, static_cast<uint16_t>(addr));
    for (int32_t done = 0; done < len; done += RunLength(len - done))
        ComposeWrite(r, buf + done, RunLength(len - done));
    if (!TransferBatch(r)) {
        plat::Printf("Failed to WriteRegs(0x%04X) for %d byte(s) length\n", addr, len);
        return 0;
    }
    return 1;
}

// The record goes before the use: the last use's release may honour a held interrupt, which
// ends the program.
int CloseSmbd(void* ctx) {
    delete &Record(ctx);
    ReleaseSmbdAdapter();
    return 1;
}

// One pointer set at the address `i2cAdr`: whether every byte of it was acknowledged.
bool SetAdrAnswered(uint8_t i2cAdr) {
    SmbdFtI2cBus probe{};
    probe.i2cAdr = i2cAdr;
    BeginBatch(probe);
    ComposeSetAdr(probe, kDetectPointer);
    return TransferBatch(probe) != 0;
}

}  // namespace

uint8_t AutoDetectSmbdAdr() {
    CMyFtI2c& adapter = SmbdAdapter();
    adapter.SetClock(kDetectKHz);
    uint8_t found = kDetectAdr;
    for (uint8_t candidate : kCandidates) {
        if (SetAdrAnswered(candidate)) {
            plat::SleepMs(kDetectedSettleMs);
            found = candidate;
            break;
        }
        plat::Printf("SetAdr() failed !\n");
    }
    adapter.SetClock(kDetectedKHz);
    if (found == kDetectAdr) plat::Printf("Failed to auto detect I2C adr.\n");
    return found;
}

EcBus* OpenSmbdFtI2c(uint8_t i2cAdr, const char* serial) {
    SmbdFtI2cBus* record = new (std::nothrow) SmbdFtI2cBus{};
    if (!record) return nullptr;
    if (!AcquireSmbdAdapter(serial)) {
        delete record;
        return nullptr;
    }
    if (i2cAdr == kDetectAdr) i2cAdr = AutoDetectSmbdAdr();
    if (i2cAdr == kDetectAdr) {
        CloseSmbd(record);
        return nullptr;
    }
    record->bus = EcBus{record, CloseSmbd, ReadSmbd, WriteSmbd, _CONN_SMBD_FTI2C};
    record->i2cAdr = i2cAdr;
    return &record->bus;
}

EcBus* BuildSmbdFtI2c(const ConnConfig& config) {
    return OpenSmbdFtI2c(config.i2cAdr, config.ftdiSerial);
}

void ResetSmbdFtI2c() {
    ResetSmbdAdapter();
}
