// SSI0 (loopback from control register 1, busy, receive overrun, blocking read) and timer 0
// (period in simulated time, a time-out that stays raised until cleared).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_board.h"
#include "hostchip/chip.h"
#include "hw/driver.h"

namespace {

using hostchip::chip;
using hostchip::kMicrosecond;
using hostchip::kMillisecond;
using hostchip::kSecond;
using hostchip::Nanos;

constexpr Nanos kFrameTime = 8 * kMicrosecond;  // 8 bits at 1 MHz

// One loopback setting and the three frames that must come back for the frames 0x31, 0x32 and
// 0x1FF sent by the test.
struct LoopbackCase {
  const char* name;
  bool loopback;
  std::vector<uint32_t> readBack;
};

// Googletest finds this overload by argument-dependent lookup, so it has to live in the namespace
// of the type. Without it, a failing case would be shown as a dump of raw bytes.
void PrintTo(const LoopbackCase& c, std::ostream* out) {
  *out << c.name;
}

class SsiLoopback : public ::testing::TestWithParam<LoopbackCase> {};

// Without loopback the master still clocks a frame in per frame out, from an undriven pin: zeros.
TEST_P(SsiLoopback, ReadsBackOneFramePerFrameSent) {
  const LoopbackCase& c = GetParam();
  chip().reset();
  fake::ssiUp(c.loopback);
  EXPECT_EQ(chip().ssiLoopback(), c.loopback);
  // The last frame is wider than the 8-bit frame format. With loopback it must come back as 0xFF,
  // its ninth bit dropped.
  for (uint32_t frame : {0x31u, 0x32u, 0x1FFu})
    SSIDataPut(SSI0_BASE, frame);
  // Each driver operation costs simulated time, so polling alone moves the frames along and the
  // loop ends.
  while (SSIBusy(SSI0_BASE)) {
  }
  std::vector<uint32_t> got(3);
  for (uint32_t& frame : got)
    SSIDataGet(SSI0_BASE, &frame);
  EXPECT_EQ(got, c.readBack);
  uint32_t extra = 0;
  EXPECT_EQ(SSIDataGetNonBlocking(SSI0_BASE, &extra), 0) << "one frame back per frame sent";
}

INSTANTIATE_TEST_SUITE_P(Cases, SsiLoopback,
                         ::testing::Values(LoopbackCase{"On", true, {0x31, 0x32, 0xFF}},
                                           LoopbackCase{"Off", false, {0, 0, 0}}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Ssi, LoopbackBitIsARealReadModifyWriteOfControlRegister1) {
  chip().reset();
  fake::ssiUp(false);
  EXPECT_EQ(hwRead32(SSI0_BASE + SSI_CR1_OFFSET), 0x2u) << "enabled, no loopback";
  // The other bits have to be carried over: 0x2 with the loopback bit added gives 0x3. Writing the
  // loopback bit alone would switch the port off.
  hwWrite32(SSI0_BASE + SSI_CR1_OFFSET, hwRead32(SSI0_BASE + SSI_CR1_OFFSET) | SSI_CR1_LOOPBACK);
  EXPECT_EQ(hwRead32(SSI0_BASE + SSI_CR1_OFFSET), 0x3u);
  EXPECT_TRUE(chip().ssiLoopback());
}

// Busy while a frame shifts or one waits in the transmit FIFO: three frames take 24 us.
TEST(Ssi, BusyUntilTheLastFrameHasShifted) {
  chip().reset();
  fake::ssiUp(true);
  const Nanos start = chip().now();
  for (int i = 0; i < 3; ++i)
    SSIDataPut(SSI0_BASE, 'a');
  // advance() takes a duration, and the puts have already used up some time, so now() is
  // subtracted to land on an absolute point. This one is start + 22 us: two frames ended by 16 us
  // and the third is still shifting.
  chip().advance(start + 3 * kFrameTime - 2 * kMicrosecond - chip().now());
  EXPECT_TRUE(SSIBusy(SSI0_BASE));
  EXPECT_EQ(chip().ssiReceiveLevel(), 2u);
  // At start + 26 us the third frame, which ends at about 24 us, has arrived too.
  chip().advance(start + 3 * kFrameTime + 2 * kMicrosecond - chip().now());
  EXPECT_FALSE(SSIBusy(SSI0_BASE));
  EXPECT_EQ(chip().ssiReceiveLevel(), 3u);
}

TEST(Ssi, BlockingReadWaitsForTheFrameInFlight) {
  chip().reset();
  fake::ssiUp(true);
  SSIDataPut(SSI0_BASE, 0x5A);
  // Taken after the put, when the frame may already be under way, so the check below asks for 7 us
  // of waiting and not the full 8.
  const Nanos start = chip().now();
  uint32_t frame = 0;
  SSIDataGet(SSI0_BASE, &frame);
  EXPECT_EQ(frame, 0x5Au);
  EXPECT_GE(chip().now() - start, kFrameTime - kMicrosecond);
}

TEST(Ssi, ReceiveOverrunLosesLaterFramesAndRecordsThem) {
  chip().reset();
  fake::ssiUp(true);
  // Nothing is read while ten frames loop back. The receive FIFO keeps the first eight, so frames
  // 9 and 10 are the ones lost, and 10 appears in the record as 0xa.
  for (uint32_t frame = 1; frame <= 10; ++frame)
    SSIDataPut(SSI0_BASE, frame);
  while (SSIBusy(SSI0_BASE)) {
  }
  EXPECT_EQ(chip().ssiReceiveLevel(), 8u);
  EXPECT_EQ(chip().ssiLost(), (std::vector<uint32_t>{9, 10}));
  const auto record = chip().record();
  EXPECT_NE(std::find(record.begin(), record.end(), "lost ssi0 0xa"), record.end());
}

// ---- timer 0 ----

struct PeriodCase {
  const char* name;
  uint32_t clockWord;
  uint32_t load;
  Nanos period;
};

void PrintTo(const PeriodCase& c, std::ostream* out) {
  *out << c.name;
}

// Filled by the handler and shared by all cases of the suite, so each case has to clear it first.
std::vector<Nanos> g_ticks;
// Notes the time before clearing, because the clear is itself an operation that costs simulated
// time. Without the clear, one time-out would be taken repeatedly and the tick count would be
// wrong.
void recordTick() {
  g_ticks.push_back(chip().now());
  TimerIntClear(TIMER0_BASE, TIMER_INT_TIMEOUT_A);
}

class TimerPeriod : public ::testing::TestWithParam<PeriodCase> {};

// The load counts system clocks, so the clock is set before the timer: 4,000,000 clocks last 1 s
// at 4 MHz, and 1,600 clocks last 100 us at 16 MHz.
TEST_P(TimerPeriod, TimesOutEveryLoadClocksOfTheSystemClock) {
  const PeriodCase& c = GetParam();
  chip().reset();
  g_ticks.clear();
  fake::Table table{};
  table[INT_NUM_TIMER0A] = recordTick;
  chip().attachVectors(table.data());
  SysCtlClockSet(c.clockWord);
  fake::timerReady(c.load);
  TimerEnable(TIMER0_BASE, TIMER_A);
  const Nanos start = chip().now();
  // Two and a half periods leave the second tick half a period behind and the third half a period
  // ahead, so small delays cannot change the count of two.
  chip().advance(c.period * 5 / 2);
  // The table is a local of this test, so it is detached before ASSERT_EQ, which returns from the
  // function when it fails.
  chip().attachVectors(nullptr);
  ASSERT_EQ(g_ticks.size(), 2u);
  for (std::size_t k = 0; k < g_ticks.size(); ++k) {
    // Taking the interrupt costs the model's step of 1 us per operation, no more.
    const Nanos due = start + static_cast<Nanos>(k + 1) * c.period;
    EXPECT_GE(g_ticks[k], due) << "tick " << k + 1 << " came early";
    EXPECT_LE(g_ticks[k], due + 2 * kMicrosecond) << "tick " << k + 1 << " came late";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Loads, TimerPeriod,
    ::testing::Values(PeriodCase{"OneSecondAtSixteenMegahertz", 0x07803D40u, 16'000'000, kSecond},
                      PeriodCase{"HalfASecond", 0x07803D40u, 8'000'000, kSecond / 2},
                      PeriodCase{"OneSecondAtFourMegahertz", 0x07803D60u, 4'000'000, kSecond},
                      PeriodCase{"HundredMicroseconds", 0x07803D40u, 1'600, 100 * kMicrosecond}),
    [](const auto& test) { return std::string(test.param.name); });

int g_entries = 0;
// Leaves the time-out raised on its first two runs and clears it on the third.
void clearsOnlyOnItsThirdRun() {
  if (++g_entries == 3)
    TimerIntClear(TIMER0_BASE, TIMER_INT_TIMEOUT_A);
}

// Level semantics: a time-out the handler does not clear is still asserted at exception return,
// so the same time-out is taken again and again until it is cleared.
TEST(Timer, UnclearedTimeOutIsTakenAgainAtEveryReturn) {
  chip().reset();
  g_entries = 0;
  fake::Table table{};
  table[INT_NUM_TIMER0A] = clearsOnlyOnItsThirdRun;
  chip().attachVectors(table.data());
  fake::timerReady(16'000'000);
  TimerEnable(TIMER0_BASE, TIMER_A);
  // The period is 1 s, so just one time-out falls in this span. The handler still runs three
  // times, because it returns twice with the time-out raised.
  chip().advance(kSecond + kMillisecond);
  EXPECT_EQ(g_entries, 3);
  // Now about 1.5 s after the start; the next time-out is due at 2 s.
  chip().advance(kSecond / 2);
  EXPECT_EQ(g_entries, 3) << "nothing more until the next period";
  chip().attachVectors(nullptr);
}

}  // namespace
