// Timers 0 to 3 in the model: one 32-bit timer or two 16-bit halves, one-shot or periodic,
// counting down or up, the halves' prescalers, the count as TAR/TAV (TBR/TBV) show it, and each
// half's interrupt line.
#include <gtest/gtest.h>

#include <string>

#include "bus_ops.h"
#include "chip/chip.h"

namespace {

using namespace bus;
using namespace part;
using sim::Picos;

struct HalfCase {
  const char* name;
  unsigned timer;
  std::uint32_t cfg;
  bool halfB;
  std::uint32_t mode;  // TnMR
  std::uint32_t load, prescale;
};

void PrintTo(const HalfCase& c, std::ostream* out) {
  *out << c.name;
}

class TimerHalf : public ::testing::TestWithParam<HalfCase> {};

// The first time-out comes `load` ticks after the start (a tick: prescale + 1 clocks of a 16-bit
// half, one clock of the 32-bit timer), a periodic one's next `load + 1` ticks after that; the
// count runs down from the load value or up to it.
TEST_P(TimerHalf, TimesOutAndCountsAsItsModeSays) {
  const HalfCase& c = GetParam();
  const std::uint32_t base = timerBase(c.timer);
  const std::uint32_t mr = c.halfB ? TM_TBMR : TM_TAMR;
  const std::uint32_t ilr = c.halfB ? TM_TBILR : TM_TAILR;
  const std::uint32_t pr = c.halfB ? TM_TBPR : TM_TAPR;
  const std::uint32_t count = c.halfB ? TM_TBR : TM_TAR;
  const std::uint32_t value = c.halfB ? TM_TBV : TM_TAV;
  const std::uint32_t timeout = c.halfB ? kTimeoutB : kTimeoutA;
  const std::uint32_t enable = c.halfB ? kTbEn : kTaEn;
  const unsigned interrupt = kTimerInterrupts[c.timer][c.halfB ? 1 : 0];
  const bool up = (c.mode & kCountUp) != 0;
  const std::uint64_t tick = c.cfg == kCfg16 ? c.prescale + 1 : 1;
  sim::Chip chip;
  run(chip,
      gates(timerGate(c.timer)) + Ops{write(base + TM_CFG, c.cfg), write(base + mr, c.mode),
                                      write(base + ilr, c.load), write(base + pr, c.prescale),
                                      write(base + TM_IMR, timeout), write(base + TM_CTL, enable)});
  const Picos start = chip.now();
  const auto at = [&](std::uint64_t ticks) {
    return start + sim::clocksToPicos(ticks * tick, kInternalHz);
  };
  chip.advanceTo(at(c.load / 2));
  const std::uint32_t half = up ? c.load / 2 : c.load - c.load / 2;
  EXPECT_EQ(chip.read(base + count), half);
  EXPECT_EQ(chip.read(base + value), half);
  chip.advanceTo(at(c.load) - 1);
  EXPECT_EQ(chip.read(base + TM_RIS), 0u);
  chip.advanceTo(at(c.load));
  EXPECT_EQ(chip.read(base + TM_RIS), timeout);
  EXPECT_TRUE(chip.exceptions.pending(16 + interrupt));
  EXPECT_FALSE(chip.exceptions.pending(16 + kTimerInterrupts[c.timer][c.halfB ? 0 : 1]));
  chip.write(base + TM_ICR, timeout);
  const bool periodic = (c.mode & 3u) == kPeriodic;
  EXPECT_EQ(chip.read(base + TM_CTL) & enable, periodic ? enable : 0u)
      << "a one-shot clears its enable";
  chip.advanceTo(at(2 * c.load + 1) - 1);
  EXPECT_EQ(chip.read(base + TM_RIS), 0u);
  chip.advanceTo(at(2 * c.load + 1));
  EXPECT_EQ(chip.read(base + TM_RIS), periodic ? timeout : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, TimerHalf,
    ::testing::Values(
        HalfCase{"FullWidthPeriodicDown", 1, kCfg32, false, kPeriodic, 100'000, 0},
        HalfCase{"FullWidthOneShotUp", 2, kCfg32, false, kOneShot | kCountUp, 50'000, 0},
        HalfCase{"SplitAPeriodic", 0, kCfg16, false, kPeriodic, 1'000, 0},
        HalfCase{"SplitBOneShotPrescaled", 0, kCfg16, true, kOneShot, 40'000, 15},
        HalfCase{"SplitBPeriodicUpPrescaled", 3, kCfg16, true, kPeriodic | kCountUp, 0xFFFF, 255},
        HalfCase{"SplitAOneShotPrescaled", 3, kCfg16, false, kOneShot, 16'000, 99}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(TimerHalves, CountApartInTheSplitConfiguration) {
  const std::uint32_t base = timerBase(1);
  sim::Chip chip;
  run(chip,
      gates(timerGate(1)) + Ops{write(base + TM_CFG, kCfg16), write(base + TM_TAMR, kPeriodic),
                                write(base + TM_TBMR, kPeriodic), write(base + TM_TAILR, 300),
                                write(base + TM_TBILR, 200), write(base + TM_CTL, kTaEn | kTbEn)});
  const Picos start = chip.now();
  chip.advanceTo(start + sim::clocksToPicos(200, kInternalHz));
  EXPECT_EQ(chip.read(base + TM_RIS), kTimeoutB);
  chip.advanceTo(start + sim::clocksToPicos(300, kInternalHz));
  EXPECT_EQ(chip.read(base + TM_RIS), kTimeoutA | kTimeoutB);
  EXPECT_EQ(chip.read(base + TM_TBR), 200u - 99u) << "B reloaded on the clock after its time-out";
  chip.write(base + TM_CTL, kTaEn);
  EXPECT_EQ(chip.read(base + TM_TBR), 200u) << "stopped, it shows its load value";
  EXPECT_EQ(chip.read(base + TM_TAR), 0u) << "A at its time-out; it reloads on the next clock";
}

TEST(TimerHalves, ANewLoadValueIsTakenAtTheNextReload) {
  sim::Chip chip;
  run(chip, gates(kGateTimer0) +
                Ops{write(TAMR, kPeriodic), write(TAILR, 1000), write(TCTL, kTaEn), clocks(10)});
  const Picos start = chip.now() - sim::clocksToPicos(10, kInternalHz);
  chip.write(TAILR, 100);
  chip.advanceTo(start + sim::clocksToPicos(1000, kInternalHz));
  EXPECT_NE(chip.read(TRIS) & kTimeoutA, 0u);
  chip.write(TICR, kTimeoutA);
  chip.advanceTo(start + sim::clocksToPicos(1000 + 101, kInternalHz));
  EXPECT_NE(chip.read(TRIS) & kTimeoutA, 0u);
}

// The chip's next event is the earliest of its timers' as they start and stop: the timer that had
// it stopping hands it on to the one due next, one started later but due sooner takes it, and
// timers due at the same instant time out together.
TEST(TimerEvents, TheNextEventIsTheEarliestTimersAsTheyStartAndStop) {
  const std::uint32_t t0 = timerBase(0), t1 = timerBase(1), t2 = timerBase(2);
  sim::Chip chip;
  run(chip, gates(timerGate(0) | timerGate(1) | timerGate(2)));
  const Picos start = chip.now();
  const auto at = [&](std::uint64_t clocks) {
    return start + sim::clocksToPicos(clocks, kInternalHz);
  };
  const auto oneShot = [&](std::uint32_t base, std::uint32_t load) {
    chip.write(base + TM_TAMR, kOneShot);
    chip.write(base + TM_TAILR, load);
    chip.write(base + TM_CTL, kTaEn);
  };
  oneShot(t1, 300);
  oneShot(t0, 100);
  EXPECT_EQ(chip.nextEvent(), at(100));
  chip.write(t0 + TM_CTL, 0);
  EXPECT_EQ(chip.nextEvent(), at(300)) << "timer 0 stopped: timer 1's is next";
  oneShot(t2, 200);
  EXPECT_EQ(chip.nextEvent(), at(200)) << "timer 2, started later, is due sooner";
  oneShot(t0, 200);
  EXPECT_EQ(chip.nextEvent(), at(200));
  chip.advanceTo(at(200));
  EXPECT_EQ(chip.read(t0 + TM_RIS), kTimeoutA);
  EXPECT_EQ(chip.read(t2 + TM_RIS), kTimeoutA);
  EXPECT_EQ(chip.read(t1 + TM_RIS), 0u);
  chip.advanceTo(at(300) - 1);
  EXPECT_EQ(chip.read(t1 + TM_RIS), 0u);
  chip.advanceTo(at(300));
  EXPECT_EQ(chip.read(t1 + TM_RIS), kTimeoutA);
}

}  // namespace
