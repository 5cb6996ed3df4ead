// zelflash /list and /list json: the families, the built-in SPI parts and a flash list file's
// entries, the JSON form read back by a strict parser, and no port touched.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/harness/program_run.h"
#include "flashtool/flash_list.h"
#include "flashtool/zelflash_main.h"
#include "tests/flashtool/program_files.h"

namespace {

// Every run checked here must start with this line: AfterBanner strips it before the JSON is
// parsed, and the refusal cases compare the whole output against it plus one message.
constexpr const char* kBanner = "UEFI/DOS/WinConsole Flash Tool for Qor EC. v.2.14.11214.0\n";

// ---- A strict JSON reader: the whole text one value, nothing before or after it --------------

struct Json {
    // The kind says which other field was filled: number for Number, text for String, items for
    // Array, members for Object. For true and false only the kind is kept, so a test can't tell
    // the two apart.
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> members;

    // A missing key makes at() throw, which gtest reports as a failure, so an absent field is
    // never mistaken for one that is present and null.
    const Json& operator[](const std::string& key) const { return members.at(key); }
};

// Recursive descent over one shared cursor, at_: each method starts at the cursor and leaves it
// just past what it accepted. A false result ends the whole read, with the cursor and the output
// left part-way, so neither is of use after a failure.
class JsonReader {
  public:
    explicit JsonReader(const std::string& text) : s_(text) {}

    // False when the text is not one JSON document.
    bool Read(Json* out) {
        SkipSpace();
        if (!Value(out)) return false;
        SkipSpace();
        // Text left over after the value fails the read, so a stray message printed behind the
        // document is caught.
        return at_ == s_.size();
    }

  private:
    void SkipSpace() {
        while (at_ < s_.size() &&
               (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\t' || s_[at_] == '\r'))
            ++at_;
    }
    bool Take(char c) {
        SkipSpace();
        if (at_ >= s_.size() || s_[at_] != c) return false;
        ++at_;
        return true;
    }
    // The cursor moves only on a match, which lets Value try null, true and false in turn. A
    // longer word such as "nullx" passes here, but the leftover x then fails in the caller, which
    // expects a comma, a closing bracket or the end.
    bool Word(const char* w) {
        const std::string word(w);
        if (s_.compare(at_, word.size(), word) != 0) return false;
        at_ += word.size();
        return true;
    }
    bool Value(Json* v) {
        SkipSpace();
        if (at_ >= s_.size()) return false;
        const char c = s_[at_];
        if (c == '{') return Object(v);
        if (c == '[') return Array(v);
        // The comma operator sets the kind first, then returns what StringBody returns.
        if (c == '"') return (v->kind = Json::String, StringBody(&v->text));
        if (Word("null")) return (v->kind = Json::Null, true);
        if (Word("true") || Word("false")) return (v->kind = Json::Bool, true);
        return NumberBody(v);
    }
    // Called with the cursor on the opening brace, which Value has already seen. After each comma
    // the loop demands another member, so {"a":1,} fails when StringBody finds a brace instead of
    // a quote.
    bool Object(Json* v) {
        v->kind = Json::Object;
        ++at_;
        if (Take('}')) return true;
        do {
            std::string key;
            SkipSpace();
            // The order of the tests matters: the key must be read in full before members[key]
            // creates the entry its value is parsed into.
            if (!StringBody(&key) || !Take(':') || !Value(&v->members[key])) return false;
        } while (Take(','));
        return Take('}');
    }
    bool Array(Json* v) {
        v->kind = Json::Array;
        ++at_;
        if (Take(']')) return true;
        do {
            // The element is added first and parsed in place. The pointer to it stays good because
            // nested arrays grow their own items, not this vector.
            v->items.emplace_back();
            if (!Value(&v->items.back())) return false;
        } while (Take(','));
        return Take(']');
    }
    // Bytes below 0x20 must be escaped, and bytes above 0x7F too: the tool keeps the document
    // ASCII, so that it is valid UTF-8 whatever a flash list file holds. A \u escape below 0x100
    // is kept as that byte.
    bool StringBody(std::string* out) {
        // Object calls this without looking at the next character, so a key that isn't quoted is
        // refused here.
        if (at_ >= s_.size() || s_[at_] != '"') return false;
        for (++at_; at_ < s_.size(); ++at_) {
            const auto c = static_cast<unsigned char>(s_[at_]);
            if (c == '"') return (++at_, true);
            if (c < 0x20 || c > 0x7E) return false;
            if (c != '\\') {
                out->push_back(static_cast<char>(c));
                continue;
            }
            if (++at_ >= s_.size()) return false;
            const char e = s_[at_];
            if (e == 'u') {
                // The cursor is on the u, so the four digits sit at at_ + 1 to at_ + 4, and the
                // last of these must still be inside the text.
                if (at_ + 4 >= s_.size()) return false;
                for (int i = 1; i <= 4; ++i)
                    if (!std::isxdigit(static_cast<unsigned char>(s_[at_ + i]))) return false;
                out->push_back(static_cast<char>(std::stoul(s_.substr(at_ + 1, 4), nullptr, 16)));
                // Stops on the last digit; the loop's own increment steps past it.
                at_ += 4;
                continue;
            }
            const std::string simple = "\"\\/bfnrt";
            if (simple.find(e) == std::string::npos) return false;
            out->push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
        }
        return false;
    }
    // Reads integers only. In 1.5 the cursor stops at the point, and the caller then fails on it.
    // A leading zero is refused, so 0 passes and 007 does not.
    bool NumberBody(Json* v) {
        size_t start = at_;
        if (at_ < s_.size() && s_[at_] == '-') ++at_;
        if (at_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[at_]))) return false;
        if (s_[at_] == '0' && at_ + 1 < s_.size() &&
            std::isdigit(static_cast<unsigned char>(s_[at_ + 1])))
            return false;
        while (at_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[at_])))
            ++at_;
        v->kind = Json::Number;
        v->number = std::stod(s_.substr(start, at_ - start));
        return true;
    }

    // Held by reference, so the text must outlive the reader. The tests pass a temporary, which
    // lasts until the end of the expression that also calls Read.
    const std::string& s_;
    size_t at_ = 0;
};

// ---- Runs --------------------------------------------------------------------------------------

bench::RunResult RunZelflash(bench::Board& board, std::vector<std::string> words) {
    words.insert(words.begin(), "zelflash");
    return bench::RunProgram(board, ZelflashMain, words);
}

// rfind with position 0 can match only at the very start. The check doesn't stop the function, and
// output shorter than the banner makes substr throw.
std::string AfterBanner(const std::string& output) {
    EXPECT_EQ(output.rfind(kBanner, 0), 0u) << output;
    return output.substr(std::string(kBanner).size());
}

// A flash list file whose models need escaping in JSON, and a section whose name is not
// hexadecimal, which hides every later section from the search and so from the list.
const char kFlashList[] =
    "[C84014]\n"
    "FLASH = GD25\\Q80\n"
    "FLASH_SIZE = 1024\n"
    "SECTOR_SIZE = 4096\n"
    "[0xEF4015]\n"
    "FLASH = \"W25Q16 \xE9t\xE9\"\n"
    "FLASH_SIZE = 2048\n"
    "SECTOR_SIZE = 0x1000\n"
    "CMD_PROG = 0xAD\n"
    "Tbp = 14\n"
    "[W25X40]\n"
    "FLASH = hidden\n"
    "[C22013]\n"
    "FLASH = never seen\n";

// The array ends with a terminating zero, and the - 1 keeps it out of the file. The caller removes
// the file.
std::string WriteFlashList() {
    return test::WriteFile("list.def",
                           std::vector<uint8_t>(std::begin(kFlashList), std::end(kFlashList) - 1));
}

TEST(ZelflashList, JsonIsOneDocumentOfTheFamiliesAndEveryPart) {
    const std::string fl = WriteFlashList();
    bench::Board board;
    // Upper case here and lower case in the next test: the form is accepted either way.
    bench::RunResult r = RunZelflash(board, {"/list", "JSON", "/fl", fl});
    EXPECT_EQ(r.status, 0);
    Json doc;
    ASSERT_TRUE(JsonReader(AfterBanner(r.output)).Read(&doc)) << r.output;
    EXPECT_EQ(doc["program"].text, "zelflash");

    // The pointers lead into doc, so doc must not change while the map is in use.
    std::map<std::string, const Json*> families;
    for (const Json& f : doc["families"].items)
        families[f["family"].text] = &f;
    EXPECT_EQ(families.size(), 12u);  // every family but the C5x bridge chips
    EXPECT_EQ(families.count("C5x"), 0u);
    const Json& f4f8x = *families.at("4F8x");
    EXPECT_EQ(f4f8x["chipId"].text, "4F80");
    EXPECT_EQ(f4f8x["idMask"].text, "FFF0");
    EXPECT_EQ(f4f8x["engine"].text, "embedded");
    EXPECT_EQ(f4f8x["engineEcsmb"].text, "bootstrap");
    EXPECT_EQ(f4f8x["flashSize"].number, 0x20000);
    EXPECT_EQ(f4f8x["sectorSize"].number, 128);
    EXPECT_EQ((*families.at("7B5x"))["engine"].text, "mask-rom");
    EXPECT_EQ((*families.at("7B5x"))["flashSize"].number, 0x8000);
    EXPECT_EQ((*families.at("5D10"))["engine"].text, "spi");
    // The key must be there with a null value, since a missing one would throw.
    EXPECT_EQ((*families.at("5D10"))["flashSize"].kind, Json::Null);

    const std::vector<Json>& builtIn = doc["builtinFlashParts"].items;
    // An assertion that ends the test, because the loop below indexes builtIn up to this count.
    ASSERT_EQ(builtIn.size(), kBuiltInFlashParts);
    for (size_t i = 0; i < kBuiltInFlashParts; ++i) {
        const FlashListEntry& e = kBuiltInFlashList[i];
        char id[8];
        std::snprintf(id, sizeof id, "%06X", e.id);
        EXPECT_EQ(builtIn[i]["id"].text, id);
        EXPECT_EQ(builtIn[i]["model"].text, e.model);
        EXPECT_EQ(builtIn[i]["sizeKiB"].number, e.sizeKiB);
        EXPECT_EQ(builtIn[i]["tbp"].number, e.tbp);
    }
    // Tied to a position in kBuiltInFlashList: a part inserted ahead of it shifts these
    // expectations. Command bytes are two-digit hex strings, while sizes and tbp are numbers.
    EXPECT_EQ(builtIn[9]["cmdProg"].text, "AD");
    EXPECT_EQ(builtIn[9]["cmdWriteStatEn"].text, "50");

    const Json& file = doc["flashListFile"];
    EXPECT_EQ(file["path"].text, fl);
    const std::vector<Json>& parts = file["parts"].items;
    // The list file has four sections, of which only the two before [W25X40] count.
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]["id"].text, "C84014");
    EXPECT_EQ(parts[0]["model"].text, "GD25\\Q80");
    // This section sets no erase command, so 20 is a default filled in by the program.
    EXPECT_EQ(parts[0]["cmdSectorErase"].text, "20");
    EXPECT_EQ(parts[1]["id"].text, "EF4015");
    // The quotes around the name in the file are gone, and the 0xE9 bytes must have been sent as
    // escapes, since StringBody refuses them raw.
    EXPECT_EQ(parts[1]["model"].text, "W25Q16 \xE9t\xE9");
    EXPECT_EQ(parts[1]["sectorSize"].number, 4096);
    EXPECT_EQ(parts[1]["cmdProg"].text, "AD");
    EXPECT_EQ(board.Bus().Counters().Total(), 0u);
    std::remove(fl.c_str());
}

TEST(ZelflashList, TableNamesEachPartAndNoFileMeansNull) {
    const std::string fl = WriteFlashList();
    {
        bench::Board board;
        bench::RunResult r = RunZelflash(board, {"/list", "/fl", fl});
        EXPECT_EQ(r.status, 0);
        // Rows are matched whole, from newline to newline, so column widths and spacing are part
        // of what is checked.
        EXPECT_TRUE(test::Has(r.output,
                              "\n  4F8x   embedded   bootstrap    0x20000 bytes, sectors "
                              "of 0x80\n"))
            << r.output;
        EXPECT_TRUE(test::Has(r.output,
                              "\n  BF258E  SST25VF080B          1024    4096  20  60  "
                              "AD   14  50\n"))
            << r.output;
        EXPECT_TRUE(test::Has(r.output, "SPI flash parts of " + fl)) << r.output;
        // The file gives this part only a name and sizes; the columns after 4096 are defaults.
        EXPECT_TRUE(test::Has(r.output,
                              "\n  C84014  GD25\\Q80             1024    4096  20  C7  "
                              "02    0  00\n"))
            << r.output;
        EXPECT_FALSE(test::Has(r.output, "hidden")) << r.output;
        EXPECT_EQ(board.Bus().Counters().Total(), 0u);
    }
    {
        bench::Board board;
        bench::RunResult r = RunZelflash(board, {"/list", "json"});
        EXPECT_EQ(r.status, 0);
        Json doc;
        ASSERT_TRUE(JsonReader(AfterBanner(r.output)).Read(&doc)) << r.output;
        EXPECT_EQ(doc["flashListFile"].kind, Json::Null);
    }
    std::remove(fl.c_str());
}

// Each case must end with status 1 and exactly the banner and one line. The bad list file has a
// key but no section header, and it must exist until the loop is done.
TEST(ZelflashList, RefusesWhatItCannotList) {
    const std::string bad = test::WriteFile("bad.def", {'K', '=', '1', '\n'});
    const struct {
        std::vector<std::string> words;
        std::string line;
    } cases[] = {
        {{"/list", "/fl", bad}, "Flash list file " + bad + " is invalid or has no section.\n"},
        {{"/list", "xml"}, "Unknown form xml for /list: give json or nothing.\n"},
        {{"/list", "/idx", "ff2c"}, "/list cannot go with /idx.\n"},
        {{"/list", "/id", "/idx", "ff2c"}, "/list cannot go with /id.\n"},
        {{"/list", "json", "x"}, "Unexpected argument x.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        bench::Board board;
        bench::RunResult r = RunZelflash(board, c.words);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, kBanner + c.line);
    }
    std::remove(bad.c_str());
}

}  // namespace
