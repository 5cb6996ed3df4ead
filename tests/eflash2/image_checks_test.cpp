// gorvi tells before programming that an image carries data in the eflash's last 16 bytes: once
// written, the next update finds the eflash protected. The update itself goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gorvi_bench.h"

namespace {

using gorvi_test::ExpectCleanTraffic;
using gorvi_test::GorviBench;
using gorvi_test::TestImage;
using Bytes = std::vector<uint8_t>;

const std::string kNotice =
    "Your bin file will protect the eflash, the next update needs Zantor tool!\n";
const std::string kProtected = "Eflash has been protected, Please use Zantor tool update !";

// The notice when, and only when, the programmed eflash carries data in its tail; a second
// update then finds the part protected, which the notice had said.
TEST(GorviImageChecks, AnImageThatProtectsTheEflashSaysSoBeforeProgramming) {
    struct Case {
        const char* name;
        uint32_t eflashSize;
        uint32_t fileSize;
        uint32_t dataAt;  // offset from the eflash's end of one non-blank byte; 0: none
        std::vector<std::string> options;
        bool notice;
    };
    const Case cases[] = {
        {"blank tail", 0x20000, 0x20000, 0, {}, false},
        {"the last byte", 0x20000, 0x20000, 1, {}, true},
        {"the first byte of the tail", 0x40000, 0x40000, 16, {}, true},
        {"the byte before the tail", 0x20000, 0x20000, 17, {}, false},
        {"a file ending inside the tail", 0x20000, 0x20000 - 8, 9, {}, true},
        {"the tail's block left to the limit", 0x20000, 0x20000, 1, {"/sizelt", "-lm127k"}, false},
        {"the tail's block reserved", 0x20000, 0x20000, 1, {"-sr128k", "-ps1k"}, false},
        {"no protection check", 0x20000, 0x20000, 1, {"/ncp"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GorviBench b(c.eflashSize);
        b.Ec().Times().takeUs = 1;
        b.Ec().Times().replyUs = 1;
        Bytes image = TestImage(c.fileSize);
        if (c.dataAt) image[c.eflashSize - c.dataAt] = 0x00;
        std::vector<std::string> args{"/u", b.WriteFile("ec.bin", image)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(b.Run(args), 0) << b.Output();
        const std::string& out = b.Output();
        EXPECT_EQ(out.find(kNotice) != std::string::npos, c.notice) << out;
        if (c.notice) {
            EXPECT_LT(out.find(kNotice), out.find("Programing...")) << out;
            EXPECT_NE(b.Screen().Row(6).find(kNotice.substr(0, kNotice.size() - 1)),
                      std::string::npos)
                << b.Screen().Row(6);
        }
        ExpectCleanTraffic(b);
        const bool tailWritten = c.dataAt && c.dataAt <= 16 && c.notice;
        EXPECT_EQ(b.Run({"/u", b.WriteFile("next.bin", TestImage(0x400))}), tailWritten ? 1 : 0)
            << b.Output();
        EXPECT_EQ(b.Output().find(kProtected) != std::string::npos, tailWritten) << b.Output();
    }
}

}  // namespace
