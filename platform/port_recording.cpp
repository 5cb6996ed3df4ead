#include "platform/port_recording.h"

#include "platform/platform.h"

namespace plat {
namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr size_t kPathCap = 1024;
constexpr size_t kPortLineCap = 48;

struct Recorder {
    bool active = false;
    bool failed = false;  // a write of the file fell short
    const char* path = nullptr;
    Replacement file;
    const PortOps* below = nullptr;
    const InterruptOps* interruptsBelow = nullptr;
    uint32_t startMs = 0;
    size_t used = 0;
    char buffer[kBufferSize];
};

Recorder recorder;

void Write(const char* text, size_t len) {
    if (FileWrite(recorder.file.file, text, len) != len) recorder.failed = true;
}

void Flush() {
    Write(recorder.buffer, recorder.used);
    recorder.used = 0;
}

void Append(const char* text, size_t len) {
    if (len > kBufferSize - recorder.used) Flush();
    if (len > kBufferSize) return Write(text, len);
    for (size_t i = 0; i < len; ++i)
        recorder.buffer[recorder.used + i] = text[i];
    recorder.used += len;
}

template <class T>
T Recorded(bool write, uint16_t port, T value) {
    RecordPortOperation(write, sizeof(T), port, value);
    return value;
}

const PortOps& Below() {
    return *recorder.below;
}
uint8_t In8(void*, uint16_t port) {
    return Recorded(false, port, Below().in8(Below().ctx, port));
}
uint16_t In16(void*, uint16_t port) {
    return Recorded(false, port, Below().in16(Below().ctx, port));
}
uint32_t In32(void*, uint16_t port) {
    return Recorded(false, port, Below().in32(Below().ctx, port));
}
void Out8(void*, uint16_t port, uint8_t v) {
    Below().out8(Below().ctx, port, v);
    Recorded(true, port, v);
}
void Out16(void*, uint16_t port, uint16_t v) {
    Below().out16(Below().ctx, port, v);
    Recorded(true, port, v);
}
void Out32(void*, uint16_t port, uint32_t v) {
    Below().out32(Below().ctx, port, v);
    Recorded(true, port, v);
}
int Open(void*, uint16_t first, uint16_t count) {
    return Below().open(Below().ctx, first, count);
}

constexpr PortOps kRecordingPorts{nullptr, In8, In16, In32, Out8, Out16, Out32, Open};

// The ports and interrupts as they were; false when the recording could not be kept, after the
// line that says so.
bool Finish() {
    if (!recorder.active) return true;
    recorder.active = false;
    InstallPorts(recorder.below);
    InstallInterrupts(recorder.interruptsBelow);
    Flush();
    bool kept = !recorder.failed;
    if (kept) {
        kept = CommitReplacement(&recorder.file, recorder.path);
    } else {
        AbandonReplacement(&recorder.file);
    }
    if (!kept) Printf("%s=%s: the recording could not be written whole\n", kRecordingSetting,
                      recorder.path);
    return kept;
}

// An interrupt ends the run where it stands: what was recorded up to there is kept.
void Honour(void*) {
    const InterruptOps* below = recorder.interruptsBelow;
    Finish();
    below->honour(below->ctx);
}

constexpr InterruptOps kRecordingInterrupts{nullptr, Honour};

bool Begin(const char* path) {
    if (!BeginReplacement(&recorder.file, path)) {
        const char* refusal = TargetRefusal(GetTargetKind(path));
        if (refusal) {
            Printf("%s=%s: %s %s\n", kRecordingSetting, path, path, refusal);
        } else {
            Printf("%s=%s: cannot create the recording\n", kRecordingSetting, path);
        }
        return false;
    }
    recorder.path = path;
    recorder.failed = false;
    recorder.used = 0;
    recorder.startMs = TickMs();
    recorder.below = InstalledPorts();
    recorder.interruptsBelow = InstalledInterrupts();
    recorder.active = true;
    InstallForwardingPorts(&kRecordingPorts);
    InstallInterrupts(&kRecordingInterrupts);
    return true;
}

}  // namespace

bool Recording() {
    return recorder.active;
}

uint64_t RecordingTimeUs() {
    return static_cast<uint64_t>(TickMs() - recorder.startMs) * 1000;
}

void RecordLine(const char* text, size_t len) {
    if (!recorder.active) return;
    Append(text, len);
    Append("\n", 1);
}

void RecordPortOperation(bool write, uint32_t width, uint16_t port, uint32_t value) {
    if (!recorder.active) return;
    char line[kPortLineCap];
    const size_t len = Format(line, sizeof line, "%llu %s%d %04x %0*x",
                              static_cast<unsigned long long>(RecordingTimeUs()),
                              write ? "out" : "in", static_cast<int>(width * 8), port,
                              static_cast<int>(width * 2), static_cast<unsigned>(value));
    RecordLine(line, len);
}

int RunRecorded(const char* path, ProgramEntry entry, int argc, char** argv) {
    if (!Begin(path)) return 1;
    const int status = entry(argc, argv);
    return Finish() ? status : 1;
}

int RunRecordedIfAsked(ProgramEntry entry, int argc, char** argv) {
    static char path[kPathCap];
    switch (ReadSetting(kRecordingSetting, path, sizeof path)) {
    case SettingState::Unset:
        return entry(argc, argv);
    case SettingState::TooLong:
        Printf("%s: the file name is too long\n", kRecordingSetting);
        return 1;
    case SettingState::Set:
        break;
    }
    if (!path[0]) {
        Printf("%s is set but empty: name the recording file, or unset it\n", kRecordingSetting);
        return 1;
    }
    return RunRecorded(path, entry, argc, argv);
}

}  // namespace plat
