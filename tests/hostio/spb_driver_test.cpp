// Windows' /spb at its device seam, with the bench's SPB driver device over a host SMBus adapter
// behind it: the driver calls each read and write makes, with their buffers, the bytes that reach
// the EC, and each failure's lines.
#include "hostio/spb_driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/harness/board.h"
#include "bench/harness/board_catalog.h"
#include "bench/harness/output_capture.h"

namespace {

using Calls = std::vector<std::string>;

enum class Kind { Open, DriverOpen, DriverClose, Xfer, Write };

std::string Hex(const uint8_t* bytes, uint32_t len) {
    std::string text;
    for (uint32_t i = 0; i < len; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", bytes[i]);
        text += hex;
    }
    return text;
}

// The calls the transport makes, in order, passed on to the bench device; the nth call of one
// kind can be made to fail with a system error code instead.
class Seam {
  public:
    explicit Seam(const spb::DriverOps& device) : device_(device) {}

    void FailAt(Kind kind, int nth, uint32_t error) {
        failKind_ = kind;
        failIn_ = nth;
        failError_ = error;
    }
    const spb::DriverOps& Ops() const { return ops_; }
    Calls calls;

  private:
    static Seam& Self(void* ctx) { return *static_cast<Seam*>(ctx); }
    bool Fails(Kind kind, uint32_t* error) {
        if (kind != failKind_ || failIn_ == 0 || --failIn_ != 0) return false;
        *error = failError_;
        return true;
    }
    static Kind KindOf(uint32_t code) {
        if (code == spb::IOCTL_QORSPBDEV_OPEN) return Kind::DriverOpen;
        if (code == spb::IOCTL_QORSPBDEV_CLOSE) return Kind::DriverClose;
        return Kind::Xfer;
    }
    static spb::Handle Open(void* ctx, const wchar_t* path, uint32_t* error) {
        Seam& s = Self(ctx);
        s.calls.push_back("open " + std::string(path, path + std::wcslen(path)));
        if (s.Fails(Kind::Open, error)) return nullptr;
        return s.device_.open(s.device_.ctx, path, error);
    }
    static int Control(void* ctx, spb::Handle h, uint32_t code, const uint8_t* in, uint32_t inLen,
                       uint8_t* out, uint32_t outLen, uint32_t* returned, uint32_t* error) {
        Seam& s = Self(ctx);
        char line[64];
        std::snprintf(line, sizeof line, "ioctl %08X in%s out %u", code, Hex(in, inLen).c_str(),
                      outLen);
        s.calls.push_back(line);
        if (s.Fails(KindOf(code), error)) return 0;
        return s.device_.control(s.device_.ctx, h, code, in, inLen, out, outLen, returned, error);
    }
    static int Write(void* ctx, spb::Handle h, const uint8_t* bytes, uint32_t len,
                     uint32_t* written, uint32_t* error) {
        Seam& s = Self(ctx);
        s.calls.push_back("write" + Hex(bytes, len));
        if (s.Fails(Kind::Write, error)) return 0;
        return s.device_.write(s.device_.ctx, h, bytes, len, written, error);
    }
    static void Close(void* ctx, spb::Handle h) {
        Seam& s = Self(ctx);
        s.calls.push_back("close");
        s.device_.close(s.device_.ctx, h);
    }

    const spb::DriverOps& device_;
    Kind failKind_ = Kind::Open;
    int failIn_ = 0;
    uint32_t failError_ = 0;
    spb::DriverOps ops_{this, Open, Control, Write, Close};
};

constexpr char kOpenCalls[] = "ioctl 04001C00 in out 0";
constexpr char kCloseCalls[] = "ioctl 04001C04 in out 0";

// A 5D10 whose SMBus device sits on the board's host SMBus adapter, the seam in front of the
// driver's device.
class SpbDriver : public ::testing::Test {
  protected:
    SpbDriver() {
        std::string error;
        EXPECT_TRUE(bench::AddBoardPart(board, "5d10+i2cdev", error)) << error;
        for (uint32_t a = 0x1000; a < 0x1100; ++a)
            board.Ec().Poke(static_cast<uint16_t>(a), static_cast<uint8_t>(a * 7 + 3));
        board.Install();
        spb::InstallSpbDriver(&seam.Ops());
        ResetSpbDriver();
    }
    ~SpbDriver() override { board.Uninstall(); }

    // Opens and forgets the open's calls.
    EcBus* Open() {
        EcBus* bus = OpenSpb();
        EXPECT_NE(bus, nullptr) << out.Text();
        seam.calls.clear();
        return bus;
    }

    bench::Board board;
    Seam seam{board.SpbDriver().Ops()};
    bench::OutputCapture out;
};

TEST_F(SpbDriver, OpenAndCloseSpeakToTheDriver) {
    EcBus* bus = OpenSpb();
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->connType, _CONN_SPB);
    EXPECT_TRUE(board.SpbDriver().DriverOpened());
    EXPECT_EQ(bus->close(bus->ctx), 1);
    EXPECT_EQ(seam.calls, (Calls{"open \\\\.\\QORSPBDEV0", kOpenCalls, kCloseCalls, "close"}));
    EXPECT_FALSE(board.SpbDriver().HandleOpen());
    EXPECT_EQ(out.Text(), "");
}

// Each run is one driver call: the pointer set by a write, then a combined transfer of the read
// command and an output of the run's bytes, with the count first from three bytes on; writes
// always as command 0x03 with a count.
TEST_F(SpbDriver, ReadsAndWritesGoOutAsTheDeviceCommands) {
    struct Case {
        const char* name;
        bool write;
        uint16_t addr;
        int32_t len;
        Calls calls;
    };
    const Case cases[] = {
        {"read 3", false, 0x1034, 3, {"write 00 10 34", "ioctl 04001C10 in 83 out 4"}},
        {"read 2", false, 0x1034, 2, {"write 00 10 34", "ioctl 04001C10 in 82 out 2"}},
        {"read 1", false, 0x10FF, 1, {"write 00 10 ff", "ioctl 04001C10 in 81 out 1"}},
        {"read 40",
         false,
         0x1000,
         40,
         {"write 00 10 00", "ioctl 04001C10 in 80 out 33", "ioctl 04001C10 in 88 out 9"}},
        {"read 0", false, 0x1000, 0, {"write 00 10 00"}},
        {"write 1", true, 0x1080, 1, {"write 00 10 80", "write 03 01 a5"}},
        {"write 34",
         true,
         0x1080,
         34,
         {"write 00 10 80",
          "write 03 20" + Hex(std::vector<uint8_t>(32, 0xA5).data(), 32),
          "write 03 02 a5 a5"}},
    };
    EcBus* bus = Open();
    ASSERT_NE(bus, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seam.calls.clear();
        std::vector<uint8_t> buf(static_cast<size_t>(c.len), 0xA5);
        if (c.write) {
            ASSERT_EQ(bus->WriteRegs(bus->ctx, c.addr, buf.data(), c.len), 1) << out.Text();
        } else {
            ASSERT_EQ(bus->ReadRegs(bus->ctx, c.addr, buf.data(), c.len), 1) << out.Text();
        }
        EXPECT_EQ(seam.calls, c.calls);
        for (int32_t i = 0; i < c.len; ++i)
            EXPECT_EQ(buf[i], board.Ec().Peek(static_cast<uint16_t>(c.addr + i))) << i;
    }
    EXPECT_EQ(out.Text(), "");
    EXPECT_EQ(board.Problems(), std::vector<std::string>{});
    bus->close(bus->ctx);
}

// A failing driver call prints the Part's lines with the system's code and fails the call; a
// failed open leaves no handle open.
TEST_F(SpbDriver, EachFailureSaysWhichCallAndLeavesNothingOpen) {
    struct Case {
        const char* name;
        Kind kind;
        int nth;
        uint32_t error;
        bool write;  // the operation after a successful open: a 40-byte read or write at 0x1000
        const char* output;
    };
    const Case cases[] = {
        {"no device", Kind::Open, 1, 2, false, "Failed to open QorSpbDev.sys driver - 2\n"},
        {"open refused", Kind::DriverOpen, 1, 31, false,
         "IOCTL_QORSPBDEV_OPEN failed with error 31\n"},
        {"pointer", Kind::Write, 1, 1117, false,
         "SpbWrite() failed with WriteFile error 1117\nSetAdr() failed\n"},
        {"second read run", Kind::Xfer, 2, 121, false,
         "SpbWriteRead() failed with DeviceIoControl error 121\n"
         "Failed to ReadRegs(0x1000) for 40 byte(s)\n"},
        {"second write run", Kind::Write, 3, 170, true,
         "SpbWrite() failed with WriteFile error 170\n"
         "Failed to WriteRegs(0x1000) for 40 byte(s)\n"},
        {"close refused", Kind::DriverClose, 1, 5023, false,
         "IOCTL_QORSPBDEV_CLOSE failed with error 5023\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seam.calls.clear();
        out.Clear();
        seam.FailAt(c.kind, c.nth, c.error);
        EcBus* bus = OpenSpb();
        const bool opens = c.kind != Kind::Open && c.kind != Kind::DriverOpen;
        ASSERT_EQ(bus != nullptr, opens) << out.Text();
        if (bus) {
            uint8_t buf[40] = {};
            const int ok = c.write ? bus->WriteRegs(bus->ctx, 0x1000, buf, 40)
                                   : bus->ReadRegs(bus->ctx, 0x1000, buf, 40);
            EXPECT_EQ(ok, c.kind == Kind::DriverClose ? 1 : 0);
            EXPECT_EQ(bus->close(bus->ctx), 1);
        }
        EXPECT_EQ(out.Text(), c.output);
        EXPECT_FALSE(board.SpbDriver().HandleOpen());
        if (c.kind == Kind::DriverOpen) {
            EXPECT_EQ(seam.calls.back(), "close");
        }
    }
}

// The device's own failure on the wire: a NACK comes back as the driver's I/O-device error.
TEST_F(SpbDriver, ANackOnTheWireFailsTheRead) {
    EcBus* bus = Open();
    ASSERT_NE(bus, nullptr);
    board.HostSmbusAt(0).Wire().NackAt(2, 1);  // the read command of the first run
    uint8_t buf[4] = {};
    EXPECT_EQ(bus->ReadRegs(bus->ctx, 0x1000, buf, 4), 0);
    EXPECT_EQ(out.Text(),
              "SpbWriteRead() failed with DeviceIoControl error 1117\n"
              "Failed to ReadRegs(0x1000) for 4 byte(s)\n");
    bus->close(bus->ctx);
}

}  // namespace
