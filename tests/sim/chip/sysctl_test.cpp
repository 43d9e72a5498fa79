// System control in the model: the main oscillator's start, the system clock as RCC selects it
// (measured with the timer, not only as reported), and the clock gates' delay.
#include <gtest/gtest.h>

#include <string>

#include "bus_ops.h"
#include "chip/chip.h"
#include "chip/sysctl.h"

namespace {

using namespace bus;
using namespace part;
using sim::Picos;

constexpr Picos kCrystalStart = sim::Sysctl::kCrystalStart;

// Checks both sides of the limit to the picosecond: not up at the start time less one, up at the
// start time exactly.
TEST(MainOscillator, ReportsPoweredUpOnlyAfterItsStartTime) {
  sim::Chip chip;
  chip.advanceTo(5 * sim::kMillisecond);
  EXPECT_EQ(chip.read(RIS) & kMoscUp, 0u) << "it does not start while MOSCDIS is set";
  // The start time counts from the write that clears MOSCDIS, not from reset, so the moment is
  // noted here, after the 5 ms already spent.
  const Picos cleared = chip.now();
  chip.write(RCC, rcc(kOscInternal, false));
  chip.advanceTo(cleared + kCrystalStart - 1);
  EXPECT_EQ(chip.read(RIS) & kMoscUp, 0u);
  chip.advanceTo(cleared + kCrystalStart);
  EXPECT_NE(chip.read(RIS) & kMoscUp, 0u);
  chip.write(RCC, rcc(kOscMain, false));
  EXPECT_EQ(chip.clockHz(), kCrystalHz);
  // MISC clears the raw bit by writing 1; the oscillator keeps running.
  chip.write(MISC, kMoscUp);
  EXPECT_EQ(chip.read(RIS) & kMoscUp, 0u);
  EXPECT_EQ(chip.clockHz(), kCrystalHz);
}

// Shared by both suites below: an RCC value and the system clock rate it must give.
struct ClockCase {
  const char* name;
  std::uint32_t rccValue;
  std::uint32_t hz;
};

void PrintTo(const ClockCase& c, std::ostream* out) {
  *out << c.name;
}

class SystemClock : public ::testing::TestWithParam<ClockCase> {};

// The timer counts system clocks, so its first time-out shows the rate the core really gets.
TEST_P(SystemClock, FollowsRccsSource) {
  const ClockCase& c = GetParam();
  sim::Chip chip;
  // Done for every case, so that those selecting the main oscillator find it running; selecting it
  // earlier is a violation.
  chip.write(RCC, rcc(kOscInternal, false));
  chip.advanceTo(kCrystalStart);
  chip.write(RCC, c.rccValue);
  EXPECT_EQ(chip.clockHz(), c.hz);

  // The rate is passed along because the gate's delay is counted in system clocks and lasts longer
  // on a slow clock.
  run(chip, gates(kGateTimer0, 0, c.hz));
  constexpr std::uint32_t kLoad = 1000;
  run(chip, {write(TAMR, kOneShot), write(TAILR, kLoad)});
  const Picos start = chip.now();
  chip.write(TCTL, kTaEn);
  // The flag is due exactly kLoad clocks after the enable. At a quarter of the rate that is four
  // times as long, so a wrong divider misses one of the two checks.
  const Picos timeout = start + sim::clocksToPicos(kLoad, c.hz);
  chip.advanceTo(timeout - 1);
  EXPECT_EQ(chip.read(TRIS) & kTimeoutA, 0u);
  chip.advanceTo(timeout);
  EXPECT_NE(chip.read(TRIS) & kTimeoutA, 0u);
}

// The third argument of rcc is the divider less one: 3 divides by 4, and 4 after the quarter
// oscillator gives kInternalHz / 20.
INSTANTIATE_TEST_SUITE_P(
    Sources, SystemClock,
    ::testing::Values(ClockCase{"Internal", rcc(kOscInternal, false), kInternalHz},
                      ClockCase{"InternalQuarter", rcc(kOscInternalDiv4, false), kInternalHz / 4},
                      ClockCase{"MainOscillator", rcc(kOscMain, false), kCrystalHz},
                      ClockCase{"MainOscillatorSysdiv4", rcc(kOscMain, false, 3), kCrystalHz / 4},
                      ClockCase{"InternalSysdiv2", rcc(kOscInternal, false, 1), kInternalHz / 2},
                      ClockCase{"InternalQuarterSysdiv5", rcc(kOscInternalDiv4, false, 4),
                                kInternalHz / 4 / 5}),
    [](const auto& test) { return std::string(test.param.name); });

class GateDelay : public ::testing::TestWithParam<ClockCase> {};

// Three clocks of whatever the system clock is, not a fixed time.
TEST_P(GateDelay, PeripheralAnswersThreeSystemClocksAfterItsGateOpens) {
  const ClockCase& c = GetParam();
  sim::Chip chip;
  chip.write(RCC, c.rccValue);
  ASSERT_EQ(chip.clockHz(), c.hz);
  const Picos opened = chip.now();
  chip.write(RCGC1, kGateSsi0);
  chip.advanceTo(opened + sim::clocksToPicos(kGateDelayClocks, c.hz) - 1);
  try {
    (void)chip.read(CR1);
    // FAIL returns and does not throw, so the catch below cannot swallow it.
    FAIL() << "SSI0 answered before 3 clocks had passed";
  } catch (const sim::Stop& stop) {
    EXPECT_EQ(stop.kind(), sim::StopKind::busFault) << stop.what();
  }
  // Counted from the opening again, so the failed read does not shift the limit.
  chip.advanceTo(opened + sim::clocksToPicos(kGateDelayClocks, c.hz));
  EXPECT_EQ(chip.read(CR1), 0u);
}

// Both cases leave the main oscillator off, as neither runs from it.
INSTANTIATE_TEST_SUITE_P(
    Clocks, GateDelay,
    ::testing::Values(ClockCase{"Internal", rcc(kOscInternal, true), kInternalHz},
                      ClockCase{"InternalQuarter", rcc(kOscInternalDiv4, true), kInternalHz / 4}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
