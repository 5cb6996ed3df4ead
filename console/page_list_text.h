// The text of the console's "l" command: the names of the visible pages in table order.
#pragma once

#include <string>

#include "console/page_layout.h"

// Each name is followed by one space. A line feed follows a name once the text, less 60 for
// every line feed already in it, is 60 long or more, and one ends the text. (The line feeds
// count in the length, so later lines break a little earlier than the first.)
std::string ListPages(const PageLayout& layout);
