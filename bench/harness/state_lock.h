// One run at a time on the board a state folder keeps: an exclusive lock on the file "bench.lock"
// in the folder, taken before the board's state is loaded and held until it has been saved. A
// second run on the same folder waits for the first to end, for a bounded time, and is refused
// after it. The lock goes with the process in any case, however it ends.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// The lock file's name inside a state folder.
constexpr const char* kStateLockName = "bench.lock";

class StateLock {
  public:
    StateLock() = default;
    ~StateLock();
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

    // Takes the lock of `folder`, waiting up to `waitSeconds` for a run that holds it to end;
    // false with one line in `error` that says why (the folder in use, or a lock file that is
    // not a regular file or cannot be opened). The file is made if it is not there; it is never
    // written, and never followed through a link.
    bool Take(const std::string& folder, uint32_t waitSeconds, std::string& error);

  private:
    intptr_t handle_ = -1;
};

}  // namespace bench
