#include "console/save_pages.h"

#include <algorithm>
#include <vector>

#include "console/page_block.h"
#include "console/page_layout.h"
#include "console/replacing_file.h"
#include "ecaccess/chip_id.h"

namespace {

// What the blocks saved so far hold.
struct SaveTally {
    int unread = 0;         // pages whose read failed
    bool answered = false;  // a byte other than 0xFF came in
};

// One block, from one read of the page: its registers include FIFOs and status bits that a read
// clears, which a second read would change. A page that could not be read is named in a line,
// and its block shows "??" in the place of every byte.
void SaveRegion(EcConnection* conn, const PageDef& page, std::string& text, SaveTally& tally) {
    std::vector<uint8_t> bytes(PageLength(page));
    auto len = static_cast<int32_t>(bytes.size());
    if (!ReadRegs(conn, page.first, bytes.data(), len)) {
        plat::Printf("Page %s could not be read: its block shows ?? for its bytes.\n", page.name);
        AppendUnreadPageBlock(text, page);
        ++tally.unread;
        return;
    }
    AppendPageBlock(text, page, bytes);
    auto answers = [](uint8_t b) { return b != 0xFF; };
    tally.answered = tally.answered || std::any_of(bytes.begin(), bytes.end(), answers);
}

// A page the connection cannot address would be read from the addresses its low 16 bits name,
// other registers altogether: it is not saved, and says so. Nothing of it was asked for that
// the connection could give, so the save does not fail for it.
void LeaveOut(const PageDef& page) {
    plat::Printf("Page %s at %X-%X is beyond this connection's 16-bit addresses: it is left out.\n",
                 page.name, static_cast<unsigned>(page.first), static_cast<unsigned>(page.last));
}

// A window whose EC stopped answering reads 0xFF at every address, which a page's bytes cannot
// tell from the chip's own. The chip's identity, read again once the pages are in, does; and
// when the EC was silent from the start (opened as chip FFFF), no byte but 0xFF came in at all.
bool EcStillAnswers(EcConnection* conn, const SaveTally& tally, const char* path) {
    ChipIdentity id{};
    if (!ReadChipId(conn, &id) || id.chipId != conn->chipId || id.chipRev != conn->chipRev) {
        plat::Printf("The EC no longer answers as chip %04X: %s is not saved.\n", conn->chipId,
                     path);
        return false;
    }
    if (tally.answered || tally.unread) return true;
    plat::Printf("Every page read as FF, so the EC does not answer: %s is not saved.\n", path);
    return false;
}

// Writes the new file and puts it in place; the file is gone again on every other way out.
int SaveToFile(EcConnection* conn, const PageLayout& layout, const char* path) {
    ReplacingFile file;
    if (!file.Open(path)) return 0;
    SaveTally tally;
    for (const PageDef* page : VisiblePages(layout)) {
        if (!ConnectionReaches(conn->bus->connType, *page)) {
            LeaveOut(*page);
            continue;
        }
        std::string text;
        SaveRegion(conn, *page, text, tally);
        if (!file.Write(text) || plat::InterruptPending()) return 0;
    }
    if (!EcStillAnswers(conn, tally, path)) return 0;
    return file.Commit() && tally.unread == 0;
}

}  // namespace

int SaveAllPages(EcConnection* conn, const char* path, int oldLayout) {
    // An interrupt waits until the new file is either in place or gone.
    plat::HoldInterrupts();
    int saved = SaveToFile(conn, SelectLayout(*conn, oldLayout), path);
    plat::ReleaseInterrupts();
    return saved;
}

std::string TimeStampedSaveName(const plat::DateTime& now) {
    char name[32];
    plat::Format(name, sizeof name, "EcMem_%02d%02d_%02d%02d%02d.txt", now.month, now.day, now.hour,
                 now.minute, now.second);
    return name;
}
