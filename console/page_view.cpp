#include "console/page_view.h"

#include "platform/platform.h"

namespace {

constexpr int kGridColumn = 5;
constexpr int kGridRow = 2;
constexpr int kFrameRows = 18;

void DrawFrame(const PageView& view, const char* title) {
    plat::SetCursor(0, 0);
    for (int row = 0; row < kFrameRows; ++row)
        plat::Printf("%55s\n", "");
    plat::SetCursor(0, 0);
    plat::SetAttribute(kAttrTitle);
    plat::Printf("%s\n", title);
    plat::SetAttribute(kAttrLabel);
    plat::Printf("     0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F\n");
    const uint32_t rows = (view.pageCount + 15) / 16;
    for (uint32_t row = 0; row < rows; ++row)
        plat::Printf("%04X\n", static_cast<unsigned>((view.pageBase + 16 * row) & 0xFFFF));
    plat::SetAttribute(kAttrNormal);
}

void MoveToCell(uint32_t i) {
    plat::SetCursor(kGridColumn + 3 * static_cast<int>(i % 16),
                    kGridRow + static_cast<int>(i / 16));
}

void DrawBytes(PageView* view) {
    for (uint32_t i = 0; i < view->pageCount; ++i) {
        MoveToCell(i);
        if (view->curBytes[i] == view->shownBytes[i]) {
            plat::Printf("%02X ", view->curBytes[i]);
            continue;
        }
        view->shownBytes[i] = view->curBytes[i];
        plat::SetAttribute(kAttrChanged);
        plat::Printf("%02X ", view->curBytes[i]);
        plat::SetAttribute(kAttrNormal);
    }
}

void DrawUnknown(const PageView& view) {
    for (uint32_t i = 0; i < view.pageCount; ++i) {
        MoveToCell(i);
        plat::Printf("?? ");
    }
}

}  // namespace

void ShowPageAt(PageView* view, EcConnection* conn, const char* title, uint32_t base,
                uint32_t count, CursorHome home) {
    view->pageBase = base;
    view->pageCount = count > kMaxPageBytes ? kMaxPageBytes : count;
    DrawFrame(*view, title);
    for (uint32_t i = 0; i < kMaxPageBytes; ++i)
        view->curBytes[i] = view->shownBytes[i] = 0;
    view->readFailed = false;
    RefreshPage(view, conn, home);
}

void RefreshPage(PageView* view, EcConnection* conn, CursorHome home) {
    const bool read =
        ReadRegs(conn, view->pageBase, view->curBytes, static_cast<int32_t>(view->pageCount)) != 0;
    plat::ShowCursor(false);
    if (read) {
        DrawBytes(view);
    } else {
        DrawUnknown(*view);
    }
    view->readFailed = !read;
    plat::ShowCursor(true);
    plat::SetCursor(home.col, home.row);
    // A terminal's output is buffered by lines, and the grid has none: it shows now.
    plat::FlushOutput();
}
