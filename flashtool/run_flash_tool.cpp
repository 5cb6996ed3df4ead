#include "flashtool/run_flash_tool.h"

#include "flashtool/board_identity.h"
#include "flashtool/flash_engine.h"
#include "flashtool/flash_job.h"
#include "flashtool/progress.h"
#include "flashtool/report_error.h"
#include "flashtool/reset_modes.h"
#include "flashtool/tool_connection.h"
#include "platform/platform.h"
#include "platform/result_record.h"

namespace {

// The flash the engine found, for the result record.
void RecordFlash(FlashEngine* engine, const FlashOptions* o) {
    const int32_t kind = ChooseFlashType(engine->conn, o->flashType);
    const uint32_t size = engine->flashSize(engine);
    record::SetFlash(size, FlashTypeRecordName(kind));
    record::ResolveFlashEnd(size);
}

struct RunState {
    ProgressPrinter progress;
    bool keysStop;    // q or ESC ends a /loop run
    bool keyStopped;  // and one of them did
};

bool KeyAsksStop() {
    int key = plat::PollKey();
    return key == 'q' || key == 'Q' || key == plat::kKeyEscape;
}

// Polled by the job after every chunk: an interrupt (held while the flash is worked on) or, in a
// /loop run, q or ESC. The job names what the stop left undone on a line of its own, so a bar
// under way ends here.
bool StopRequested(void* ctx) {
    auto* state = static_cast<RunState*>(ctx);
    bool stop = plat::InterruptPending();
    if (!stop && state->keysStop && KeyAsksStop()) stop = state->keyStopped = true;
    if (stop) EndProgressLine(&state->progress);
    return stop;
}

int RunJob(FlashEngine* engine, const FlashOptions* o) {
    FlashJob* job = CreateFlashJob(engine);
    if (!job) return 0;
    int ok = BuildJob(job, o);
    if (ok) {
        RunState state{};
        InitProgress(&state.progress);
        state.keysStop = o->loopCount > 1 && plat::InputIsTerminal();
        job->callbackCtx = &state;
        job->label = [](void* ctx, int op) {
            PrintOpLabel(&static_cast<RunState*>(ctx)->progress, op);
        };
        job->progress = [](void* ctx, uint32_t percent) {
            PrintProgress(&static_cast<RunState*>(ctx)->progress, percent);
        };
        job->stopRequested = StopRequested;
        PrintProgressHeader();
        uint32_t start = plat::Seconds();
        ok = RunJobLoop(job, o);
        if (ok) {
            PrintElapsed(plat::Seconds() - start);
            PrintChecksums(o);
        }
        if (!ok && state.keyStopped) ReportError("Stopped: q or ESC ended the /loop.\n");
    }
    DestroyFlashJob(job);
    return ok;
}

}  // namespace

int RunFlashTool(FlashOptions* o) {
    plat::SleepMs(o->delayMs);
    // An interrupt waits while the flash is worked on: the sector operation in flight ends, the
    // job stops and names what it left unwritten, the EC is put back, and then the program ends
    // the run (ZelflashMain releases the interrupts).
    plat::HoldInterrupts();
    ToolConnection tc{};
    int ok = 0;
    if (OpenToolConnection(o, &tc) && ResetModeExtras(tc.working, o->resetMode)) {
        NoteEngineKind(tc.working, o->flashType);
        FlashEngine* engine = CreateFlashEngine(tc.working, o->flashListPath, o->flashType);
        if (engine) {
            NoteEngine(engine);
            RecordFlash(engine, o);
            ok = RunJob(engine, o);
            engine->destroy(engine);
        }
    }
    // A connection that could not put the EC back as it found it fails the run.
    if (!CloseToolConnection(&tc)) ok = 0;
    return ok ? 0 : 1;
}
