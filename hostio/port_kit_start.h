// The host port provider's start-up step, run by kavrin before it looks at its command line.
#pragma once

// False when the program cannot start (the step has said why); the program then ends with 1.
bool StartPortKit();
