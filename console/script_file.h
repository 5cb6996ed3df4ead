// A script file read line by line, as pieces of at most 255 characters: a longer line is read
// in pieces, and each piece counts as a line of its own.
#pragma once

#include <string>

#include "console/script_command.h"
#include "platform/platform.h"

class ScriptFile {
  public:
    static constexpr size_t kPieceLength = 255;

    ScriptFile() = default;
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;
    ~ScriptFile() { Close(); }

    // False when `path` is not a regular file that can be read (a folder or a FIFO would read
    // as empty or never end).
    bool Open(const char* path);
    void Close();
    // The next piece with its line feed, if it has one; false at the end of the file.
    bool ReadLine(std::string* line);

  private:
    bool Fill();

    plat::File* file_ = nullptr;
    char buffer_[4096];
    size_t have_ = 0;
    size_t at_ = 0;
};

// Reads lines until one holds a command: 1 with `command` filled; 0 with `errText` empty at the
// end of the file; 0 with `errText` = "Bad line: " and the raw line (its line feed kept) when a
// line is bad.
int ReadScriptLine(ScriptFile& file, ScriptCommand* command, std::string* errText);
