// The page tables as the console and page saving see them: which pages a chip lists, in which
// order and with which line breaks, where they lie, and which page a name finds.
#include <gtest/gtest.h>

#include <string>

#include "console/page_layout.h"
#include "console/page_list_text.h"
#include "ecaccess/ec_connection.h"

namespace {

struct ChipCase {
    const char* name;
    uint16_t chipId;
    uint8_t chipRev;
    int32_t connType;
    int oldLayout;
};

PageLayout LayoutOf(const ChipCase& c) {
    return ChooseLayout(c.chipId, c.chipRev, c.connType, c.oldLayout);
}

// Whole list texts: they show the rows of each family, their order, the debug-interface pages
// and the line breaking, which counts the line feeds in the length.
TEST(PageTables, ListTexts) {
    struct Case {
        ChipCase chip;
        const char* text;
    };
    const std::string k7B5x =
        "CIR GPIO GPT GPWU IKB PS2 PWM OWM WDT XBI CEC DS MISC SMBD SMBM0 \n"
        "SMBM1 SMBS0 SMBS1 SPID SPIH XRAM ";
    const std::string k4F8xOld =
        "CIR EC ESB FAN GPIO GPT GPWU IKB KBC LPC PS2 PWM SB0 SB1 SPIH \n"
        "OWM PECI WDT XBI XRAM FSMB0 FSMB1 GWG \n";
    const std::string kRegisters1To21 =
        "CIR EC ESB FAN GPIO GPT GPWU IKB KBC LPC PS2 PWM SB0 SB1 SDI \n"
        "OWM PECI WDT XBI XIO XRAM ";
    const std::string kC5x = "GPIO GPWU WDT FSMB XBI MISC BMC PWM \n";
    const std::string k7B5xDebug = k7B5x + "SFR IRAM \n";
    const std::string k7B5xIdx = k7B5x + "\n";
    const std::string k7D90Old = kRegisters1To21 + "SMBUS \n";
    const std::string k7D90New = kRegisters1To21 + "SMB0 SMB1 GWG \n";
    const Case cases[] = {
        {{"7B52 over index I/O", 0x7B52, 0x10, _CONN_IDX, 0}, k7B5xIdx.c_str()},
        {{"7B52 with /old", 0x7B52, 0x10, _CONN_IDX, 1}, k7B5xIdx.c_str()},
        {{"7B52 over the debug interface", 0x7B52, 0x10, _CONN_VUX_FTI2C, 0}, k7B5xDebug.c_str()},
        {{"7B52 over SPI debug", 0x7B52, 0x10, _CONN_VUX_FTSPI, 0}, k7B5xDebug.c_str()},
        {{"7B52 through the BMC bridge", 0x7B52, 0x10, _CONN_VUX_BMC, 0}, k7B5xDebug.c_str()},
        {{"7B52 over an SMBus device", 0x7B52, 0x10, _CONN_SMBD_FTI2C, 0}, k7B5xIdx.c_str()},
        {{"4F85 with /old", 0x4F85, 0xA1, _CONN_IDX, 1}, k4F8xOld.c_str()},
        {{"4F85", 0x4F85, 0xA1, _CONN_IDX, 0},
         "GPIO KBC ESB IKB PECI/SST OWM PWM FAN0 FAN1 GPT SPIH WDT LPC \n"
         "XBI CIR GWG PS2 EC GPWU FSMB0 FSMB1 SHA1 I2CS0 I2CS1 SMBD \n"
         "XRAM XBIFMW \n"},
        {{"7D90 before revision B0", 0x7D90, 0xAF, _CONN_IDX, 0}, k7D90Old.c_str()},
        {{"7D90 from revision B0", 0x7D90, 0xB0, _CONN_IDX, 0}, k7D90New.c_str()},
        {{"7D90 with /old", 0x7D90, 0xB0, _CONN_IDX, 1}, k7D90New.c_str()},
        {{"6E00 over the debug interface", 0x6E00, 0xB1, _CONN_VUX_FTSPI, 0},
         "GPIO KBC ESB IKB PECI/SST OWM PWM FAN0 FAN1 GPT SPIH WDT LPC \n"
         "XBI CIR GWG PS2 EC GPWU FSMB0 FSMB1 FSMB2 FSMB3 FSMB4 FSMB5 \n"
         "I2CS0 I2CS1 I2CS2 I2CS3 I2CS4 I2CS5 HS SMBD BC12 UART INT \n"
         "SERIAL TMR XBIFMW XRAM \n"},
        {{"7C70", 0x7C70, 0x01, _CONN_IDX, 0}, "GPIO GPWU PS2 IKB PWM SPIH PMU MISC PWM SMBD \n"},
        {{"C51", 0x0C51, 0x02, _CONN_IDX, 0}, kC5x.c_str()},
        {{"C51 over the debug interface", 0x0C51, 0x02, _CONN_VUX_FTI2C, 0},
         "GPIO GPWU WDT FSMB XBI MISC BMC PWM SFR IRAM \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip.name);
        EXPECT_EQ(ListPages(LayoutOf(c.chip)), c.text);
    }
}

// The family bits by ID and revision: the first rule that matches decides, IDs compared whole
// or by family as each rule says.
TEST(PageTables, FamilyMask) {
    struct Case {
        uint16_t chipId;
        uint8_t chipRev;
        uint32_t mask;
    };
    const Case cases[] = {
        {0x0C50, 0, 0x100},  {0x0C5F, 0, 0x100},  {0x0C60, 0, 0x1},    {0x7B50, 0, 0x10},
        {0x7B5F, 0, 0x10},   {0x7DA0, 0, 0x20},   {0x7DAF, 0, 0x20},   {0x5D20, 0, 0x20},
        {0x5D2F, 0, 0x20},   {0x5D10, 0, 0x1},    {0x7A46, 0, 0x20},   {0x7A47, 0, 0x1},
        {0x4F80, 0, 0x4},    {0x4F8F, 0, 0x4},    {0x4F90, 0, 0x8},    {0x4F9F, 0, 0x8},
        {0x6E00, 0, 0x40},   {0x6E0F, 0, 0x40},   {0x7C70, 0, 0x80},   {0x7C7F, 0, 0x80},
        {0x7D90, 0xAF, 0x1}, {0x7D90, 0xB0, 0x2}, {0x7D90, 0xFF, 0x2}, {0x7D91, 0xB0, 0x1},
        {0x7D80, 0xB0, 0x1}, {0x4F70, 0, 0x2},    {0x4F7F, 0, 0x2},    {0xFFFF, 0xFF, 0x1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.chipId << " rev " << int{c.chipRev});
        EXPECT_EQ(FamilyPageMask(c.chipId, c.chipRev), c.mask);
        EXPECT_EQ(ChooseLayout(c.chipId, c.chipRev, _CONN_IDX, 0).pageMask, c.mask);
    }
}

// /old switches to the old table only for the families that have both layouts.
TEST(PageTables, OldTableOnlyForTheFamiliesWithTwoLayouts) {
    const uint16_t twoLayouts[] = {0x7DA0, 0x7DAF, 0x5D21, 0x7A46, 0x4F80, 0x4F8F, 0x4F90, 0x6E01};
    const uint16_t newOnly[] = {0x7B52, 0x0C51, 0x7C70, 0x7D90, 0x7D80, 0x5D10, 0x4F70, 0x7A47};
    for (uint16_t id : twoLayouts) {
        EXPECT_EQ(ChooseLayout(id, 0xA0, _CONN_IDX, 1).table.data(), OldPageTable().data()) << id;
        EXPECT_EQ(ChooseLayout(id, 0xA0, _CONN_IDX, 0).table.data(), NewPageTable().data()) << id;
    }
    for (uint16_t id : newOnly) {
        EXPECT_EQ(ChooseLayout(id, 0xA0, _CONN_IDX, 1).table.data(), NewPageTable().data()) << id;
    }
}

// The page the console starts on, and where the pages a name finds lie.
TEST(PageTables, PagesFoundByName) {
    struct Case {
        ChipCase chip;
        const char* typed;  // null: the first page shown
        const char* name;   // null: no page found
        uint32_t first;
        uint32_t last;
    };
    const Case cases[] = {
        {{"7B52", 0x7B52, 0x10, _CONN_IDX, 0}, nullptr, "MISC", 0xF000, 0xF03F},
        {{"4F85 old", 0x4F85, 0xA1, _CONN_IDX, 1}, nullptr, "EC", 0xFF00, 0xFF2F},
        {{"4F85 new", 0x4F85, 0xA1, _CONN_IDX, 0}, nullptr, "EC", 0x1400, 0x14FF},
        {{"C51", 0x0C51, 0x02, _CONN_IDX, 0}, nullptr, "MISC", 0x0500, 0x057F},
        {{"7C70", 0x7C70, 0x01, _CONN_IDX, 0}, nullptr, "MISC", 0x0700, 0x07FF},
        // Of two pages named PWM the first is found; the second is reached by address.
        {{"7C70", 0x7C70, 0x01, _CONN_IDX, 0}, "pwm", "PWM", 0x0400, 0x04FF},
        {{"4F85 old", 0x4F85, 0xA1, _CONN_IDX, 1}, "sb0", "SB0", 0xFCB0, 0xFCB7},
        {{"4F85 old", 0x4F85, 0xA1, _CONN_IDX, 1}, "Ikb", "IKB", 0xFCA0, 0xFCAF},
        {{"4F85 new", 0x4F85, 0xA1, _CONN_IDX, 0}, "xram", "XRAM", 0xEC00, 0xFBFF},
        {{"7D90 B0", 0x7D90, 0xB0, _CONN_IDX, 0}, "smb1", "SMB1", 0xFFD0, 0xFFFF},
        {{"6E00", 0x6E00, 0xB1, _CONN_IDX, 0}, "XRAM", "XRAM", 0x20000, 0x27FFF},
        {{"7B52 debug", 0x7B52, 0x10, _CONN_VUX_FTI2C, 0}, "sfr", "SFR", 0x10080, 0x100FF},
        {{"7B52 debug", 0x7B52, 0x10, _CONN_VUX_FTI2C, 0}, "iram", "IRAM", 0x20000, 0x200FF},
        {{"7B52", 0x7B52, 0x10, _CONN_IDX, 0}, "sfr", nullptr, 0, 0},
        {{"7D90 B0", 0x7D90, 0xB0, _CONN_IDX, 0}, "smbus", nullptr, 0, 0},
        {{"C51", 0x0C51, 0x02, _CONN_IDX, 0}, "ikb", nullptr, 0, 0},
        // User pages are never shown.
        {{"4F85 new", 0x4F85, 0xA1, _CONN_IDX, 0}, "user", nullptr, 0, 0},
        {{"4F85 old", 0x4F85, 0xA1, _CONN_IDX, 1}, "USER1", nullptr, 0, 0},
        {{"4F85 new", 0x4F85, 0xA1, _CONN_IDX, 0}, "", nullptr, 0, 0},
        {{"4F85 new", 0x4F85, 0xA1, _CONN_IDX, 0}, "ec ", nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chip.name) + " " + (c.typed ? c.typed : "(first page)"));
        PageLayout layout = LayoutOf(c.chip);
        const PageDef* page = c.typed ? FindPage(layout, c.typed) : FirstPage(layout);
        if (!c.name) {
            EXPECT_EQ(page, nullptr);
            continue;
        }
        ASSERT_NE(page, nullptr);
        EXPECT_STREQ(page->name, c.name);
        EXPECT_EQ(page->first, c.first);
        EXPECT_EQ(page->last, c.last);
    }
}

// The layout of an open connection follows its chip and its transport.
TEST(PageTables, LayoutOfAConnection) {
    EcBus bus{};
    bus.connType = _CONN_VUX_FTI2C;
    EcConnection conn{};
    conn.bus = &bus;
    conn.chipId = 0x4F85;
    conn.chipRev = 0xA1;
    PageLayout layout = SelectLayout(conn, 1);
    EXPECT_EQ(layout.table.data(), OldPageTable().data());
    EXPECT_EQ(layout.pageMask, 0x4u | kDebugInterfacePages);
    EXPECT_STREQ(VisiblePages(layout).back()->name, "IRAM");
}

}  // namespace
