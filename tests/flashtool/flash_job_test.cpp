// The job runner on a flash in memory: region checks, the chunker around protected blocks, the
// sector erases of each chunk, verify, dump, the loop and the closing lines.
#include "flashtool/flash_job.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench/harness/left_files.h"
#include "bench/harness/output_capture.h"
#include "flashtool/progress.h"
#include "flashtool/report_error.h"
#include "memory_flash.h"
#include "tests/support/byte_files.h"
#include "tests/support/temp_path.h"

namespace {

std::string TempPath(const std::string& name) {
    return test::TempPath("flash_job", name);
}

std::vector<uint8_t> Pattern(size_t size, uint8_t seed = 1) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + seed + i / 251);
    return bytes;
}

std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = TempPath(name);
    test::WriteBytes(path, bytes);
    return path;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    return test::ReadBytes(path);
}

// A parsed command line (the fake chip names the bus; the job never opens it).
struct Plan {
    explicit Plan(std::vector<std::string> words) {
        words.insert(words.begin(), {"zelflash", "/fake", "4f85"});
        for (std::string& w : words)
            argv.push_back(w.data());
        storage = std::move(words);
        InitFlashOptions(&options);
        silent = false;
        parsed = ParseFlashArgs(static_cast<int>(argv.size()), argv.data(), &options);
    }
    ~Plan() { FreeFlashOptions(&options); }
    std::vector<std::string> storage;
    std::vector<char*> argv;
    FlashOptions options;
    bool parsed;
};

struct Progress {
    std::vector<int> labels;
    std::vector<uint32_t> percents;
};

// Builds and runs the job of `plan` on `flash`; the output is what the job printed.
struct JobRun {
    int built = 0;
    int ok = 0;
    std::string output;
    Progress progress;
};

JobRun RunJob(test::MemoryFlash& flash, Plan& plan, bool (*stop)(void*) = nullptr) {
    JobRun run;
    EXPECT_TRUE(plan.parsed);
    bench::OutputCapture capture;
    FlashJob* job = CreateFlashJob(&flash.engine);
    if (!job) {
        run.output = capture.Text();
        return run;
    }
    job->callbackCtx = &run.progress;
    job->label = [](void* ctx, int op) { static_cast<Progress*>(ctx)->labels.push_back(op); };
    job->progress = [](void* ctx, uint32_t p) {
        static_cast<Progress*>(ctx)->percents.push_back(p);
    };
    job->stopRequested = stop;
    run.built = BuildJob(job, &plan.options);
    if (run.built) run.ok = RunJobLoop(job, &plan.options);
    DestroyFlashJob(job);
    run.output = capture.Text();
    return run;
}

TEST(JobBufferSize, FollowsTheFlashAndItsSectors) {
    struct Case {
        uint32_t flash, sector, expected;
    };
    const Case cases[] = {
        {0x100000, 0x1000, 0x8000},  // 1 MiB SPI flash
        {0x20000, 0x80, 0x1000},     // 128 KiB embedded flash
        {0x8000, 0x80, 0x400},       // 32 KiB embedded flash
        {0x400000, 0x1000, 0x10000},
        {0x20000, 0x1000, 0x1000},
        // Sectors that are no power of two: the buffer still holds whole sectors, at least one.
        {0x60000, 0x3000, 0x3000},
        {0x10000, 0x3000, 0x3000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JobBufferSize(c.flash, c.sector), c.expected)
            << std::hex << c.flash << " " << c.sector;
    }
}

TEST(FlashJob, RefusesAFlashWithoutGeometry) {
    for (auto [size, sector] : {std::pair{0x20000u, 0u}, std::pair{0u, 0x80u}}) {
        test::MemoryFlash flash(size, sector);
        bench::OutputCapture capture;
        EXPECT_EQ(CreateFlashJob(&flash.engine), nullptr);
        EXPECT_NE(capture.Text().find("cannot be erased or written"), std::string::npos);
    }
}

TEST(FlashJob, RegionChecksPrintTheResolvedRegion) {
    std::string small = WriteFile("small.bin", Pattern(0x100));
    std::string big = WriteFile("big.bin", Pattern(0x201));
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    const Case cases[] = {
        {{"/w0", small, "8000", "80ff"}, "Invalid region 0x8000~0x80FF, for flash size 0x8000.\n"},
        {{"/v0", big, "0", "1ff"}, "Size of " + big + " is too large for region 0x0~0x1FF.\n"},
        {{"/v0", TempPath("missing.bin"), "0", "1ff"},
         "Failed to open " + TempPath("missing.bin") + ".\n"},
        {{"/d", TempPath("out.bin"), "/p0", "100", "17f", "/p1", "40", "7f"},
         "Protected block 0x40~0x7F does not cover whole sectors of 0x80 bytes.\n"},
    };
    for (const Case& c : cases) {
        test::MemoryFlash flash(0x8000, 0x80);
        Plan plan(c.words);
        JobRun run = RunJob(flash, plan);
        EXPECT_EQ(run.built, 0) << c.message;
        EXPECT_EQ(run.output, c.message);
    }
    // /w resolves its end against the flash: a whole-flash image that is too large names it.
    test::MemoryFlash flash(0x100, 0x80);
    Plan plan({"/w", big});
    EXPECT_EQ(RunJob(flash, plan).output,
              "Size of " + big + " is too large for region 0x0~0xFF.\n");
    // A region that ends before it starts (the command line refuses it first).
    bench::OutputCapture capture;
    FlashJob* job = CreateFlashJob(&flash.engine);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(AddRegion(job, &job->dumps, 0x80, 0x7F, "x.bin"), 0);
    DestroyFlashJob(job);
    EXPECT_EQ(capture.Text(), "Invalid region 0x80~0x7F, for flash size 0x100.\n");
}

TEST(FlashJob, ChunksGoAroundProtectedBlocks) {
    std::vector<uint8_t> image = Pattern(0x1000);
    std::string path = WriteFile("protected.bin", image);
    test::MemoryFlash flash(0x20000, 0x80);
    std::fill(flash.bytes.begin() + 0x800, flash.bytes.begin() + 0xA00, 0x5A);
    Plan plan({"/w0", path, "0", "fff", "/p0", "800", "9ff", "/v"});
    JobRun run = RunJob(flash, plan);
    ASSERT_EQ(run.ok, 1) << run.output;
    EXPECT_EQ(flash.writes, (std::vector<test::WriteCall>{{0x000, 0x800}, {0xA00, 0x600}}));
    EXPECT_EQ(flash.erases, (std::vector<test::EraseCall>{{0, 16}, {20, 12}}));
    for (uint32_t a = 0; a < 0x1000; ++a) {
        uint8_t expected = a >= 0x800 && a < 0xA00 ? 0x5A : image[a];
        ASSERT_EQ(flash.bytes[a], expected) << std::hex << a;
    }
    EXPECT_EQ(run.progress.labels, (std::vector<int>{kOpUpdate, kOpVerify}));
    EXPECT_EQ(run.progress.percents.back(), 100u);
}

TEST(FlashJob, ProtectedBytesAtTheEndStillCompleteTheProgress) {
    std::string path = WriteFile("tail.bin", Pattern(0x1000));
    test::MemoryFlash flash(0x8000, 0x80);
    Plan plan({"/w0", path, "0", "fff", "/p0", "f80", "fff"});
    JobRun run = RunJob(flash, plan);
    ASSERT_EQ(run.ok, 1) << run.output;
    EXPECT_EQ(run.progress.percents.back(), 100u);
}

TEST(FlashJob, AShortImageUpdatesOnlyItsOwnSectors) {
    std::vector<uint8_t> image = Pattern(0x8000);
    std::string path = WriteFile("short.bin", image);
    test::MemoryFlash flash(0x20000, 0x80);
    std::fill(flash.bytes.begin() + 0x8000, flash.bytes.end(), 0x00);
    Plan plan({"/w", path});
    JobRun run = RunJob(flash, plan);
    ASSERT_EQ(run.ok, 1) << run.output;
    for (const test::EraseCall& e : flash.erases)
        EXPECT_LE((e.first + e.count) * 0x80, 0x8000u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.bytes.begin()));
    EXPECT_EQ(flash.bytes[0x8000], 0x00);
    EXPECT_FALSE(flash.notErasedWrite);
}

// A region that begins inside a sector: every sector a chunk touches is erased once, before the
// first byte is written into it, so no chunk erases what the previous one wrote; the bytes of the
// first and last sectors outside the region keep what they held.
TEST(FlashJob, AnUnalignedRegionErasesEachSectorOnceBeforeWritingIt) {
    std::vector<uint8_t> image = Pattern(0x3000);
    std::string path = WriteFile("unaligned.bin", image);
    test::MemoryFlash flash(0x20000, 0x80);
    std::fill(flash.bytes.begin(), flash.bytes.end(), 0x00);
    Plan plan({"/w0", path, "140", "313f", "/v"});
    JobRun run = RunJob(flash, plan);
    ASSERT_EQ(run.ok, 1) << run.output;
    EXPECT_FALSE(flash.notErasedWrite);
    std::vector<bool> erased(0x20000 / 0x80);
    for (const test::EraseCall& e : flash.erases) {
        for (uint32_t s = e.first; s < e.first + e.count; ++s) {
            EXPECT_FALSE(erased[s]) << "sector " << s << " erased twice";
            erased[s] = true;
        }
    }
    std::vector<uint8_t> expected(0x20000, 0x00);
    std::copy(image.begin(), image.end(), expected.begin() + 0x140);
    EXPECT_TRUE(flash.bytes == expected);
}

// The verify compares the bytes an update kept with what the flash held before: one written back
// wrong fails the run.
TEST(FlashJob, TheVerifyComparesTheKeptBytes) {
    std::string path = WriteFile("kept.bin", Pattern(0x100));
    test::MemoryFlash flash(0x8000, 0x80);
    std::fill(flash.bytes.begin(), flash.bytes.end(), 0x00);
    flash.garbleAt = 0x120;
    Plan plan({"/w0", path, "140", "23f", "/v"});
    JobRun run = RunJob(flash, plan);
    EXPECT_EQ(run.ok, 0);
    EXPECT_EQ(run.output, "Data mismatch at offset 0x120, expect: 0x00, got: 0x01.\n");
}

TEST(FlashJob, ChipEraseReplacesSectorErasesForOnePass) {
    std::string path = WriteFile("erase.bin", Pattern(0x1000));
    test::MemoryFlash flash(0x8000, 0x80);
    Plan plan({"/e", "/w", path, "/loop", "2"});
    JobRun run = RunJob(flash, plan);
    ASSERT_EQ(run.ok, 1) << run.output;
    EXPECT_EQ(flash.chipErases, 2);
    EXPECT_TRUE(flash.erases.empty());
    EXPECT_EQ(run.output, "Size of " + path +
                              " is 0x1000: only 0x0~0xFFF of region 0x0~0x7FFF will be written.\n"
                              "Loop   1:\nLoop   2:\n");
    EXPECT_EQ(run.progress.labels, (std::vector<int>{kOpErase, kOpUpdate, kOpErase, kOpUpdate}));
}

TEST(FlashJob, VerifyNamesTheFirstDifferingByte) {
    std::vector<uint8_t> image = Pattern(0x400);
    test::MemoryFlash flash(0x8000, 0x80);
    std::copy(image.begin(), image.end(), flash.bytes.begin());
    flash.bytes[0x10] ^= 0x81;
    flash.bytes[0x20] ^= 0x01;
    Plan plan({"/v", WriteFile("verify.bin", image)});
    JobRun run = RunJob(flash, plan);
    EXPECT_EQ(run.ok, 0);
    char expected[80];
    std::snprintf(expected, sizeof expected,
                  "Data mismatch at offset 0x10, expect: 0x%02X, got: 0x%02X.\n", image[0x10],
                  image[0x10] ^ 0x81);
    EXPECT_EQ(run.output, expected);
}

// The command line refuses an empty image; one emptied after it was read still must not be
// divided by.
TEST(FlashJob, AnEmptyImageCompletesItsBarWithoutDividing) {
    test::MemoryFlash flash(0x8000, 0x80);
    const std::string path = WriteFile("empty.bin", {1});
    Plan plan({"/v", path});
    WriteFile("empty.bin", {});
    JobRun run = RunJob(flash, plan);
    EXPECT_EQ(run.ok, 1) << run.output;
}

TEST(FlashJob, DumpTakesProtectedBlocksAndOnlyReplacesAFileWhenComplete) {
    test::MemoryFlash flash(0x8000, 0x80);
    std::vector<uint8_t> contents = Pattern(0x8000, 9);
    flash.bytes = contents;
    std::string out = TempPath("dump.bin");
    std::remove(out.c_str());
    {
        Plan plan({"/d", out, "/p0", "800", "9ff"});
        JobRun run = RunJob(flash, plan);
        ASSERT_EQ(run.ok, 1) << run.output;
        EXPECT_EQ(ReadFile(out), contents);
        EXPECT_EQ(flash.reads, 0x8000 / 0x400);  // each piece of the transfer buffer read once
    }
    // A read that fails halfway: the earlier dump stays as it was, and no partial file is left.
    flash.bytes.assign(0x8000, 0x11);
    flash.failReadAt = flash.reads + 3;
    Plan plan({"/d0", out, "0", "7fff"});
    JobRun run = RunJob(flash, plan);
    EXPECT_EQ(run.ok, 0);
    EXPECT_EQ(ReadFile(out), contents);
    EXPECT_TRUE(bench::NewFilesLeftBeside(out).empty());
    // A dump into a folder that does not exist cannot be created.
    Plan missing({"/d0", TempPath("no-folder") + "/x.bin", "0", "ff"});
    EXPECT_EQ(RunJob(flash, missing).output,
              "Failed to create " + TempPath("no-folder") + "/x.bin.\n");
}

TEST(FlashJob, AFailedWriteEndsTheLoop) {
    std::string path = WriteFile("fail.bin", Pattern(0x4000));
    test::MemoryFlash flash(0x20000, 0x80);
    flash.failWriteAt = 1;
    Plan plan({"/w", path, "/v", "/loop", "3"});
    JobRun run = RunJob(flash, plan);
    EXPECT_EQ(run.ok, 0);
    EXPECT_EQ(run.output, "Size of " + path +
                              " is 0x4000: only 0x0~0x3FFF of region 0x0~0x1FFFF will be written.\n"
                              "Loop   1:\nFailed to write flash\n");
    EXPECT_EQ(run.progress.labels, (std::vector<int>{kOpUpdate}));
}

// A stop asked for during an update (q in a /loop run, an interrupt): the chunk in flight ends,
// then the job names what it left unwritten and fails.
TEST(FlashJob, AStopNamesTheRangeLeftUnwritten) {
    std::string path = WriteFile("stop.bin", Pattern(0x4000));
    test::MemoryFlash flash(0x20000, 0x80);
    static int polls;
    polls = 0;
    Plan plan({"/w0", path, "0", "3fff"});
    JobRun run = RunJob(flash, plan, [](void*) { return ++polls >= 3; });
    EXPECT_EQ(run.ok, 0);
    ASSERT_EQ(flash.writes.size(), 1u);
    EXPECT_EQ(run.output, "Stopped: flash 0x1000~0x3FFF was not written.\n");
}

TEST(Checksums, OneSumPerWriteFileInRegionOrder) {
    std::string a = WriteFile("sum_a.bin", {1, 2, 3, 0xFF, 0xFF});
    std::string b = WriteFile("sum_b.bin", std::vector<uint8_t>(0x101, 0x80));
    {
        Plan plan({"/w1", b, "1000", "2fff", "/w0", a, "0", "ff"});
        bench::OutputCapture capture;
        PrintChecksums(&plan.options);
        EXPECT_EQ(capture.Text(), "2 bins checksum = 0204 8080 \n");
    }
    Plan plan({"/w", a});
    bench::OutputCapture capture;
    PrintChecksums(&plan.options);
    EXPECT_EQ(capture.Text(), "Bin checksum = 0204 \n");
}

}  // namespace
