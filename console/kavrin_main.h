#pragma once

// The kavrin program, callable in-process (the tests run it many times in one process): puts the
// process-wide state back to its initial values, runs, and returns the exit status.
int KavrinMain(int argc, char** argv);
