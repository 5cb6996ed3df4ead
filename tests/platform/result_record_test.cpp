// The result record's line: valid JSON whatever the texts hold, the failure line taken from what
// the program printed beyond its ordinary output, and nothing written when the line cannot fit.
#include "platform/result_record.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

std::string Line(int status, size_t cap = 8192) {
    std::string out(cap, '\0');
    const size_t len = record::Build(out.data(), out.size(), status, "2026-01-02T03:04:05", 7);
    out.resize(len);
    return out;
}

void Print(const char* text) {
    record::NoteOutput(text, std::char_traits<char>::length(text));
}

struct FailureCase {
    const char* name;
    void (*print)();
    const char* field;  // the result's failure field as the line shows it
};

const FailureCase kFailureCases[] = {
    {"first line beyond the ordinary output",
     [] {
         {
             record::NormalOutput normal;
             Print("banner\n         0%       50%      100%\nUpdate : +++");
         }
         Print("Failed to write flash\n");
         Print("a later line\n");
     },
     R"("failure":"Failed to write flash")"},
    {"blank lines and leading blanks left out",
     [] {
         Print("\n  \n\n ERROR: unrecognize parameter \"/x\" . Aborting.\r\n");
     },
     R"("failure":"ERROR: unrecognize parameter \"/x\" . Aborting.")"},
    {"a line still open at the end",
     [] { Print("Can't find a.bin !"); },
     R"("failure":"Can't find a.bin !")"},
    {"nothing but ordinary output",
     [] {
         record::NormalOutput normal;
         Print("Update : ++++\n");
     },
     R"("failure":null)"},
};

TEST(ResultRecord, FailureLineIsTheFirstPrintedBeyondTheOrdinaryOutput) {
    for (const FailureCase& c : kFailureCases) {
        record::Begin("zelflash", "2.14.11214.0");
        c.print();
        const std::string line = Line(1);
        EXPECT_NE(line.find(c.field), std::string::npos) << c.name << "\n" << line;
        EXPECT_NE(line.find(R"("outcome":"fail","status":1)"), std::string::npos) << c.name;
    }
}

TEST(ResultRecord, PassHasNoFailureAndUnreachedFieldsStayOut) {
    record::Begin("gorvi", "D.2.9");
    Print("Some text\n");
    record::AddOperation(record::Operation::Update);
    record::AddOperation(record::Operation::Update);
    const std::string line = Line(0);
    EXPECT_EQ(line.find("failure"), std::string::npos) << line;
    EXPECT_EQ(line.find("board"), std::string::npos) << line;
    EXPECT_EQ(line.find("bench"), std::string::npos) << line;
    EXPECT_NE(line.find(R"("job":{"operations":["update"]})"), std::string::npos) << line;
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1);
}

// Paths and lines come from users and files: every byte that JSON must escape, and bytes outside
// ASCII, which would make the line invalid UTF-8.
TEST(ResultRecord, TextsAreEscaped) {
    record::Begin("kavrin", "1.0.0");
    record::SetScript("a\"b\\c\td\x01\xE9.txt");
    const std::string line = Line(0);
    EXPECT_NE(line.find(R"("script":"a\"b\\c\u0009d\u0001\u00E9.txt")"), std::string::npos)
        << line;
}

TEST(ResultRecord, RegionsToTheFlashEndGetTheirLastAddressOnceTheFlashIsKnown) {
    record::Begin("zelflash", "2.14.11214.0");
    record::AddRegion(record::RegionKind::Write, 0, record::kToFlashEnd, "a.bin");
    record::AddRegion(record::RegionKind::Dump, 0x100, 0x1FF, "b.bin");
    EXPECT_NE(Line(1).find(R"("start":0,"end":null,"path":"a.bin")"), std::string::npos);
    record::ResolveFlashEnd(0x20000);
    const std::string line = Line(1);
    EXPECT_NE(line.find(R"({"kind":"write","start":0,"end":131071,"path":"a.bin"})"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find(R"({"kind":"dump","start":256,"end":511,"path":"b.bin"})"),
              std::string::npos)
        << line;
}

// A cut line would be a broken record: none is written instead, and the run fails for it.
TEST(ResultRecord, LineThatDoesNotFitIsNotWritten) {
    record::Begin("kavrin", "1.0.0");
    const size_t whole = Line(0).size();
    EXPECT_EQ(Line(0, whole + 1).size(), whole);
    EXPECT_EQ(Line(0, whole).size(), 0u);
}

}  // namespace
