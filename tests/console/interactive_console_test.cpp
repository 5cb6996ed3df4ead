// kavrin's interactive console on the screen model: what it draws where and in which attribute,
// and what typed lines do, on fake chips and on a bench board behind an index window.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/harness/board.h"
#include "bench/harness/program_run.h"
#include "bench/models/port_trace.h"
#include "bench/models/screen_model.h"
#include "console/kavrin_main.h"
#include "console/line_editor.h"
#include "console/page_view.h"
#include "ecaccess/ec_connection.h"

namespace {

struct Console {
    explicit Console(bench::ScreenModel::Mode size = {80, 25}) : screen({size}) {}

    bench::Board board;
    bench::ScreenModel screen;
    bench::RunResult result;

    // Types `keys` ('\n' is Enter), then "q" and Enter, and runs kavrin with `args`.
    void Run(std::vector<std::string> args, const std::string& keys) {
        Type(keys + "q\n");
        args.insert(args.begin(), "kavrin");
        result = bench::RunProgram(board, KavrinMain, args, {.screen = &screen});
    }
    void Type(const std::string& keys) {
        for (char c : keys)
            screen.PushKey(c == '\n' ? '\r' : static_cast<unsigned char>(c));
    }
    bool HasRowStartingWith(const std::string& text) const {
        for (int row = 2; row < 18; ++row) {
            if (screen.Row(row).rfind(text, 0) == 0) return true;
        }
        return false;
    }
    // The two hex digits drawn for byte `i` of the page and their attribute.
    std::string Cell(int i) const {
        return {screen.CharAt(5 + 3 * (i % 16), 2 + i / 16),
                screen.CharAt(6 + 3 * (i % 16), 2 + i / 16)};
    }
    uint8_t CellAttribute(int i) const { return screen.AttributeAt(5 + 3 * (i % 16), 2 + i / 16); }
};

// The frame: title (as typed, in upper case), header and row labels, in their attributes.
TEST(InteractiveConsole, ShowsThePageChosenByNameOrAddress) {
    struct Case {
        const char* chip;
        const char* keys;
        const char* title;
        std::vector<const char*> labels;  // the first and last must be there
        int rows;                         // row labels drawn
    };
    const Case cases[] = {
        {"4f70", "", "EC", {"FF00", "FF20"}, 3},      // a 48-byte page: three labels
        {"7b52", "", "MISC", {"F000"}, 16},           // no EC page: MISC first
        {"4f70", "ec\n", "EC", {"FF00", "FF20"}, 3},  // a page name wins over hex
        {"4f70", "iKb\n", "IKB", {"FCA0"}, 1},
        {"4f70", "ec05\n", "EC00", {"EC00", "ECF0"}, 16},
        {"4f70", "ffff\n", "FFF0", {"FFF0", "0000", "00E0"}, 16},  // labels wrap past FFFF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " " + c.keys);
        Console con;
        con.Run({"/fake", c.chip}, c.keys);
        EXPECT_EQ(con.result.status, 1);
        EXPECT_EQ(con.screen.Row(0), c.title);
        EXPECT_EQ(con.screen.AttributeAt(0, 0), 0x0E);
        EXPECT_EQ(con.screen.Row(1), "     0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F");
        EXPECT_EQ(con.screen.AttributeAt(5, 1), 0x0F);
        EXPECT_EQ(con.screen.AttributeAt(0, 2), 0x0F);
        for (const char* label : c.labels)
            EXPECT_TRUE(con.HasRowStartingWith(label)) << label;
        EXPECT_EQ(con.screen.Row(2 + c.rows), "");
    }
}

TEST(InteractiveConsole, SaysWhenACommandIsBad) {
    struct Case {
        const char* chip;
        const char* line;
    };
    const Case bad[] = {
        {"4f85", "ec00 100"}, {"4f85", "o 80 100"},  {"4f85", "i 10000"},
        {"4f85", "10000"},    {"c51", "ikb"},  // a C5x has no IKB page
        {"4f85", "w ff00 1"}, {"4f85", "ec00 5a 1"}, {"4f85", "od 80"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.line);
        Console con;
        con.Run({"/fake", c.chip}, std::string(c.line) + "\n");
        EXPECT_NE(con.result.output.find("Bad command or arguments\n"), std::string::npos);
    }
}

// A byte written through the console changes on the next refresh and is drawn in red; bytes
// that stay grey are those already drawn.
TEST(InteractiveConsole, DrawsAChangedByteInRed) {
    Console con;
    con.Run({"/fake", "4f70"}, "ff10 5a\n");
    EXPECT_EQ(con.Cell(0x10), "5A");
    EXPECT_EQ(con.CellAttribute(0x10), 0x04);
    EXPECT_EQ(con.Cell(0x11), "00");
    EXPECT_EQ(con.CellAttribute(0x11), 0x08);
    EXPECT_EQ(con.Cell(0x00), "C0") << "the fake chip's revision at FF00";
    EXPECT_EQ(con.CellAttribute(0x00), 0x08) << "drawn red at first, grey once unchanged";
}

// The line editor: at most 20 characters, Backspace, Enter on an empty line, and keys that
// type no text (arrows and function keys arrive whole and are never typed).
TEST(InteractiveConsole, EditsTheCommandLine) {
    Console con;
    con.screen.PushKey(plat::kKeyUp);
    con.screen.PushKey(0x13B);  // F1
    con.Type("\b\n");           // Backspace and Enter on an empty line: nothing
    con.Type("abcdefghijklmnopqrstu");
    for (int i = 0; i < 20; ++i)
        con.Type("\b");
    con.Run({"/fake", "4f70"}, "");
    EXPECT_EQ(con.result.status, 1);
    const std::string& out = con.result.output;
    EXPECT_NE(out.find("abcdefghijklmnopqrst"), std::string::npos);
    EXPECT_EQ(out.find("tu"), std::string::npos) << "the 21st character is not taken";
    EXPECT_EQ(out.find("Bad command"), std::string::npos) << "no line was completed but q";
    EXPECT_EQ(con.screen.Row(kInputRow).find_first_not_of(' '), std::string::npos);
}

// Host ports through the console: the value read is printed in the width's digits; a write
// reaches the port as one access of its width.
TEST(InteractiveConsole, ReadsAndWritesHostPorts) {
    Console con;
    con.board.AddIndexedEc(0x4F85);
    std::vector<bench::PortEvent> events;
    con.board.Bus().SetTrace([&](const bench::PortEvent& e) {
        if (e.port == 0x80) events.push_back(e);
    });
    con.Run({"/idx", "ff2c"}, "od 80 12345678\niw 80\nid 80\n");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(events[0].write);
    EXPECT_EQ(events[0].width, 4);
    EXPECT_EQ(events[0].value, 0x12345678u);
    EXPECT_EQ(events[1].width, 2);
    EXPECT_EQ(events[2].width, 4);
    EXPECT_NE(con.result.output.find("FFFF\n"), std::string::npos);
    EXPECT_NE(con.result.output.find("FFFFFFFF\n"), std::string::npos);
}

TEST(InteractiveConsole, ListsPagesAndShowsHelp) {
    Console con;
    con.Run({"/fake", "7b52"}, "l\n");
    EXPECT_NE(con.result.output.find("CIR "), std::string::npos);
    Console help;
    help.Run({"/fake", "7b52"}, "h\n");
    EXPECT_NE(
        help.result.output.find("h    = help              ; q       = quit" + std::string(36, ' ')),
        std::string::npos);
}

// On a terminal of 80 x 24, the usual size, and on larger ones, every row label stays beside the
// bytes drawn for it, whatever the message area shows: its last row is the terminal's last, and
// nothing written there may scroll the page up. Bytes written at 0x1410 and 0x14F0 (the fake
// chip's memory is zero elsewhere) show on the rows labelled so.
TEST(InteractiveConsole, RowLabelsStayBesideTheirBytes) {
    const bench::ScreenModel::Mode sizes[] = {{80, 24}, {80, 25}, {100, 30}};
    for (const bench::ScreenModel::Mode& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.cols << "x" << size.rows);
        Console con(size);
        // Help fills the message area, to its last row, and so does clearing it.
        con.Run({"/fake", "4f85"}, "1410 5a\nh\nl\n14f0 6b\nh\nh\n");
        EXPECT_EQ(con.result.status, 1);
        EXPECT_EQ(con.screen.Row(0), "EC");
        for (int row = 0; row < 16; ++row) {
            char label[8];
            std::snprintf(label, sizeof label, "%04X", 0x1400 + 16 * row);
            EXPECT_EQ(con.screen.Row(2 + row).substr(0, 4), label);
        }
        EXPECT_EQ(con.Cell(0x10), "5A");
        EXPECT_EQ(con.Cell(0xF0), "6B");
    }
}

// A terminal too small for the page and its message area gets one line, and no page is drawn.
TEST(InteractiveConsole, ATerminalTooSmallGetsOneLine) {
    const bench::ScreenModel::Mode sizes[] = {{80, 23}, {79, 24}, {40, 12}};
    for (const bench::ScreenModel::Mode& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.cols << "x" << size.rows);
        Console con(size);
        con.Run({"/fake", "4f85"}, "");
        EXPECT_EQ(con.result.status, 1);
        EXPECT_EQ(con.result.output,
                  "The console needs at least 80 x 24 characters; this terminal has " +
                      std::to_string(size.cols) + " x " + std::to_string(size.rows) + ".\n");
        EXPECT_EQ(con.screen.ClearCount(), 0);
    }
}

// A 6E0x's XRAM at 0x20000 is beyond the fake chip's 16-bit addresses: typing its name says so
// and keeps the page shown, so that no other registers' bytes stand under the title XRAM.
TEST(InteractiveConsole, APageBeyondTheConnectionsAddressesIsNotShown) {
    Console con;
    con.Run({"/fake", "6e01"}, "xram\n");
    EXPECT_EQ(con.result.status, 1);
    EXPECT_NE(con.result.output.find(
                  "Page XRAM at 20000-27FFF is beyond this connection's 16-bit addresses.\n"),
              std::string::npos);
    EXPECT_EQ(con.result.output.find("Bad command"), std::string::npos);
    EXPECT_EQ(con.screen.Row(0), "EC");
    EXPECT_TRUE(con.HasRowStartingWith("1400"));
}

// Without a terminal for its keys or its screen the console is not entered.
TEST(InteractiveConsole, NeedsATerminal) {
    for (bool output : {false, true}) {
        Console con;
        con.screen.SetTerminal(output);
        con.screen.SetInputTerminal(!output);
        con.Run({"/fake", "4f85"}, "");
        EXPECT_EQ(con.result.status, 1);
        EXPECT_EQ(con.result.output,
                  "The console needs a terminal; use /sh to run a script or /s to save all "
                  "pages.\n");
    }
}

}  // namespace

// A page whose read fails shows no stale bytes as live: every cell reads "??" until a read
// succeeds again, and then every byte that differs from the last drawing is red.
TEST(PageView, AFailedReadShowsNoBytes) {
    struct Flaky {
        bool fail = false;
        uint8_t value = 0x11;
    } flaky;
    EcBus bus{&flaky, [](void*) { return 1; },
              [](void* ctx, uint32_t, uint8_t* buf, int32_t len) {
                  auto* f = static_cast<Flaky*>(ctx);
                  for (int32_t i = 0; i < len; ++i)
                      buf[i] = f->value;
                  return f->fail ? 0 : 1;
              },
              [](void*, uint32_t, const uint8_t*, int32_t) { return 1; }, _CONN_FAKE};
    EcConnection conn{&bus, 0x4F85, 0xA1, {}};
    bench::ScreenModel screen;
    screen.Install();
    PageView view;
    constexpr CursorHome home{0, kInputRow};
    ShowPageAt(&view, &conn, "EC", 0xFF00, 48, home);
    RefreshPage(&view, &conn, home);
    EXPECT_EQ(screen.Row(2).substr(5, 6), "11 11 ");
    EXPECT_EQ(screen.AttributeAt(5, 2), 0x08);

    flaky.fail = true;
    RefreshPage(&view, &conn, home);
    EXPECT_EQ(screen.Row(2).substr(5, 6), "?? ?? ");
    EXPECT_EQ(screen.Row(4).substr(5, 6), "?? ?? ");
    EXPECT_EQ(screen.Cursor(), std::make_pair(0, kInputRow));
    EXPECT_TRUE(screen.CursorVisible());

    flaky.fail = false;
    flaky.value = 0x22;
    RefreshPage(&view, &conn, home);
    EXPECT_EQ(screen.Row(2).substr(5, 6), "22 22 ");
    EXPECT_EQ(screen.AttributeAt(5, 2), 0x04);
    screen.Uninstall();
}

// Enter on an empty line ends the poll and nothing else: the page is not read again at once, as
// it is after every command.
TEST(InteractiveConsole, EnterOnAnEmptyLineDoesNotRefreshAtOnce) {
    auto portOps = [](const std::string& keys) {
        Console con;
        con.board.AddIndexedEc(0x4F85);
        con.Run({"/idx", "ff2c"}, keys);
        EXPECT_EQ(con.result.status, 1);
        return con.board.Bus().Counters().Total();
    };
    const uint64_t quit = portOps("");
    EXPECT_EQ(portOps("\n"), quit);
    EXPECT_GT(portOps("h\n"), quit) << "a command is followed by a refresh";
}
