// kavrin: parse the command line, open the connection, act, close.
#include "console/kavrin_main.h"

#include "console/console_options.h"
#include "console/interactive_console.h"
#include "console/kavrin_access.h"
#include "console/kavrin_help.h"
#include "console/replacing_file.h"
#include "console/save_pages.h"
#include "console/script_runner.h"
#include "ecaccess/connection_chain.h"
#include "platform/platform.h"
#include "platform/result_record.h"
#include "platform/version_request.h"

namespace {

// Opens the wrapped connection first and the outer one on top of it; on failure nothing stays
// open.
bool OpenConnections(const ConsoleOptions& options, ConnectionChain* chain) {
    if (!options.innerType) return OpenFirstLink(chain, options.connType, options.config);
    if (!OpenFirstLink(chain, options.innerType, options.innerConfig)) return false;
    if (OpenSecondLink(chain, options.connType, options.config)) return true;
    CloseChain(chain);
    return false;
}

// Script, then saving; the interactive console only when neither was asked for. The console
// ends with status 1, as the program always has.
int Act(EcConnection* conn, const ConsoleOptions& options) {
    if (options.runScript && !RunScript(conn, options.scriptPath)) return 1;
    if (options.saveAll) {
        if (!SaveAllPages(conn, options.savePath, options.oldLayout)) return 1;
        record::NormalOutput normal;
        plat::Printf("Save to %s\n", options.savePath);
    }
    if (options.runScript || options.saveAll) return 0;
    // The console's screens are its ordinary output, whatever status it ends with.
    record::NormalOutput normal;
    RunInteractiveConsole(conn, options.oldLayout);
    return 1;
}

// What the run was asked to do, for the result record.
void RecordJob(const ConsoleOptions& options) {
    if (options.showHelp) {
        record::AddOperation(record::Operation::Help);
        return;
    }
    if (options.runScript) {
        record::AddOperation(record::Operation::Script);
        record::SetScript(options.scriptPath);
    }
    if (options.saveAll) {
        record::AddOperation(record::Operation::Save);
        record::SetSave(options.savePath);
    }
    if (!options.runScript && !options.saveAll) record::AddOperation(record::Operation::Console);
}

}  // namespace

int KavrinMain(int argc, char** argv) {
    ResetEcAccessState(kKavrinAccess);
    record::Begin("kavrin", kKavrinVersion);
    if (plat::VersionRequested(argc, argv)) {
        record::AddOperation(record::Operation::Version);
        plat::PrintVersion("kavrin", kKavrinVersion);
        return 0;
    }
    ConsoleOptions options;
    if (!ParseConsoleOptions(argc, argv, &options)) return 1;
    RecordJob(options);
    if (options.showHelp) {
        PrintKavrinHelp();
        return 0;
    }
    // A save that will be refused is refused before the connection opens and the script runs.
    if (options.saveAll && !ReplacingFile::TargetAllowed(options.savePath)) return 1;
    ConnectionChain chain{};
    if (!OpenConnections(options, &chain)) return 1;
    int status = Act(WorkingConnection(chain), options);
    // A connection that could not put the EC back as it found it fails the run.
    if (!CloseChain(&chain)) status = 1;
    return status;
}
