// What a completed command line does in the interactive console.
#pragma once

#include "console/line_editor.h"
#include "console/page_layout.h"
#include "console/page_view.h"
#include "ecaccess/ec_connection.h"

struct ConsoleSession {
    EcConnection* conn = nullptr;
    int oldLayout = 0;
    PageLayout layout{};
    PageView view;
    LineEditor editor;
    bool quit = false;
};

// The page, titled by the name as typed in upper case.
void ShowPage(ConsoleSession* s, const PageDef& page, const char* typed);
// 256 bytes from `addr & 0xFFF0`, titled by that address.
void ShowAddress(ConsoleSession* s, uint32_t addr);
// Runs one command line, the rules tried in order; ends with the page read again.
void HandleLine(ConsoleSession* s, const char* line);
