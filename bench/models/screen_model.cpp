#include "bench/models/screen_model.h"

#include <algorithm>

namespace bench {
namespace {

ScreenModel& Self(void* ctx) {
    return *static_cast<ScreenModel*>(ctx);
}

void OpsSetCursor(void* ctx, int col, int row) {
    Self(ctx).SetCursor(col, row);
}
void OpsSetAttribute(void* ctx, uint8_t attr) {
    Self(ctx).SetAttribute(attr);
}
void OpsClear(void* ctx) {
    Self(ctx).Clear();
}
void OpsShowCursor(void* ctx, bool on) {
    Self(ctx).ShowCursor(on);
}
int OpsModeCount(void* ctx) {
    return Self(ctx).ModeCount();
}
bool OpsQueryMode(void* ctx, int mode, int* cols, int* rows) {
    return Self(ctx).QueryMode(mode, cols, rows);
}
bool OpsSetMode(void* ctx, int mode) {
    return Self(ctx).SetMode(mode);
}
int OpsPollKey(void* ctx) {
    return Self(ctx).PollKey();
}
int OpsGetChar(void* ctx) {
    return Self(ctx).GetChar();
}
bool OpsIsTerminal(void* ctx) {
    return Self(ctx).IsTerminal();
}
bool OpsInputIsTerminal(void* ctx) {
    return Self(ctx).InputIsTerminal();
}
void OpsWrite(void* ctx, const char* text, size_t len) {
    Self(ctx).Write(text, len);
}
void OpsFlush(void*) {}

}  // namespace

ScreenModel::ScreenModel(std::vector<Mode> modes)
    : modes_(std::move(modes)),
      console_{this,         OpsSetCursor, OpsSetAttribute, OpsClear,   OpsShowCursor, OpsModeCount,
               OpsQueryMode, OpsSetMode,   OpsPollKey,      OpsGetChar, OpsIsTerminal,
               OpsInputIsTerminal},
      output_{this, OpsWrite, OpsFlush} {
    if (modes_.empty()) modes_.push_back({80, 25});
    Blank();
}

ScreenModel::~ScreenModel() {
    Uninstall();
}

void ScreenModel::Install() {
    plat::InstallConsole(&console_);
    plat::InstallOutput(&output_);
    installed_ = true;
}

void ScreenModel::Uninstall() {
    if (!installed_) return;
    plat::InstallConsole(nullptr);
    plat::InstallOutput(nullptr);
    installed_ = false;
}

// ---- Console --------------------------------------------------------------------------------

void ScreenModel::SetCursor(int col, int row) {
    if (col < 0 || row < 0 || col >= Cols() || row >= Rows()) {
        ++refusedMoves_;
        return;
    }
    col_ = col;
    row_ = row;
}

void ScreenModel::Clear() {
    ++clears_;
    Blank();
}

void ScreenModel::Blank() {
    cells_.assign(static_cast<size_t>(Cols() * Rows()), Cell{' ', attribute_});
    col_ = 0;
    row_ = 0;
}

bool ScreenModel::QueryMode(int mode, int* cols, int* rows) const {
    if (mode < 0 || mode >= ModeCount()) return false;
    *cols = modes_[mode].cols;
    *rows = modes_[mode].rows;
    return true;
}

bool ScreenModel::SetMode(int mode) {
    if (mode < 0 || mode >= ModeCount()) return false;
    mode_ = mode;
    modesSet_.push_back(mode);
    Blank();
    return true;
}

int ScreenModel::PollKey() {
    if (keys_.empty()) return plat::kKeyNone;
    const int key = keys_.front();
    keys_.pop_front();
    return key;
}

int ScreenModel::GetChar() {
    ++charsRead_;
    if (chars_.empty()) return -1;
    const int c = chars_.front();
    chars_.pop_front();
    return c;
}

// ---- Output ---------------------------------------------------------------------------------

void ScreenModel::Write(const char* text, size_t len) {
    transcript_.append(text, len);
    for (size_t i = 0; i < len; ++i)
        Put(text[i]);
}

void ScreenModel::Put(char c) {
    switch (c) {
        case '\n':
            col_ = 0;
            LineFeed();
            return;
        case '\r':
            col_ = 0;
            return;
        case '\b':
            if (col_ > 0) --col_;
            return;
        default:
            break;
    }
    cells_[static_cast<size_t>(row_ * Cols() + col_)] = Cell{c, attribute_};
    if (++col_ < Cols()) return;
    col_ = 0;
    LineFeed();
}

void ScreenModel::LineFeed() {
    if (row_ + 1 < Rows()) {
        ++row_;
        return;
    }
    Scroll();
}

void ScreenModel::Scroll() {
    const auto width = static_cast<size_t>(Cols());
    std::copy(cells_.begin() + static_cast<std::ptrdiff_t>(width), cells_.end(), cells_.begin());
    std::fill(cells_.end() - static_cast<std::ptrdiff_t>(width), cells_.end(),
              Cell{' ', attribute_});
}

// ---- Reading the screen ---------------------------------------------------------------------

std::string ScreenModel::Row(int row) const {
    if (row < 0 || row >= Rows()) return {};
    std::string text;
    for (int col = 0; col < Cols(); ++col)
        text += CharAt(col, row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

char ScreenModel::CharAt(int col, int row) const {
    if (col < 0 || row < 0 || col >= Cols() || row >= Rows()) return ' ';
    return cells_[static_cast<size_t>(row * Cols() + col)].ch;
}

uint8_t ScreenModel::AttributeAt(int col, int row) const {
    if (col < 0 || row < 0 || col >= Cols() || row >= Rows()) return 0;
    return cells_[static_cast<size_t>(row * Cols() + col)].attr;
}

}  // namespace bench
