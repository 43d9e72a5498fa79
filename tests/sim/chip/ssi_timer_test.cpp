// SSI0 and timer 0 in the model: frame times from the prescaler and the serial clock rate, the
// 8-deep FIFOs, the loopback bit; one-shot and periodic time-outs from the load value.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bus_ops.h"
#include "chip/chip.h"

namespace {

using namespace bus;
using namespace part;
using sim::Picos;

// Checks simulated timing to the picosecond: a test works out when a frame or a timer period must
// end, advances the chip to one picosecond before and expects no flag, then to the instant itself
// and expects the flag. The start time is taken after the setup and just before the write that
// sets the frame or the count going, so setup does not enter the sum. The FIFO and loopback tests
// instead wait a fixed 100 microseconds, longer than their queued frames need, and then drain the
// receive FIFO until its status bit clears.
struct FrameCase {
  const char* name;
  std::uint32_t rccValue;
  std::uint32_t hz;
  unsigned bits, cpsr, scr;
};

void PrintTo(const FrameCase& c, std::ostream* out) {
  *out << c.name;
}

class SsiFrame : public ::testing::TestWithParam<FrameCase> {};

// A frame lasts bits * CPSR * (1 + SCR) system clocks. Eight bits with CPSR 2 and SCR 7 take 8 * 2
// * 8 = 128 clocks, which is 8 microseconds at 16 MHz.
TEST_P(SsiFrame, TakesBitsTimesCpsrTimesOnePlusScrSystemClocks) {
  const FrameCase& f = GetParam();
  sim::Chip chip;
  chip.write(RCC, f.rccValue);
  run(chip, gates(kGateSsi0, 0, f.hz) + Ops{write(CPSR, f.cpsr), write(CR0, cr0(f.bits, f.scr)),
                                            write(CR1, kSse | kLoopback)});
  // Keep just the bits that fit the frame, so the value read back can equal the one sent: 0xA for
  // 4 bits, 0x5A for 8, 0xA5A for 12.
  const std::uint32_t frame = 0x5A5Au & ((1u << f.bits) - 1u);
  const Picos start = chip.now();
  chip.write(SDR, frame);
  const Picos done =
      start + sim::clocksToPicos(std::uint64_t{f.bits} * f.cpsr * (1u + f.scr), f.hz);
  chip.advanceTo(done - 1);
  EXPECT_EQ(chip.read(SR) & kRxNotEmpty, 0u);
  chip.advanceTo(done);
  EXPECT_NE(chip.read(SR) & kRxNotEmpty, 0u);
  EXPECT_EQ(chip.read(SDR), frame);
}

// The cases run from 4 * 2 * 1 = 8 clocks to 16 * 254 * 256 = 1,040,384 clocks. QuarterClock
// repeats the first settings at 4 MHz, so its 128 clocks take 32 microseconds and show that the
// frame follows the system clock.
INSTANTIATE_TEST_SUITE_P(
    Settings, SsiFrame,
    ::testing::Values(
        FrameCase{"EightBitsOneMegahertz", rcc(kOscInternal, true), kInternalHz, 8, 2, 7},
        FrameCase{"FastestFourBits", rcc(kOscInternal, true), kInternalHz, 4, 2, 0},
        FrameCase{"TwelveBitsMixed", rcc(kOscInternal, true), kInternalHz, 12, 10, 3},
        FrameCase{"SlowestSixteenBits", rcc(kOscInternal, true), kInternalHz, 16, 254, 255},
        FrameCase{"QuarterClock", rcc(kOscInternalDiv4, true), kInternalHz / 4, 8, 2, 7}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SsiFifos, AreEightDeepBothWays) {
  sim::Chip chip;
  chip.record.enable(true);
  run(chip, gates(kGateSsi0) + Ops{write(CPSR, 2), write(CR0, cr0(8, 7))});
  // Disabled, the port queues without sending.
  for (std::uint32_t frame = 1; frame <= kSsiFifoDepth; ++frame) {
    EXPECT_NE(chip.read(SR) & kTxNotFull, 0u) << frame;
    chip.write(SDR, frame);
  }
  EXPECT_EQ(chip.read(SR) & kTxNotFull, 0u);
  // A ninth frame finds the transmit FIFO full and is dropped, so it must not turn up among the
  // received ones.
  chip.write(SDR, 0x99);
  EXPECT_TRUE(bus::hasEvent(chip, "dropped ssi0 0x99"));

  // Enabling the port releases the queue. Eight frames of 8 microseconds take 64, within the wait,
  // and they exactly fill the receive FIFO without an overrun.
  chip.write(CR1, kSse | kLoopback);
  chip.advanceTo(chip.now() + 100 * sim::kMicrosecond);
  EXPECT_EQ(chip.read(SRIS) & kSsiRxOverrun, 0u);
  // Nothing has been read yet, so this frame is sent but has no room on arrival: it is lost, the
  // overrun bit is raised and the eight older frames stay.
  chip.write(SDR, 0x77);
  chip.advanceTo(chip.now() + 100 * sim::kMicrosecond);
  EXPECT_NE(chip.read(SRIS) & kSsiRxOverrun, 0u);
  EXPECT_TRUE(bus::hasEvent(chip, "lost ssi0 0x77: receive FIFO full"));
  std::vector<std::uint32_t> received;
  while ((chip.read(SR) & kRxNotEmpty) != 0)
    received.push_back(chip.read(SDR));
  EXPECT_EQ(received, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

struct LoopCase {
  const char* name;
  bool loopback;
};

void PrintTo(const LoopCase& c, std::ostream* out) {
  *out << c.name;
}

class SsiLoopback : public ::testing::TestWithParam<LoopCase> {};

TEST_P(SsiLoopback, ReadsBackTheFramesSentOnlyWithCr1Bit0) {
  const bool loop = GetParam().loopback;
  sim::Chip chip;
  run(chip, gates(kGateSsi0) + Ops{write(CPSR, 2), write(CR0, cr0(8, 7)),
                                   write(CR1, kSse | (loop ? kLoopback : 0u))});
  const std::vector<std::uint32_t> sent = {0xA5, 0x3C, 0xFF};
  for (std::uint32_t frame : sent)
    chip.write(SDR, frame);
  chip.advanceTo(chip.now() + 100 * sim::kMicrosecond);
  std::vector<std::uint32_t> received;
  while ((chip.read(SR) & kRxNotEmpty) != 0)
    received.push_back(chip.read(SDR));
  // A frame sent without loopback still brings one in, so three zeros are expected and not an
  // empty FIFO.
  EXPECT_EQ(received, loop ? sent : std::vector<std::uint32_t>(sent.size(), 0));
}

INSTANTIATE_TEST_SUITE_P(Modes, SsiLoopback,
                         ::testing::Values(LoopCase{"Loopback", true},
                                           LoopCase{"NoLoopback", false}),
                         [](const auto& test) { return std::string(test.param.name); });

struct TimerCase {
  const char* name;
  std::uint32_t mode;
  std::uint32_t load;
};

void PrintTo(const TimerCase& c, std::ostream* out) {
  *out << c.name;
}

class TimerPeriod : public ::testing::TestWithParam<TimerCase> {};

// The first time-out comes TAILR clocks after the enable; a periodic timer reloads on the clock
// after, so every later one comes TAILR + 1 clocks after the one before.
TEST_P(TimerPeriod, TimesOutFromTailr) {
  const TimerCase& t = GetParam();
  sim::Chip chip;
  run(chip, gates(kGateTimer0) + Ops{write(TCFG, 0), write(TAMR, t.mode), write(TAILR, t.load),
                                     write(TIMR, kTimeoutA)});
  // The time-out reaches the pending state through two enables: the timer's own mask, written
  // above, and the interrupt's enable here.
  chip.exceptions.enable(kTimer0AInterrupt, true);
  const Picos start = chip.now();
  chip.write(TCTL, kTaEn);
  const unsigned timeouts = t.mode == kPeriodic ? 4 : 1;
  // Due times are summed in clocks from the start, so rounding to picoseconds does not build up. A
  // load of 1000 gives 1000, 2001, 3002 and 4003 clocks.
  std::uint64_t clocksSoFar = t.load;
  for (unsigned k = 0; k < timeouts; ++k) {
    const Picos due = start + sim::clocksToPicos(clocksSoFar, kInternalHz);
    chip.advanceTo(due - 1);
    EXPECT_EQ(chip.read(TRIS) & kTimeoutA, 0u) << "time-out " << k;
    EXPECT_FALSE(chip.exceptions.pending(sim::kFirstInterrupt + kTimer0AInterrupt));
    chip.advanceTo(due);
    EXPECT_NE(chip.read(TRIS) & kTimeoutA, 0u) << "time-out " << k;
    EXPECT_TRUE(chip.exceptions.pending(sim::kFirstInterrupt + kTimer0AInterrupt));
    // Clear both the timer's raw bit and the pending interrupt; either one left set would fail the
    // next round's check just before its time-out.
    chip.write(TICR, kTimeoutA);
    chip.exceptions.unpend(sim::kFirstInterrupt + kTimer0AInterrupt);
    clocksSoFar += t.load + 1;
  }
  if (t.mode == kOneShot) {
    EXPECT_EQ(chip.read(TCTL) & kTaEn, 0u) << "a one-shot timer stops itself";
    // Go on to ten times the load, 50,000 clocks for the one-shot case, where a timer that had
    // reloaded would have timed out again.
    chip.advanceTo(start + sim::clocksToPicos(10ull * t.load, kInternalHz));
    EXPECT_EQ(chip.read(TRIS) & kTimeoutA, 0u) << "a one-shot timer times out once";
  }
}

// The 16,000,000 load puts the first time-out at one second and the fourth at 64,000,003 clocks,
// so an error of a single clock per period would show even over a long run.
INSTANTIATE_TEST_SUITE_P(Modes, TimerPeriod,
                         ::testing::Values(TimerCase{"PeriodicShort", kPeriodic, 1000},
                                           TimerCase{"PeriodicOneSecond", kPeriodic, 16'000'000},
                                           TimerCase{"OneShot", kOneShot, 5000}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
