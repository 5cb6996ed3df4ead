#include "console/script_file.h"

bool ScriptFile::Open(const char* path) {
    Close();
    if (plat::GetPathKind(path) != plat::PathKind::Regular) return false;
    file_ = plat::FileOpen(path, plat::FileMode::Read);
    return file_ != nullptr;
}

void ScriptFile::Close() {
    if (file_) plat::FileClose(file_);
    file_ = nullptr;
    have_ = at_ = 0;
}

bool ScriptFile::Fill() {
    if (at_ < have_) return true;
    if (!file_) return false;
    have_ = plat::FileRead(file_, buffer_, sizeof buffer_);
    at_ = 0;
    return have_ > 0;
}

bool ScriptFile::ReadLine(std::string* line) {
    line->clear();
    while (line->size() < kPieceLength && Fill()) {
        char c = buffer_[at_++];
        *line += c;
        if (c == '\n') break;
    }
    return !line->empty();
}

int ReadScriptLine(ScriptFile& file, ScriptCommand* command, std::string* errText) {
    errText->clear();
    std::string line;
    while (file.ReadLine(&line)) {
        ScriptLine kind = ParseScriptLine(line, command);
        if (kind == ScriptLine::Command) return 1;
        if (kind == ScriptLine::Bad) {
            *errText = "Bad line: " + line;
            return 0;
        }
    }
    return 0;
}
