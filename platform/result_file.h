// The file the result record goes to: ECTOOLS_RESULT=FILE (the environment on Linux and Windows,
// a shell variable on UEFI). The start-up code of each machine opens it before the program runs
// and closes it with the program's status; the program itself only fills the record
// (result_record.h).
#pragma once

#include "platform/platform.h"

namespace record {

constexpr const char* kResultSetting = "ECTOOLS_RESULT";

// Starts the record of the program `identity` (result_record.h), reads the setting and notes the
// start time. False, after one line that says why, when the
// setting is set but empty or names something a record may not be appended to (a link, a
// folder, a FIFO, a device, a read-only file): the program must not run then.
bool OpenResultFile(const AppIdentity& identity);
// Appends the record, when a file was named, as one line in one write. The status the run ends
// with: `status`, or 1 after one line when the record could not be written, since a line
// controller must not lose a result.
int CloseResultFile(int status);

}  // namespace record
