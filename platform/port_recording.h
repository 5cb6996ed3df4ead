// A run recorded on the machine's ports. With the setting ECTOOLS_TRACE=FILE every port operation
// the program makes goes into FILE, one line each in the bench trace's own format:
//
//   1042 out8 ff2d 10
//   1043 in8 ff2f 5a
//
// the time in microseconds since the recording began (as the machine's millisecond tick measures
// it: to a millisecond), then the direction and width, the port and the value in hex. Transports
// above the platform add lines of their own traffic in the same order (the debug interface's USB
// writes and reads). A bench board built from such a file (ECBENCH=replay:FILE) answers a later
// run from it, so that a run recorded once on a real board checks every later build.
//
// The file is written under a fresh name beside FILE and put in its place when the run ends; a
// setting that is set but empty, a FILE that may not be replaced and a recording that could not
// be written whole each fail the run with one line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

constexpr const char kRecordingSetting[] = "ECTOOLS_TRACE";

using ProgramEntry = int (*)(int argc, char** argv);

// Runs `entry`, recorded into the file ECTOOLS_TRACE names when that setting is given.
int RunRecordedIfAsked(ProgramEntry entry, int argc, char** argv);
// Runs `entry` with every operation on the ports installed now recorded into `path`; its status,
// or 1 when the recording could not be begun (then `entry` does not run) or kept.
int RunRecorded(const char* path, ProgramEntry entry, int argc, char** argv);

// While a recording runs: the time of its lines, and a line of a transport's own traffic
// (without its line end), put into the file in order.
bool Recording();
uint64_t RecordingTimeUs();
void RecordLine(const char* text, size_t len);
// A port operation of 1, 2 or 4 bytes made below the platform's port service (the Windows kit's
// driver), recorded as the service records its own.
void RecordPortOperation(bool write, uint32_t width, uint16_t port, uint32_t value);

}  // namespace plat
