// The line the Linux machine prints when it cannot have the ports, for each reason, and the
// ranges it refuses before asking the kernel.
#include "platform/posix/port_refusal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/machine.h"

namespace {

class Printed {
  public:
    Printed() { plat::InstallOutput(&sink_); }
    ~Printed() { plat::InstallOutput(nullptr); }
    const std::string& Text() const { return text_; }

  private:
    static void Write(void* ctx, const char* text, size_t len) {
        static_cast<Printed*>(ctx)->text_.append(text, len);
    }
    static void Flush(void*) {}
    std::string text_;
    plat::OutputSink sink_{this, Write, Flush};
};

TEST(PortRefusal, EachReasonHasItsLine) {
    struct Case {
        int err;
        const char* line;
    };
    const Case cases[] = {
        {ENOSYS, "Port I/O not available: this kernel was built without port I/O support.\n"},
        {EPERM,
         "Port I/O refused: run as root (CAP_SYS_RAWIO); with Secure Boot the kernel's lockdown "
         "refuses it to everyone.\n"},
        {EINVAL, "Port I/O not available: Invalid argument.\n"},
        {ENOMEM, "Port I/O not available: Cannot allocate memory.\n"},
    };
    for (const Case& c : cases) {
        Printed printed;
        plat::machine::ReportPortRefusal(c.err);
        EXPECT_EQ(printed.Text(), c.line) << "errno " << c.err;
    }
}

// Never handed to ioperm: an empty range, or one that runs past port 0xFFFF.
TEST(PortRefusal, RangesOutsideThePortSpaceAreRefusedWithALine) {
    struct Case {
        uint16_t first;
        uint16_t count;
    };
    const Case cases[] = {{0x80, 0}, {0xFFFF, 2}, {0xFF00, 0x0101}};
    for (const Case& c : cases) {
        Printed printed;
        EXPECT_EQ(plat::machine::kPorts.open(nullptr, c.first, c.count), EINVAL)
            << c.first << "+" << c.count;
        EXPECT_EQ(printed.Text(), "Port I/O not available: Invalid argument.\n");
    }
}

}  // namespace
