// What a check of the eflash came to.
#pragma once

namespace gorvi {

// Pass and Fail are the answers of the check. Stop: the run cannot go on (the EC stopped
// answering, or an interrupt asked the tool to stop); the line that says why has been printed.
enum class Check { Pass, Fail, Stop };

}  // namespace gorvi
