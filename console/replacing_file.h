// A text file written so that its target is never left half-written: the text goes to a new
// file beside the target, which takes the target's place only once it is completely written.
// A full disk or a failed read leaves the old file as it was, and a folder, a FIFO or a device
// of the target's name is refused before anything is written (or read from the EC).
#pragma once

#include <string>

#include "platform/platform.h"

class ReplacingFile {
  public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile() { Abandon(); }

    // Refuses a target that exists but is not a regular file, then creates the new file. False
    // after a line that says why.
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
    std::string fresh_;
    plat::File* file_ = nullptr;
    bool writeFailed_ = false;
};
