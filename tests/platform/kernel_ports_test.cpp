// The kernel's port table of Linux read for the ports a tool is about to use, on /proc/ioports
// texts as the kernel writes them.
#include "platform/posix/kernel_ports.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A laptop: the ACPI EC device's ranges, each with the driver's request inside it.
constexpr const char* kLaptop =
    "0000-0cf7 : PCI Bus 0000:00\n"
    "  0000-001f : dma1\n"
    "  0060-0060 : keyboard\n"
    "  0062-0062 : PNP0C09:00\n"
    "    0062-0062 : EC data\n"
    "  0064-0064 : keyboard\n"
    "  0066-0066 : PNP0C09:00\n"
    "    0066-0066 : EC cmd\n"
    "  0070-0071 : rtc_cmos\n"
    "0cf8-0cff : PCI conf1\n"
    "0d00-ffff : PCI Bus 0000:00\n"
    "  e000-efff : PCI Bus 0000:01\n";
// A board whose EC nobody drives: only the bus's window covers its ports.
constexpr const char* kNoEcDriver =
    "0000-0cf7 : PCI Bus 0000:00\n"
    "  0060-0060 : keyboard\n"
    "  0064-0064 : keyboard\n"
    "  0070-0071 : rtc_cmos\n";
// What a user without root sees: every range as 0000-0000.
constexpr const char* kUnprivileged =
    "0000-0000 : PCI Bus 0000:00\n"
    "  0000-0000 : EC data\n"
    "  0000-0000 : EC cmd\n";

TEST(KernelPorts, TheInnermostRangeThatCoversAPortHoldsIt) {
    struct Case {
        const char* table;
        uint16_t first;
        uint16_t count;
        const char* owner;  // null: not held
    };
    const Case cases[] = {
        {kLaptop, 0x62, 1, "EC data"},
        {kLaptop, 0x66, 1, "EC cmd"},
        {kLaptop, 0x60, 7, "EC data"},  // the first of the innermost ranges in 0x60-0x66
        {kLaptop, 0x64, 1, "keyboard"},
        {kLaptop, 0x68, 1, nullptr},  // inside no driver's range, only the bus's
        {kLaptop, 0x6C, 1, nullptr},
        {kLaptop, 0xE800, 4, nullptr},
        {kLaptop, 0x70, 2, "rtc_cmos"},
        {kNoEcDriver, 0x62, 1, nullptr},
        {kNoEcDriver, 0x66, 1, nullptr},
        {kUnprivileged, 0x62, 1, nullptr},
        {"", 0x62, 1, nullptr},
        {"garbage\n0062 EC data\n", 0x62, 1, nullptr},
        {"0062-0062 : EC data", 0x62, 1, "EC data"},  // no line end at the end
        {"  0060-006f : ec\n", 0x6F, 1, "ec"},
        {"  0060-006f : ec\n", 0x70, 1, nullptr},
    };
    for (const Case& c : cases) {
        char owner[32] = "untouched";
        const bool held =
            plat::machine::FindPortHolder(c.table, c.first, c.count, owner, sizeof owner);
        EXPECT_EQ(held, c.owner != nullptr) << c.first << " in\n" << c.table;
        if (c.owner) {
            EXPECT_STREQ(owner, c.owner) << c.first;
        }
    }
}

TEST(KernelPorts, TheOwnerIsCutToFitItsBuffer) {
    char owner[4];
    ASSERT_TRUE(plat::machine::FindPortHolder(kLaptop, 0x62, 1, owner, sizeof owner));
    EXPECT_STREQ(owner, "EC ");
}

}  // namespace
