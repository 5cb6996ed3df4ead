// The screen model as a program sees it through the platform's console and output services.
#include "bench/models/screen_model.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace bench {
namespace {

TEST(ScreenModel, TextGoesAtTheCursorAndLineEndsMoveIt) {
    ScreenModel screen;
    screen.Install();
    plat::SetCursor(1, 4);
    // Fourteen characters starting at column 1 leave the cursor at column 15. Row() keeps the
    // blank in the skipped column 0 but drops the blanks after the text.
    plat::Printf("Device ID : %X", 0xC9);
    EXPECT_EQ(screen.Row(4), " Device ID : C9");
    EXPECT_EQ(screen.Cursor(), std::make_pair(15, 4));

    // The carriage return goes back to column 0 without erasing, so N replaces just the first
    // letter of "next" and the cursor ends at column 1.
    plat::Printf("\nnext\rN");
    EXPECT_EQ(screen.Row(5), "Next");
    EXPECT_EQ(screen.Cursor(), std::make_pair(1, 5));
    // From column 1 the first backspace reaches column 0 and the second stays there, so X lands on
    // the N and row 4 is not reached.
    plat::Printf("\b\bX");
    EXPECT_EQ(screen.Row(5), "Xext");
    EXPECT_EQ(screen.Text(), "Device ID : C9\nnext\rN\b\bX");
}

TEST(ScreenModel, WrapsAtTheRightEdgeAndScrollsAtTheBottom) {
    ScreenModel screen({{10, 3}});
    screen.Install();
    plat::Printf("0123456789ab");
    EXPECT_EQ(screen.Row(0), "0123456789");
    EXPECT_EQ(screen.Row(1), "ab");

    // The first line end moves from row 1 to row 2, the bottom row; the second has no row below
    // it, so everything moves up by one.
    plat::Printf("\nrow2\nrow3");
    EXPECT_EQ(screen.Row(0), "ab") << "the first row scrolled off";
    EXPECT_EQ(screen.Row(1), "row2");
    EXPECT_EQ(screen.Row(2), "row3");
    EXPECT_EQ(screen.Cursor(), std::make_pair(4, 2));
    EXPECT_EQ(screen.Text(), "0123456789ab\nrow2\nrow3") << "the transcript keeps everything";

    plat::SetCursor(0, 2);
    // The wrap happens as soon as the tenth character is written, not when an eleventh arrives, so
    // the full row moves up to row 1 at once.
    plat::Printf("0123456789");
    EXPECT_EQ(screen.Row(1), "0123456789") << "filling the bottom row scrolls as well";
    EXPECT_EQ(screen.Row(2), "");
}

TEST(ScreenModel, AttributesCursorAndClear) {
    ScreenModel screen;
    screen.Install();
    EXPECT_TRUE(screen.CursorVisible());
    plat::Printf("a");
    plat::SetAttribute(0x1E);
    plat::Printf("b");
    EXPECT_EQ(screen.AttributeAt(0, 0), ScreenModel::kDefaultAttribute);
    EXPECT_EQ(screen.AttributeAt(1, 0), 0x1E);

    plat::ClearScreen();
    plat::ShowCursor(false);
    EXPECT_EQ(screen.ClearCount(), 1);
    EXPECT_EQ(screen.Row(0), "");
    EXPECT_EQ(screen.AttributeAt(79, 24), 0x1E) << "cleared in the current attribute";
    EXPECT_EQ(screen.Cursor(), std::make_pair(0, 0));
    EXPECT_FALSE(screen.CursorVisible());

    plat::SetCursor(3, 3);
    // Columns run from 0 to 79, so 80 is the first bad one. A refused move leaves the cursor where
    // it was instead of clamping it to the edge.
    plat::SetCursor(80, 0);
    plat::SetCursor(0, -1);
    EXPECT_EQ(screen.Cursor(), std::make_pair(3, 3)) << "moves off the screen are refused";
    EXPECT_EQ(screen.RefusedCursorMoves(), 2);
}

TEST(ScreenModel, TextModesCanBeQueriedAndSet) {
    ScreenModel screen({{80, 25}, {80, 50}, {100, 31}, {128, 40}});
    screen.Install();
    ASSERT_EQ(plat::TextModeCount(), 4);
    int cols = 0, rows = 0;
    ASSERT_TRUE(plat::QueryTextMode(2, &cols, &rows));
    EXPECT_EQ(cols, 100);
    EXPECT_EQ(rows, 31);
    // Modes are numbered from 0, so with four modes the index 4 is one past the last.
    EXPECT_FALSE(plat::QueryTextMode(4, &cols, &rows));

    plat::Printf("before");
    ASSERT_TRUE(plat::SetTextMode(3));
    EXPECT_EQ(screen.Cols(), 128);
    EXPECT_EQ(screen.Rows(), 40);
    EXPECT_EQ(screen.Row(0), "") << "a mode change clears the screen";
    plat::SetCursor(127, 39);
    EXPECT_EQ(screen.Cursor(), std::make_pair(127, 39));
    EXPECT_FALSE(plat::SetTextMode(-1));
    // The refused mode -1 leaves no entry in the record.
    EXPECT_EQ(screen.ModesSet(), std::vector<int>{3});

    ScreenModel plain;
    EXPECT_EQ(plain.ModeCount(), 1);
    EXPECT_EQ(plain.Cols(), 80);
    EXPECT_EQ(plain.Rows(), 25);
}

TEST(ScreenModel, KeysAndCharactersComeFromTheTestsQueues) {
    ScreenModel screen;
    screen.Install();
    EXPECT_EQ(plat::PollKey(), plat::kKeyNone);
    screen.PushKey(plat::kKeyUp);
    screen.PushKey('q');
    screen.PushChar('\n');
    EXPECT_EQ(plat::PollKey(), plat::kKeyUp);
    EXPECT_EQ(plat::PollKey(), 'q');
    EXPECT_EQ(plat::PollKey(), plat::kKeyNone);
    EXPECT_EQ(plat::GetChar(), '\n');
    // An empty character queue gives -1. The count of 2 below matches the two GetChar calls,
    // although one character was queued.
    EXPECT_EQ(plat::GetChar(), -1);
    EXPECT_EQ(screen.CharsRead(), 2);
}

TEST(ScreenModel, UninstallingGivesTheServicesBack) {
    {
        // This screen is destroyed while still installed, so its destructor has to give the
        // services back; the second screen does it through Uninstall().
        ScreenModel screen;
        screen.Install();
        plat::Printf("seen");
        EXPECT_EQ(screen.Row(0), "seen");
    }
    ScreenModel second;
    second.Install();
    second.Uninstall();
    plat::Printf("%s", "");  // reaches the machine's output again, not a destroyed screen
    EXPECT_EQ(second.Text(), "");
}

}  // namespace
}  // namespace bench
