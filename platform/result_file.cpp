#include "platform/result_file.h"

#include "platform/machine.h"
#include "platform/result_record.h"

namespace record {
namespace {

constexpr size_t kPathRoom = 512;
// Room for the longest record: every path at its longest, escaped.
constexpr size_t kLineRoom = 32 * 1024;

struct ResultFile {
    bool named;
    char path[kPathRoom];
    char start[24];
    uint32_t startTick;
};

ResultFile result;
char line[kLineRoom];

// The run's own time: the machine's clock, not a bench board's virtual one.
uint32_t MachineTickMs() {
    return plat::machine::kClock.tickMs(plat::machine::kClock.ctx);
}

bool Refuse(const char* why) {
    plat::Printf("%s=%s %s: the result record cannot be written to it\n", kResultSetting,
                 result.path, why);
    return false;
}

}  // namespace

bool OpenResultFile(const AppIdentity& identity) {
    result = {};
    Begin(identity.name, identity.version);
    const plat::DateTime now = plat::Now();
    plat::Format(result.start, sizeof result.start, "%04u-%02u-%02uT%02u:%02u:%02u", now.year,
                 now.month, now.day, now.hour, now.minute, now.second);
    result.startTick = MachineTickMs();
    switch (plat::ReadSetting(kResultSetting, result.path, sizeof result.path)) {
        case plat::SettingState::Unset:
            return true;
        case plat::SettingState::TooLong:
            plat::Printf("%s: the file name is too long\n", kResultSetting);
            return false;
        case plat::SettingState::Set:
            break;
    }
    if (!result.path[0]) {
        plat::Printf("%s is set but empty: name the result file, or unset it\n", kResultSetting);
        return false;
    }
    if (const char* why = plat::TargetRefusal(plat::GetTargetKind(result.path))) return Refuse(why);
    result.named = true;
    return true;
}

int CloseResultFile(int status) {
    if (!result.named) return status;
    const size_t len =
        Build(line, sizeof line, status, result.start, MachineTickMs() - result.startTick);
    if (len > 0 && plat::AppendWhole(result.path, line, len)) return status;
    plat::Printf("%s=%s: the result record could not be written\n", kResultSetting, result.path);
    plat::FlushOutput();
    return 1;
}

}  // namespace record
