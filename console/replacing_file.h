// A text file written so that its target is never left half-written: the text goes to a new
// file created under a fresh name beside the target, which takes the target's place only once
// it is completely written. A full disk or a failed read leaves the old file as it was, and a
// target that is not a regular file this process may write (a link, a folder, a FIFO, a device,
// a read-only file) is refused before anything is written (or read from the EC).
#pragma once

#include <string>

#include "platform/platform.h"

class ReplacingFile {
  public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile() { Abandon(); }

    // False, after a line that says why, for a target that may not be replaced; it is asked
    // before the connection opens, and again by Open.
    static bool TargetAllowed(const char* target);
    // Refuses a target that may not be replaced, then creates the new file. False after a line
    // that says why.
    bool Open(const char* target);
    // False, after a line that says so, once a write fell short; nothing more is written then.
    bool Write(const std::string& text);
    // Closes the new file and puts it in the target's place; false after a line that says why,
    // and the new file is gone.
    bool Commit();
    // Closes and deletes the new file; the target stays as it was.
    void Abandon();

  private:
    std::string target_;
    plat::Replacement fresh_;
    bool writeFailed_ = false;
};
