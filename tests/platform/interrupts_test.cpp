// The interrupt service's holds, pending flag and honouring, with a recording honour installed.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

class Recorded {
  public:
    Recorded() {
        plat::ResetInterrupts();
        plat::InstallInterrupts(&ops_);
    }
    ~Recorded() {
        plat::ResetInterrupts();
        plat::InstallInterrupts(nullptr);
    }
    int Honoured() const { return honoured_; }

  private:
    // The machines' honour ends the program; this one only counts, so that a step can be seen
    // not to honour twice.
    static void Honour(void* ctx) { ++static_cast<Recorded*>(ctx)->honoured_; }
    int honoured_ = 0;
    plat::InterruptOps ops_{this, Honour};
};

// Steps: H hold, R release, I an interrupt arrives, X reset (a new program entry). After each
// step: how many times the interrupt was honoured so far, and whether one is pending.
TEST(Interrupts, HeldUntilTheLastReleaseThenHonouredOnce) {
    struct Case {
        const char* steps;
        const char* honoured;
        const char* pending;
    };
    const Case cases[] = {
        {"I", "1", "0"},              // nothing holds: at once
        {"HIR", "001", "010"},        // held, then honoured at the release
        {"HHIRR", "00001", "00110"},  // holds nest: only the last release honours
        {"HIIR", "0001", "0110"},     // two arrivals, one honouring
        {"HRI", "001", "000"},        // released before it came: at once
        {"RHIR", "0001", "0010"},     // a release without a hold does not count below zero
        {"IHI", "111", "001"},        // once honoured, a run honours no more
        {"HIXI", "0001", "0100"},     // a reset forgets the hold and the pending one
        {"IXI", "112", "000"},        // and lets the next run be interrupted
        {"HIHRR", "00001", "01110"},  // a hold taken while one is pending
    };
    for (const Case& c : cases) {
        Recorded recorded;
        std::string honoured, pending;
        for (const char* step = c.steps; *step; ++step) {
            switch (*step) {
                case 'H':
                    plat::HoldInterrupts();
                    break;
                case 'R':
                    plat::ReleaseInterrupts();
                    break;
                case 'I':
                    plat::RaiseInterrupt();
                    break;
                case 'X':
                    plat::ResetInterrupts();
                    break;
            }
            honoured += static_cast<char>('0' + recorded.Honoured());
            pending += plat::InterruptPending() ? '1' : '0';
        }
        EXPECT_EQ(honoured, c.honoured) << c.steps;
        EXPECT_EQ(pending, c.pending) << c.steps;
    }
}

}  // namespace
