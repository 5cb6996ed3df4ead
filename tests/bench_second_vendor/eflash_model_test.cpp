// The eflash model driven directly through its flash interface, as the EC firmware drives it.
#include "bench/models/eflash_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace bench {
namespace {

using Op = EflashModel;

// A substring is enough, so a refusal case can give just the telling part of a message.
bool Has(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
}

// The part and a host-side view of it, a microsecond a status read.
struct EflashRig {
    plat::VirtualClock clock;
    EflashModel flash{clock, EflashModel::k128K};

    // Sends one whole transaction. An erase or a program starts when the transaction ends, not as
    // its bytes arrive, so the closing Deselect() is what sets it off.
    void Command(std::initializer_list<uint8_t> bytes) {
        flash.Select();
        for (uint8_t b : bytes)
            flash.WriteByte(b);
        flash.Deselect();
    }
    static std::vector<uint8_t> Address(uint32_t a) {
        return {static_cast<uint8_t>(a >> 16), static_cast<uint8_t>(a >> 8),
                static_cast<uint8_t>(a)};
    }
    void Send(uint8_t op, std::vector<uint8_t> bytes) {
        flash.Select();
        flash.WriteByte(op);
        for (uint8_t b : bytes)
            flash.WriteByte(b);
        flash.Deselect();
    }
    // Polls the status the way a host does, a microsecond a read; returns the reads it took.
    int WaitReady() {
        flash.Select();
        flash.WriteByte(Op::kOpReadStatus);
        int reads = 1;
        // The opcode goes out once and the status is then read live in the same transaction.
        // Virtual time moves only through AdvanceUs(), so without it the loop would not end. The
        // last read, which finds the part ready, counts too: N us of busy take N + 1 reads, an
        // idle part 1.
        while (flash.ReadByte() & Op::kStatusBusy) {
            clock.AdvanceUs(1);
            ++reads;
        }
        flash.Deselect();
        return reads;
    }
    void Erase(uint32_t address) {
        // An erase uses up the latch, so it is set anew for each one. The wait at the end keeps
        // the next command from reaching a busy part, which would refuse it.
        Command({Op::kOpWriteEnable});
        std::vector<uint8_t> a = Address(address);
        Send(Op::kOpBlockErase, a);
        WaitReady();
    }
    // Two bytes a command; the first command carries the address, the sequence ends with 0x04.
    void Program(uint32_t address, const std::vector<uint8_t>& data) {
        // data must hold an even number of bytes, at least two, as it is taken in pairs. Four
        // bytes at 0x1FBFE become one command with 01 FB FE and two bytes, then one with the other
        // two alone.
        Command({Op::kOpWriteEnable});
        std::vector<uint8_t> first = Address(address);
        first.push_back(data[0]);
        first.push_back(data[1]);
        Send(Op::kOpAaiProgram, first);
        WaitReady();
        for (size_t i = 2; i < data.size(); i += 2) {
            Send(Op::kOpAaiProgram, {data[i], data[i + 1]});
            WaitReady();
        }
        // Programming leaves the latch set, unlike an erase. This command clears it and ends the
        // sequence, during which an opcode such as the block erase is refused.
        Command({Op::kOpWriteDisable});
    }
    std::vector<uint8_t> Read(uint32_t address, size_t n) {
        flash.Select();
        flash.WriteByte(Op::kOpFastRead);
        for (uint8_t b : Address(address))
            flash.WriteByte(b);
        // The fast read wants a dummy byte after the address; without it ReadByte() returns 0xFF
        // and an error is logged.
        flash.WriteByte(0x00);
        std::vector<uint8_t> out;
        for (size_t i = 0; i < n; ++i)
            out.push_back(flash.ReadByte());
        flash.Deselect();
        return out;
    }
};

// gtest builds a new fixture object for each test, so clock, contents, latch and error list start
// afresh.
class EflashTest : public ::testing::Test, public EflashRig {};

TEST_F(EflashTest, EraseProgramAndReadBackOneBlock) {
    // On zeros an erased byte stands out as 0xFF, which lets the checks at 0x3FF and 0x800 catch
    // an erase that runs over its block, 0x400 to 0x7FF.
    flash.Fill(0x00);
    std::vector<uint8_t> image(EflashModel::kBlockSize);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7 + 3);

    Erase(0x400);
    EXPECT_EQ(Read(0x400, 1024), std::vector<uint8_t>(1024, 0xFF));
    EXPECT_EQ(Read(0x3FF, 1)[0], 0x00) << "the erase stays inside its block";
    EXPECT_EQ(Read(0x800, 1)[0], 0x00);

    Program(0x400, image);
    EXPECT_EQ(Read(0x400, 1024), image);
    // The streamed text is evaluated only on a failure, when the list has an entry, so front()
    // does not run on an empty list.
    EXPECT_TRUE(flash.Errors().empty()) << flash.Errors().front();
    EXPECT_EQ(flash.Count().erases, 1u);
    EXPECT_EQ(flash.Count().wordPrograms, 512u);
    EXPECT_FALSE(flash.WriteEnabled());
    EXPECT_FALSE(flash.InAaiSequence());
}

TEST_F(EflashTest, BusyLastsTheTypicalTimeOnTheVirtualClock) {
    Command({Op::kOpWriteEnable});
    const uint64_t start = clock.NowUs();
    Send(Op::kOpBlockErase, Address(0));
    // The latch bit is gone as soon as the erase runs. A program keeps it, so the status checked
    // further down has both bits.
    EXPECT_EQ(flash.Status(), Op::kStatusBusy);
    WaitReady();
    EXPECT_EQ(clock.NowUs() - start, flash.Times().blockEraseUs);

    Command({Op::kOpWriteEnable});
    Send(Op::kOpAaiProgram, {0, 0, 0, 0x12, 0x34});
    EXPECT_EQ(flash.Status(), Op::kStatusBusy | Op::kStatusWriteEnable);
    EXPECT_EQ(WaitReady(), static_cast<int>(flash.Times().wordProgramUs) + 1);
}

TEST_F(EflashTest, ProgrammingOnlyClearsBits) {
    flash.Load(0x100, {0xF0, 0x3C, 0x00, 0xFF});
    Program(0x100, {0x0F, 0xFF, 0xFF, 0xA5});
    // Each byte is the old value ANDed with the new: F0 & 0F = 00, 3C & FF = 3C, 00 & FF = 00, FF
    // & A5 = A5. Errors() is left out here, since programming bytes that are not erased is
    // reported.
    EXPECT_EQ(Read(0x100, 4), (std::vector<uint8_t>{0x00, 0x3C, 0x00, 0xA5}));
}

// What a part does with a command that breaks its rules, it does all the same (the low address
// bits of an erase go unused), but a tool that sends it is told.
TEST(EflashRules, MisplacedCommandsAreReported) {
    struct Case {
        const char* what;
        uint32_t address;
        bool erase;  // else a two-byte program
        uint8_t before;
        const char* error;
    };
    // The fill value keeps each case to one broken rule at most: programs start from 0xFF unless
    // written bytes are the point, and erases from 0x00 so that their effect shows.
    const Case cases[] = {
        {"erase inside a block", 0x0410, true, 0x00,
         "block erase at 0x000410, which is not the start of a 1 KiB block"},
        {"program from an odd address", 0x0801, false, 0xFF,
         "auto-address-increment programming from odd address 0x000801"},
        {"program over written bytes", 0x0C00, false, 0x5A,
         "programming 0x000C00, which is not erased (0x5A)"},
        {"erase of a block", 0x0400, true, 0x00, nullptr},
        {"program of erased bytes", 0x0800, false, 0xFF, nullptr},
    };
    for (const Case& c : cases) {
        EflashRig t;
        t.flash.Fill(c.before);
        if (c.erase) {
            t.Erase(c.address);
            // Clearing the low ten bits gives the start of the block, 0x0410 to 0x0400: the erase
            // takes the whole block that holds the address.
            EXPECT_EQ(t.Read(c.address & ~0x3FFu, 1024), std::vector<uint8_t>(1024, 0xFF))
                << c.what;
        } else {
            t.Program(c.address, {0x12, 0x34});
        }
        if (!c.error) {
            EXPECT_TRUE(t.flash.Errors().empty()) << c.what << ": " << t.flash.Errors().front();
            continue;
        }
        ASSERT_EQ(t.flash.Errors().size(), 1u) << c.what;
        EXPECT_EQ(t.flash.Errors()[0], c.error);
    }
}

TEST_F(EflashTest, WriteEnableLatch) {
    Command({Op::kOpWriteEnable});
    EXPECT_EQ(flash.Status(), Op::kStatusWriteEnable);
    Command({Op::kOpWriteDisable});
    EXPECT_EQ(flash.Status(), 0);
    Command({Op::kOpWriteEnable});
    Send(Op::kOpBlockErase, Address(0));
    WaitReady();
    EXPECT_FALSE(flash.WriteEnabled()) << "an erase uses up the latch";
}

TEST_F(EflashTest, IdentificationAndStatusAreReadLive) {
    flash.Select();
    flash.WriteByte(Op::kOpReadId);
    std::vector<uint8_t> id;
    for (int i = 0; i < 4; ++i)
        id.push_back(flash.ReadByte());
    flash.Deselect();
    EXPECT_EQ(id, (std::vector<uint8_t>{0xFF, 0xFF, 0xC9, 0xFF}));

    Command({Op::kOpWriteEnable});
    Send(Op::kOpBlockErase, Address(0));
    flash.Select();
    flash.WriteByte(Op::kOpReadStatus);
    EXPECT_EQ(flash.ReadByte() & Op::kStatusBusy, Op::kStatusBusy);
    // Time passes with the transaction still open and the opcode is not sent again, so the next
    // read must work out the status anew.
    clock.AdvanceUs(flash.Times().blockEraseUs);
    EXPECT_EQ(flash.ReadByte() & Op::kStatusBusy, 0) << "one status transaction sees busy end";
    flash.Deselect();
}

// A new select closes the open transaction and acts on it, as a deselect would.
TEST_F(EflashTest, SelectEndsTheOpenTransaction) {
    Command({Op::kOpWriteEnable});
    flash.Select();
    flash.WriteByte(Op::kOpAaiProgram);
    for (uint8_t b : {uint8_t{0x00}, uint8_t{0x00}, uint8_t{0x10}, uint8_t{0x11}, uint8_t{0x22}})
        flash.WriteByte(b);
    flash.Select();  // no deselect between
    flash.WriteByte(Op::kOpReadStatus);
    // Busy here shows that the second select set off the programming of 0x11 and 0x22 at 0x000010.
    EXPECT_EQ(flash.ReadByte() & Op::kStatusBusy, Op::kStatusBusy);
    flash.Deselect();
    WaitReady();
    Send(Op::kOpAaiProgram, {});  // the trailing 0xAD with no data changes nothing
    Command({Op::kOpWriteDisable});
    EXPECT_EQ(Read(0x10, 3), (std::vector<uint8_t>{0x11, 0x22, 0xFF}));
    EXPECT_TRUE(flash.Errors().empty());
}

struct Refusal {
    const char* what;
    // A plain function pointer will do, as the cases are lambdas without captures that get their
    // rig as the argument.
    void (*act)(EflashRig& t);
    const char* error;
    int erasedBlock = -1;  // a block the case erases on purpose
};

// Each mistake leaves the contents untouched and names itself in Errors().
TEST(EflashRefusals, MistakesChangeNothingAndAreReported) {
    const Refusal cases[] = {
        {"erase without write enable",
         [](EflashRig& t) { t.Send(Op::kOpBlockErase, EflashRig::Address(0)); },
         "block erase without write enable"},
        {"program without write enable",
         [](EflashRig& t) {
             // Address and data are complete, so the latch is all that is missing. Had the command
             // gone through, two bytes of 0x5A would have become 0x00.
             t.Send(Op::kOpAaiProgram, {0, 0, 0, 0, 0});
         },
         "program without write enable"},
        {"erase with two address bytes",
         [](EflashRig& t) {
             t.Command({Op::kOpWriteEnable});
             t.Send(Op::kOpBlockErase, {0, 0});
         },
         "block erase with 2 bytes"},
        {"first 0xAD without its address",
         [](EflashRig& t) {
             t.Command({Op::kOpWriteEnable});
             t.Send(Op::kOpAaiProgram, {0x00, 0x00});
         },
         "first 0xAD command with 2 bytes"},
        {"three data bytes in a later 0xAD",
         [](EflashRig& t) {
             t.Command({Op::kOpWriteEnable});
             // Data of 0xFF opens the sequence without clearing a bit, so the contents stay as
             // they were. The wait after it keeps the next command from being refused for a busy
             // part instead of for its length.
             t.Send(Op::kOpAaiProgram, {0, 0, 0, 0xFF, 0xFF});
             t.WaitReady();
             t.Send(Op::kOpAaiProgram, {0, 0, 0});
         },
         "during the sequence (2 data wanted)"},
        {"erase while an erase runs",
         [](EflashRig& t) {
             t.Command({Op::kOpWriteEnable});
             t.Send(Op::kOpBlockErase, EflashRig::Address(0x400));
             // The erase of block 1 is meant to run; the mistake is this opcode, sent before the
             // erase is done.
             t.Command({Op::kOpWriteEnable});
         },
         "opcode 0x06 sent while busy", 1},
        {"erase during the program sequence",
         [](EflashRig& t) {
             t.Command({Op::kOpWriteEnable});
             t.Send(Op::kOpAaiProgram, {0, 0x04, 0, 0xFF, 0xFF});
             t.WaitReady();
             t.Send(Op::kOpBlockErase, EflashRig::Address(0));
         },
         "opcode 0xD7 sent during auto-address-increment"},
        {"fast read without the dummy byte",
         [](EflashRig& t) {
             // Written out by hand because Read() would send the dummy byte. The 0xFF expected
             // below differs from the stored 0x5A, so no content leaks out early.
             t.flash.Select();
             t.flash.WriteByte(Op::kOpFastRead);
             for (uint8_t b : EflashRig::Address(0))
                 t.flash.WriteByte(b);
             EXPECT_EQ(t.flash.ReadByte(), 0xFF);
             t.flash.Deselect();
         },
         "fast read before its address and dummy byte"},
        {"erase of a protected block",
         [](EflashRig& t) {
             // The argument is the first protected block: 120 covers blocks 120 to 127 of the 128,
             // and the erase aims at 121.
             t.flash.ProtectTail(120);
             t.Command({Op::kOpWriteEnable});
             t.Send(Op::kOpBlockErase, EflashRig::Address(121 * 1024));
         },
         "erase of protected block 121 refused"},
    };
    for (const Refusal& c : cases) {
        EflashRig t;
        // 0x5A is neither erased nor zero, so a stray erase or a program of zeros would both
        // change it.
        t.flash.Fill(0x5A);
        // The protection marker is in the tail from the start (no block protected yet), so a
        // case that protects blocks does not change the contents by that alone.
        t.flash.ProtectTail(t.flash.BlockCount());
        std::vector<uint8_t> before = t.flash.Contents();
        if (c.erasedBlock >= 0) {
            std::fill_n(before.begin() + c.erasedBlock * 1024, 1024, uint8_t{0xFF});
        }
        c.act(t);
        // An erase that is still running ends here, before the contents are compared.
        t.WaitReady();
        EXPECT_EQ(t.flash.Contents(), before) << c.what;
        ASSERT_FALSE(t.flash.Errors().empty()) << c.what;
        const auto& errors = t.flash.Errors();
        // A case may log more than its own mistake, as opening a sequence on bytes of 0x5A is
        // reported too, so any entry that matches will do.
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                                [&](const std::string& e) { return Has(e, c.error); }))
            << c.what << ": " << errors.front();
    }
}

TEST_F(EflashTest, ProtectedTailRefusesProgrammingAndReadsNonBlank) {
    flash.ProtectTail(127);
    EXPECT_TRUE(flash.IsProtected(127));
    EXPECT_FALSE(flash.IsProtected(126));
    std::vector<uint8_t> tail = Read(0x1FFF0, 16);
    EXPECT_NE(tail, std::vector<uint8_t>(16, 0xFF)) << "a protected part shows it in its tail";

    Program(0x1FBFE, {0x00, 0x00, 0x00, 0x00});  // two bytes before the tail block, two in it
    EXPECT_EQ(Read(0x1FBFE, 4), (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0xFF}));
    // Just one program command falls in block 127, which starts at 0x1FC00, yet the count is 2: it
    // goes by the bytes refused.
    EXPECT_EQ(flash.Count().refused, 2u);
}

}  // namespace
}  // namespace bench
