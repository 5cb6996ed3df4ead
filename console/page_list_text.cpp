#include "console/page_list_text.h"

namespace {

constexpr size_t kLineWidth = 60;

}  // namespace

std::string ListPages(const PageLayout& layout) {
    std::string text;
    size_t lineFeeds = 0;
    for (const PageDef* page : VisiblePages(layout)) {
        text += page->name;
        text += ' ';
        if (text.size() - kLineWidth * lineFeeds >= kLineWidth) {
            text += '\n';
            ++lineFeeds;
        }
    }
    text += '\n';
    return text;
}
