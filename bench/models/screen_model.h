// A text console for tests: a grid of characters with attributes, a cursor, text modes, and
// keyboard input the test pushes. It stands in for both the console service and the formatted
// output service, so text a program prints lands at the cursor as on a real screen, and the whole
// output is also kept as a transcript.
//
// Screen rules: text goes at the cursor in the current attribute and wraps at the right edge;
// '\n' moves to the start of the next line, '\r' to column 0, '\b' one column back; a line feed
// or wrap on the bottom row scrolls the screen up. Clearing blanks the screen in the current
// attribute and homes the cursor; setting a mode resizes the grid and clears it. A cursor move
// outside the screen is refused and leaves the cursor where it was.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace bench {

class ScreenModel {
  public:
    struct Mode {
        int cols;
        int rows;
    };
    static constexpr uint8_t kDefaultAttribute = 0x07;  // light grey on black

    // Mode 0 is the one in force at start.
    explicit ScreenModel(std::vector<Mode> modes = {{80, 25}});
    ~ScreenModel();  // puts the machine's console and output back if installed
    ScreenModel(const ScreenModel&) = delete;
    ScreenModel& operator=(const ScreenModel&) = delete;

    // Makes this screen the console and the output of the platform layer.
    void Install();
    void Uninstall();

    // ---- Input --------------------------------------------------------------------------------
    void PushKey(int key) { keys_.push_back(key); }
    void PushChar(int c) { chars_.push_back(c); }
    int CharsRead() const { return charsRead_; }

    // ---- What is on the screen ----------------------------------------------------------------
    int Cols() const { return modes_[mode_].cols; }
    int Rows() const { return modes_[mode_].rows; }
    int CurrentMode() const { return mode_; }
    // Text of one row without its trailing blanks.
    std::string Row(int row) const;
    char CharAt(int col, int row) const;
    uint8_t AttributeAt(int col, int row) const;
    // Everything written, as written, since construction.
    const std::string& Text() const { return transcript_; }
    std::pair<int, int> Cursor() const { return {col_, row_}; }
    bool CursorVisible() const { return cursorVisible_; }
    uint8_t Attribute() const { return attribute_; }
    int ClearCount() const { return clears_; }
    // Modes set through the console, in order.
    const std::vector<int>& ModesSet() const { return modesSet_; }
    int RefusedCursorMoves() const { return refusedMoves_; }

    // ---- The console and output operations ----------------------------------------------------
    void SetCursor(int col, int row);
    void SetAttribute(uint8_t attr) { attribute_ = attr; }
    void Clear();
    void ShowCursor(bool on) { cursorVisible_ = on; }
    int ModeCount() const { return static_cast<int>(modes_.size()); }
    bool QueryMode(int mode, int* cols, int* rows) const;
    bool SetMode(int mode);
    int PollKey();
    int GetChar();
    void Write(const char* text, size_t len);
    // Whether the program is told its output is a terminal (a log file or a pipe when not).
    bool IsTerminal() const { return terminal_; }
    void SetTerminal(bool on) { terminal_ = on; }
    // Whether keys come from a terminal (a file or a pipe when not).
    bool InputIsTerminal() const { return inputTerminal_; }
    void SetInputTerminal(bool on) { inputTerminal_ = on; }

  private:
    struct Cell {
        char ch;
        uint8_t attr;
    };
    void Put(char c);
    void LineFeed();
    void Scroll();
    void Blank();

    std::vector<Mode> modes_;
    int mode_ = 0;
    std::vector<Cell> cells_;
    int col_ = 0;
    int row_ = 0;
    uint8_t attribute_ = kDefaultAttribute;
    bool cursorVisible_ = true;
    int clears_ = 0;
    int refusedMoves_ = 0;
    std::vector<int> modesSet_;
    std::deque<int> keys_;
    std::deque<int> chars_;
    int charsRead_ = 0;
    std::string transcript_;
    bool installed_ = false;
    bool terminal_ = true;
    bool inputTerminal_ = true;
    plat::ConsoleOps console_;
    plat::OutputSink output_;
};

}  // namespace bench
