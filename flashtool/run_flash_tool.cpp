#include "flashtool/run_flash_tool.h"

#include "flashtool/flash_engine.h"
#include "flashtool/flash_job.h"
#include "flashtool/progress.h"
#include "flashtool/report_error.h"
#include "flashtool/reset_modes.h"
#include "flashtool/tool_connection.h"
#include "platform/platform.h"

namespace {

struct RunState {
    ProgressPrinter progress;
    bool keysStop;  // q or ESC ends a /loop run
};

// Options whose parts are not in this build are refused before anything touches the EC, so
// that none of them is silently passed over.
bool CheckBuiltIn(const FlashOptions* o) {
    const char* missing = nullptr;
    if (o->connType == _CONN_SMBD_FTI2C) missing = "The SMBus-device connection (/ftsmb) is";
    if (o->connType == _CONN_VUX_FTSPI) missing = "The Vux debug interface (/vux) is";
    if (o->connType == _CONN_SPB) missing = "The SPB driver (/spb) is";
    if (o->ftdi) missing = "The FTDI bus (/ftdi) is";
    if (o->ecsmb) missing = "The EC-SMBus tunnel to a second EC (/ecsmb) is";
    if (!missing) return true;
    if (!silent) plat::Printf("%s not available in this build.\n", missing);
    return false;
}

bool KeyAsksStop() {
    int key = plat::PollKey();
    return key == 'q' || key == 'Q' || key == plat::kKeyEscape;
}

// Polled by the job after every chunk: an interrupt (held while the flash is worked on) or, in a
// /loop run, q or ESC.
bool StopRequested(void* ctx) {
    auto* state = static_cast<RunState*>(ctx);
    if (plat::InterruptPending()) return true;
    return state->keysStop && KeyAsksStop();
}

int RunJob(FlashEngine* engine, const FlashOptions* o) {
    FlashJob* job = CreateFlashJob(engine);
    if (!job) return 0;
    int ok = BuildJob(job, o);
    if (ok) {
        RunState state{};
        InitProgress(&state.progress, !plat::OutputIsTerminal());
        state.keysStop = o->loopCount > 1 && plat::InputIsTerminal();
        job->callbackCtx = &state;
        job->label = [](void* ctx, int op) {
            PrintOpLabel(&static_cast<RunState*>(ctx)->progress, op);
        };
        job->progress = [](void* ctx, uint32_t percent) {
            PrintProgress(&static_cast<RunState*>(ctx)->progress, percent);
        };
        job->stopRequested = StopRequested;
        PrintProgressHeader(&state.progress);
        uint32_t start = plat::Seconds();
        ok = RunJobLoop(job, o);
        if (ok) {
            PrintElapsed(plat::Seconds() - start);
            PrintChecksums(o);
        }
    }
    DestroyFlashJob(job);
    return ok;
}

}  // namespace

int RunFlashTool(FlashOptions* o) {
    if (!CheckBuiltIn(o)) return 1;
    plat::SleepMs(o->delayMs);
    // An interrupt waits while the flash is worked on: the sector operation in flight ends, the
    // job stops and names what it left unwritten, the EC is put back, and then the program ends
    // the run (ZelflashMain releases the interrupts).
    plat::HoldInterrupts();
    ToolConnection tc{};
    int ok = 0;
    if (OpenToolConnection(o, &tc) && ResetModeExtras(tc.working, o->resetMode)) {
        FlashEngine* engine = CreateFlashEngine(tc.working, o->flashListPath, o->flashType);
        if (engine) {
            ok = RunJob(engine, o);
            engine->destroy(engine);
        }
    }
    CloseToolConnection(o, &tc);
    return ok ? 0 : 1;
}
