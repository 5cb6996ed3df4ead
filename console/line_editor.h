// The console's one-line command input at the bottom of the window: keys are collected between
// page refreshes without echo and drawn by the editor itself.
#pragma once

constexpr int kInputRow = 19;
constexpr int kMaxLineLength = 20;

struct LineEditor {
    char line[kMaxLineLength + 1] = {};
    int length = 0;  // also the input column
    char result[kMaxLineLength + 1] = {};
};

// Takes the keys that are waiting; the completed line when Enter ended one, else none (also when
// a function or arrow key ended the poll).
const char* PollLine(LineEditor* editor);
