// SysTick in the model, after the architecture: a count to 0 every STRELOAD + 1 clocks of its
// source, COUNTFLAG set by it and cleared by reading STCTRL or writing STCURRENT, the exception
// made pending once per count to 0 with TICKINT, and a clock that follows the system clock.
#include <gtest/gtest.h>

#include <string>

#include "bus_ops.h"
#include "chip/chip.h"

namespace {

using namespace bus;
using namespace part;
using sim::Picos;

// Each test builds its own chip, programs SysTick through register writes, moves simulated time by
// hand and looks at the count, the flag or the exception state. The counting tests write STRELOAD,
// then clear STCURRENT, then enable in STCTRL, so the count starts from 0 and the first tick loads
// RELOAD. Expected times come from clocksToPicos at the rate of the chosen source. Reading STCTRL
// clears COUNTFLAG, so the order of reads matters, and peek stands in where the flag has to stay
// set.
struct PeriodCase {
  const char* name;
  std::uint32_t rccValue;  // the system clock
  std::uint32_t control;   // STCTRL as enabled
  std::uint32_t reload;
  // Has to agree with rccValue and control, since nothing derives it: the divided clock needs
  // kInternalHz / 4, and a control without kStSystemClock needs kSysTickReferenceHz.
  std::uint32_t tickHz;  // the rate it counts at
};

void PrintTo(const PeriodCase& c, std::ostream* out) {
  *out << c.name;
}

class SysTickPeriod : public ::testing::TestWithParam<PeriodCase> {};

// Cleared, then enabled: RELOAD comes on the first tick, 0 RELOAD ticks later; then every
// RELOAD + 1 ticks.
TEST_P(SysTickPeriod, CountsToZeroEveryReloadPlusOneTicks) {
  const PeriodCase& c = GetParam();
  sim::Chip chip;
  chip.write(RCC, c.rccValue);
  chip.write(STRELOAD, c.reload);
  chip.write(STCURRENT, 0);
  chip.write(STCTRL, c.control);
  // Taken after the enabling write, so the expected times run from the moment the counter starts.
  const Picos start = chip.now();
  for (std::uint64_t k = 1; k <= 3; ++k) {
    // For a reload of 999 the counts to 0 fall 1000, 2000 and 3000 ticks after the start. The
    // 64-bit k keeps the product from overflowing with the longest reload.
    const Picos zero = start + sim::clocksToPicos(k * (c.reload + 1), c.tickHz);
    // One picosecond early is still inside the tick that shows 1, so a count to 0 that comes too
    // soon fails here.
    chip.advanceTo(zero - 1);
    EXPECT_EQ(chip.read(STCTRL) & kCountFlag, 0u) << k;
    EXPECT_EQ(chip.read(STCURRENT), 1u) << "one tick before the count to 0, " << k;
    chip.advanceTo(zero);
    EXPECT_EQ(chip.read(STCURRENT), 0u) << k;
    EXPECT_NE(chip.read(STCTRL) & kCountFlag, 0u) << k;
    EXPECT_EQ(chip.read(STCTRL) & kCountFlag, 0u) << "cleared by the read before, " << k;
  }
  chip.advanceTo(start + sim::clocksToPicos(3 * (c.reload + 1) + 1, c.tickHz));
  EXPECT_EQ(chip.read(STCURRENT), c.reload) << "reloaded on the tick after";
}

INSTANTIATE_TEST_SUITE_P(
    Sources, SysTickPeriod,
    ::testing::Values(
        PeriodCase{"SystemClock16MHz", kRccReset, kStEnable | kStSystemClock, 15'999, kInternalHz},
        PeriodCase{"SystemClockQuarter", rcc(kOscInternalDiv4, true), kStEnable | kStSystemClock,
                   999, kInternalHz / 4},
        PeriodCase{"ReferenceClock", kRccReset, kStEnable, 3'999, kSysTickReferenceHz},
        PeriodCase{"ShortestCount", kRccReset, kStEnable | kStSystemClock, 1, kInternalHz},
        PeriodCase{"LongestCount", kRccReset, kStEnable | kStSystemClock, 0x00FFFFFFu,
                   kInternalHz}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SysTick, WritingCurrentClearsTheCountAndTheFlagAndReloadsOnTheNextTick) {
  sim::Chip chip;
  run(chip, {write(STRELOAD, 99), write(STCURRENT, 0), write(STCTRL, kStEnable | kStSystemClock),
             clocks(100)});
  // Peeked, not read, so the flag is still set for the STCURRENT write below to clear.
  ASSERT_EQ(chip.peek(STCTRL) & kCountFlag, kCountFlag);
  chip.advanceTo(chip.now() + sim::clocksToPicos(30, kInternalHz));
  // The count stood at 0: the first of the 30 clocks loads 99 and the other 29 take it down to 70.
  EXPECT_EQ(chip.read(STCURRENT), 70u);
  // The value written does not matter: any write leaves 0.
  chip.write(STCURRENT, 12345);
  EXPECT_EQ(chip.peek(STCTRL) & kCountFlag, 0u);
  EXPECT_EQ(chip.read(STCURRENT), 0u);
  chip.advanceTo(chip.now() + sim::clocksToPicos(1, kInternalHz));
  EXPECT_EQ(chip.read(STCURRENT), 99u);
}

TEST(SysTick, PendsItsExceptionOncePerCountToZeroWithTickInt) {
  sim::Chip chip;
  run(chip, {write(STRELOAD, 999), write(STCURRENT, 0)});
  chip.write(STCTRL, kStEnable | kStSystemClock);
  chip.advanceTo(chip.now() + sim::clocksToPicos(1000, kInternalHz));
  EXPECT_FALSE(chip.exceptions.pending(kSysTickException)) << "no TICKINT, no exception";
  // The count goes on from 0 with the enable still set, so the next count to 0 is again 1000
  // clocks away, now with TICKINT.
  chip.write(STCTRL, kStEnable | kStSystemClock | kStTickInt);
  chip.advanceTo(chip.now() + sim::clocksToPicos(1000, kInternalHz));
  EXPECT_TRUE(chip.exceptions.pending(kSysTickException));
  chip.exceptionEntered(kSysTickException);
  EXPECT_FALSE(chip.exceptions.pending(kSysTickException));
  chip.exceptionReturned(kSysTickException);
  EXPECT_FALSE(chip.exceptions.pending(kSysTickException))
      << "not level-sensitive: pending again only at the next count to 0";
  chip.advanceTo(chip.now() + sim::clocksToPicos(1000, kInternalHz));
  EXPECT_TRUE(chip.exceptions.pending(kSysTickException));
}

TEST(SysTick, TakenAtItsShpr3PriorityAndSeenAsAbleToPreempt) {
  sim::Chip chip;
  // A one-byte write to the top byte of SHPR3, which holds SysTick's priority.
  chip.write(SHPR3 + 3, 0x40, 1);
  run(chip, {write(STRELOAD, 99), write(STCURRENT, 0)});
  // Lower values are more urgent: 0x60 lets priority 0x40 through, while 0x40 masks its equal.
  const sim::Masks basepri60{false, false, 0x60};
  const sim::Masks basepri40{false, false, 0x40};
  EXPECT_FALSE(chip.exceptions.couldBePreempted(basepri60)) << "not yet counting";
  chip.write(STCTRL, kStEnable | kStTickInt);
  // True before anything is pending: it asks whether the running timer could preempt later,
  // whereas next() below needs the exception pending.
  EXPECT_TRUE(chip.exceptions.couldBePreempted(basepri60));
  EXPECT_FALSE(chip.exceptions.couldBePreempted(basepri40));
  chip.advanceTo(chip.now() + sim::clocksToPicos(100, kSysTickReferenceHz));
  EXPECT_EQ(chip.exceptions.next(basepri60), kSysTickException);
  EXPECT_EQ(chip.exceptions.next(basepri40), 0u);
  chip.write(STCTRL, kStEnable);
  EXPECT_FALSE(chip.exceptions.couldBePreempted(basepri60)) << "TICKINT clear";
}

TEST(SysTick, WithReloadZeroNeverCountsToZero) {
  sim::Chip chip;
  run(chip, {write(STRELOAD, 0), write(STCURRENT, 0),
             write(STCTRL, kStEnable | kStTickInt | kStSystemClock)});
  // Reloading 0 never gives a step from 1 to 0, so there is no event to schedule.
  EXPECT_EQ(chip.nextEvent(), sim::kNever);
  chip.advanceTo(sim::kMillisecond);
  EXPECT_EQ(chip.read(STCTRL) & kCountFlag, 0u);
  EXPECT_FALSE(chip.exceptions.pending(kSysTickException));
}

TEST(SysTick, ANewReloadValueCountsFromTheNextReload) {
  sim::Chip chip;
  run(chip, {write(STRELOAD, 999), write(STCURRENT, 0), write(STCTRL, kStEnable | kStSystemClock),
             clocks(500)});
  chip.write(STRELOAD, 99);
  // The first of the 500 clocks loaded 999 and 499 more took it to 500.
  EXPECT_EQ(chip.read(STCURRENT), 500u) << "the count under way goes on";
  chip.advanceTo(chip.now() + sim::clocksToPicos(500, kInternalHz));
  // This read also clears the flag, so the one seen 100 clocks later must come from the new reload
  // of 99.
  EXPECT_NE(chip.read(STCTRL) & kCountFlag, 0u);
  chip.advanceTo(chip.now() + sim::clocksToPicos(100, kInternalHz));
  EXPECT_NE(chip.read(STCTRL) & kCountFlag, 0u) << "then every 100 clocks";
}

TEST(SysTick, FollowsTheSystemClockButNotOnTheReferenceClock) {
  for (const std::uint32_t source : {kStSystemClock, 0u}) {
    sim::Chip chip;
    const std::uint32_t hz = source != 0 ? kInternalHz : kSysTickReferenceHz;
    run(chip, {write(STRELOAD, 799), write(STCURRENT, 0), write(STCTRL, kStEnable | source)});
    chip.advanceTo(chip.now() + sim::clocksToPicos(400, hz));
    chip.write(RCC, rcc(kOscInternalDiv4, true));
    const std::uint32_t after = source != 0 ? kInternalHz / 4 : kSysTickReferenceHz;
    // 400 of the 800 ticks are done. The other 400 take four times as long on the divided system
    // clock, and just as long as before on the reference clock.
    const Picos zero = chip.now() + sim::clocksToPicos(400, after);
    chip.advanceTo(zero - 1);
    EXPECT_EQ(chip.read(STCTRL) & kCountFlag, 0u) << source;
    chip.advanceTo(zero);
    EXPECT_NE(chip.read(STCTRL) & kCountFlag, 0u) << source;
  }
}

TEST(SysTick, CalibrationSaysTheReferenceClockIsThereWithoutATenMillisecondValue) {
  sim::Chip chip;
  const std::uint32_t calib = chip.read(STCALIB);
  EXPECT_EQ(calib & (1u << 31), 0u) << "NOREF: there is a reference clock";
  EXPECT_EQ(calib & 0x00FFFFFFu, 0u) << "TENMS: no calibration value";
}

}  // namespace
