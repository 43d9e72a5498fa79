// The cycle counter in the model, after the architecture: DWT_CYCCNT counts system clocks only
// while DEMCR.TRCENA and DWT_CTRL.CYCCNTENA are both set, holds its count while either is clear,
// takes a write, wraps at 32 bits, and counts clocks of the new rate once the system clock
// changes. The chip is strict, so that each access here is one the part takes without a caution.
// DWT registers are written only while TRCENA is set: with it clear the architecture leaves their
// reads unknown and whether writes are taken to the implementation.
#include <gtest/gtest.h>

#include <string>

#include "bus_ops.h"
#include "chip/chip.h"

namespace {

using namespace bus;
using namespace part;
using sim::Picos;

constexpr std::uint32_t kCounterOn = kDwtCtrlReset | kCycCntEna;

// The instant the `count`th clock of a clock of `hz` has passed since `from`, to the picosecond
// at or after it.
Picos afterClocks(Picos from, std::uint64_t count, std::uint32_t hz) {
  return from + (static_cast<Picos>(count) * sim::kSecond + hz - 1) / hz;
}

class CycleCounter : public ::testing::Test {
 protected:
  CycleCounter() { chip.findings.setStrict(true); }

  // Counting from now, from `count`.
  void startCounting(std::uint32_t count = 0) {
    run(chip, {write(DEMCR, kTrcena), write(DWT_CYCCNT, count), write(DWT_CTRL, kCounterOn)});
  }

  sim::Chip chip;
};

struct EnableCase {
  const char* name;
  std::uint32_t demcr, ctrl;  // as left for the wait
  bool counts;
};

void PrintTo(const EnableCase& c, std::ostream* out) {
  *out << c.name;
}

class CycleCounterEnables : public CycleCounter,
                            public ::testing::WithParamInterface<EnableCase> {};

// The enables are set in the order firmware must use (TRCENA first), then left as the case has
// them for 1,000 clocks; TRCENA is set again for the read, at the same instant.
TEST_P(CycleCounterEnables, CountsOnlyWithTraceAndCounterBothEnabled) {
  const EnableCase& c = GetParam();
  run(chip, {write(DEMCR, kTrcena), write(DWT_CTRL, c.ctrl), write(DEMCR, c.demcr), clocks(1'000),
             write(DEMCR, kTrcena)});
  EXPECT_EQ(chip.read(DWT_CYCCNT), c.counts ? 1'000u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Enables, CycleCounterEnables,
                         ::testing::Values(EnableCase{"Neither", 0, kDwtCtrlReset, false},
                                           EnableCase{"TraceOnly", kTrcena, kDwtCtrlReset, false},
                                           EnableCase{"CounterOnly", 0, kCounterOn, false},
                                           EnableCase{"Both", kTrcena, kCounterOn, true}),
                         [](const auto& test) { return std::string(test.param.name); });

struct PauseCase {
  const char* name;
  std::uint32_t address;  // the enable dropped and set again
  std::uint32_t off, on;
};

void PrintTo(const PauseCase& c, std::ostream* out) {
  *out << c.name;
}

class CycleCounterPause : public CycleCounter, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(CycleCounterPause, HoldsItsCountWhileDisabledAndGoesOnFromIt) {
  const PauseCase& c = GetParam();
  startCounting();
  run(chip, {clocks(100), write(c.address, c.off), clocks(50), write(c.address, c.on)});
  EXPECT_EQ(chip.read(DWT_CYCCNT), 100u) << "the 50 clocks disabled are not counted";
  run(chip, {clocks(30)});
  EXPECT_EQ(chip.read(DWT_CYCCNT), 130u);
}

INSTANTIATE_TEST_SUITE_P(Enables, CycleCounterPause,
                         ::testing::Values(PauseCase{"CycCntEna", DWT_CTRL, kDwtCtrlReset,
                                                     kCounterOn},
                                           PauseCase{"Trcena", DEMCR, 0, kTrcena}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(CycleCounter, AWriteSetsTheCountWhetherCountingOrHeld) {
  startCounting();
  run(chip, {clocks(100), write(DWT_CYCCNT, 5'000)});
  EXPECT_EQ(chip.read(DWT_CYCCNT), 5'000u);
  run(chip, {clocks(7)});
  EXPECT_EQ(chip.read(DWT_CYCCNT), 5'007u);

  run(chip, {write(DWT_CTRL, kDwtCtrlReset), write(DWT_CYCCNT, 42), clocks(20)});
  EXPECT_EQ(chip.read(DWT_CYCCNT), 42u);
  run(chip, {write(DWT_CTRL, kCounterOn), clocks(3)});
  EXPECT_EQ(chip.read(DWT_CYCCNT), 45u);
}

TEST_F(CycleCounter, WrapsModulo2To32) {
  startCounting(0xFFFFFFF0u);
  run(chip, {clocks(0x0F)});
  EXPECT_EQ(chip.read(DWT_CYCCNT), 0xFFFFFFFFu);
  run(chip, {clocks(0x11)});
  EXPECT_EQ(chip.read(DWT_CYCCNT), 0x10u);

  // From 0, running over on its own: 2^32 + 5 clocks are 268 seconds at 16 MHz.
  startCounting();
  run(chip, {clocks((std::uint64_t{1} << 32) + 5)});
  EXPECT_EQ(chip.read(DWT_CYCCNT), 5u);
}

// TRCENA and the DWT are in the debug domain, which only a power-on reset clears: across a
// system reset the counter goes on counting, while the rest of the system control space starts
// over.
TEST_F(CycleCounter, ASystemResetLeavesItCounting) {
  startCounting();
  run(chip, {write(SCR, kSleepOnExit), clocks(100)});
  chip.systemReset();
  EXPECT_EQ(chip.read(SCR), 0u);
  EXPECT_EQ(chip.read(DEMCR), kTrcena);
  run(chip, {clocks(50)});
  EXPECT_EQ(chip.read(DWT_CYCCNT), 150u);
}

struct RateCase {
  const char* name;
  std::uint32_t address;     // RCC or RCC2
  std::uint32_t pllPowered;  // written first, the PLL's lock waited for; 0 for none
  std::uint32_t selected;
  std::uint32_t hz;
};

void PrintTo(const RateCase& c, std::ostream* out) {
  *out << c.name;
}

class CycleCounterRate : public CycleCounter, public ::testing::WithParamInterface<RateCase> {};

// The clock changes rate while the counter counts; 1,000 clocks of the new rate later the count
// is 1,000 on from what it was at the change, and not one clock before. (The PLL's lock is waited
// for at the rate its bypassed word gives: RCC's SYSDIV divides the oscillator too.)
TEST_P(CycleCounterRate, CountsClocksOfTheNewRateAfterAChange) {
  const RateCase& c = GetParam();
  startCounting();
  if (c.pllPowered != 0) {
    chip.write(c.address, c.pllPowered);
    while ((chip.read(RIS) & kPllLock) == 0)
      chip.advanceTo(chip.now() + 10 * sim::kMicrosecond);
  }
  const std::uint32_t settled = chip.read(DWT_CYCCNT);
  run(chip, {clocks(1'000, chip.clockHz())});
  const std::uint32_t before = chip.read(DWT_CYCCNT);
  EXPECT_EQ(before, settled + 1'000u) << "clocks of the rate before the change";
  chip.write(c.address, c.selected);
  ASSERT_EQ(chip.clockHz(), c.hz);
  const Picos due = afterClocks(chip.now(), 1'000, c.hz);
  chip.advanceTo(due - 1);
  EXPECT_EQ(chip.read(DWT_CYCCNT), before + 999u);
  chip.advanceTo(due);
  EXPECT_EQ(chip.read(DWT_CYCCNT), before + 1'000u);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, CycleCounterRate,
    ::testing::Values(
        RateCase{"InternalQuarter", RCC, 0, rcc(kOscInternalDiv4, true), kInternalHz / 4},
        RateCase{"PllThroughRcc50MHz", RCC, rccPll(3, true), rccPll(3, false), 50'000'000},
        RateCase{"PllThroughRcc2At80MHz", RCC2, rcc2Div400(kOscInternal, 4, true),
                 rcc2Div400(kOscInternal, 4, false), 80'000'000},
        // No whole number of picoseconds a clock: 400 / 6 MHz.
        RateCase{"PllThroughRcc2At66MHz", RCC2, rcc2Div400(kOscInternal, 5, true),
                 rcc2Div400(kOscInternal, 5, false), 66'666'666}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
