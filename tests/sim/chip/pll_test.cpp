// The PLL in the model: its lock after power-up, the system clock it gives through RCC and RCC2
// (measured with a timer, not only as reported), and every block that counts the clock following
// a change of rate while it runs.
#include <gtest/gtest.h>

#include <string>

#include "bus_ops.h"
#include "chip/chip.h"
#include "chip/sysctl.h"
#include "console_capture.h"

namespace {

using namespace bus;
using namespace part;
using sim::Picos;

// How long the model's PLL takes to lock: the board's figure, from the model.
constexpr Picos kLock = sim::Sysctl::kPllLock;

TEST(PllLock, IsReportedOnlyOnceThePllHasRunForItsLockTime) {
  sim::Chip chip;
  chip.write(RCC, rccPll(3, true));
  const Picos powered = chip.now();
  chip.advanceTo(powered + kLock - 1);
  EXPECT_EQ(chip.read(RIS) & kPllLock, 0u);
  chip.advanceTo(powered + kLock);
  EXPECT_NE(chip.read(RIS) & kPllLock, 0u);
  chip.write(MISC, kPllLock);
  EXPECT_EQ(chip.read(RIS) & kPllLock, 0u) << "MISC clears the raw bit";
  // Still locked: the clock can go to it.
  chip.write(RCC, rccPll(3, false));
  EXPECT_EQ(chip.clockHz(), 50'000'000u);
}

TEST(PllLock, IsLostWithItsPowerAndTakesItsTimeAgain) {
  sim::Chip chip;
  chip.write(RCC, rccPll(3, true));
  chip.advanceTo(chip.now() + kLock);
  chip.write(RCC, rccPll(3, true) | kPwrDn);
  chip.write(MISC, kPllLock);
  chip.write(RCC, rccPll(3, true));
  chip.advanceTo(chip.now() + kLock / 2);
  EXPECT_THROW(chip.write(RCC, rccPll(3, false)), sim::Stop);
}

struct PllCase {
  const char* name;
  std::uint32_t address;  // RCC or RCC2
  std::uint32_t bypassed, selected;
  std::uint32_t hz;
};

void PrintTo(const PllCase& c, std::ostream* out) {
  *out << c.name;
}

class PllClock : public ::testing::TestWithParam<PllCase> {};

// A timer loaded with N times out N clocks after it starts: at the rate the PLL gives.
TEST_P(PllClock, RunsTheCoreAtTheRateItsFieldsGive) {
  const PllCase& c = GetParam();
  sim::Chip chip;
  chip.write(c.address, c.bypassed);
  while ((chip.read(RIS) & kPllLock) == 0)
    chip.advanceTo(chip.now() + 10 * sim::kMicrosecond);
  chip.write(c.address, c.selected);
  run(chip, gates(kGateTimer0, 0, c.hz) +
                Ops{write(TAMR, kPeriodic), write(TAILR, 40'000), write(TCTL, kTaEn)});
  // The instant the 40,000th clock has passed, to the picosecond at or after it.
  const Picos due = chip.now() + (40'000 * sim::kSecond + c.hz - 1) / c.hz;
  chip.advanceTo(due - 1);
  EXPECT_EQ(chip.read(TRIS) & kTimeoutA, 0u);
  chip.advanceTo(due);
  EXPECT_NE(chip.read(TRIS) & kTimeoutA, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PllClock,
    ::testing::Values(PllCase{"RccDividedBy4", RCC, rccPll(3, true), rccPll(3, false), 50'000'000},
                      PllCase{"RccDividedBy5", RCC, rccPll(4, true), rccPll(4, false), 40'000'000},
                      PllCase{"Rcc2Div400By5", RCC2, rcc2Div400(kOscInternal, 4, true),
                              rcc2Div400(kOscInternal, 4, false), 80'000'000},
                      PllCase{"Rcc2Div400By8", RCC2, rcc2Div400(kOscInternal, 7, true),
                              rcc2Div400(kOscInternal, 7, false), 50'000'000},
                      PllCase{"Rcc2Without400ByFour", RCC2,
                              rcc2Div400(kOscInternal, 6, true) & ~kDiv400,
                              rcc2Div400(kOscInternal, 6, false) & ~kDiv400, 50'000'000},
                      // A rate that is no whole number of picoseconds a clock: 400 / 6 MHz.
                      PllCase{"Rcc2Div400By6", RCC2, rcc2Div400(kOscInternal, 5, true),
                              rcc2Div400(kOscInternal, 5, false), 66'666'666}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Rcc2, BypassedRunsFromItsOscillatorDividedOnlyWithUseSysDiv) {
  sim::Chip chip;
  chip.write(RCC2, kRcc2Reset | kUseRcc2);
  EXPECT_EQ(chip.clockHz(), kInternalHz) << "RCC2 after reset: the internal oscillator";
  chip.write(RCC, kRccReset | kUseSysDiv);
  EXPECT_EQ(chip.clockHz(), kInternalHz / (((kRcc2Reset >> 23) & 0x3Fu) + 1));
  chip.write(RCC2, (kRcc2Reset & ~(0x70u)) | kUseRcc2 | (kOscInternalDiv4 << 4));
  EXPECT_EQ(chip.clockHz(), kInternalHz / 4 / (((kRcc2Reset >> 23) & 0x3Fu) + 1));
  chip.write(RCC2, kRcc2Reset);
  EXPECT_EQ(chip.clockHz(), kInternalHz / (((kRccReset >> 23) & 0xFu) + 1)) << "RCC decides again";
}

// ---- the clock followed ----

TEST(ClockChange, ARunningTimerCountsOnAtTheNewRate) {
  sim::Chip chip;
  run(chip,
      gates(kGateTimer0) + Ops{write(TAMR, kPeriodic), write(TAILR, 16'000), write(TCTL, kTaEn)});
  const Picos start = chip.now();
  chip.advanceTo(start + sim::clocksToPicos(8'000, kInternalHz));
  chip.write(RCC, rcc(kOscInternalDiv4, true));
  // 8,000 clocks left, at 4 MHz.
  const Picos due = chip.now() + sim::clocksToPicos(8'000, kInternalHz / 4);
  chip.advanceTo(due - 1);
  EXPECT_EQ(chip.read(TRIS) & kTimeoutA, 0u);
  chip.advanceTo(due);
  EXPECT_NE(chip.read(TRIS) & kTimeoutA, 0u);
}

TEST(ClockChange, GarblesTheCharacterOnTheLineAndTheRestFollowTheNewRate) {
  sim::Chip chip;
  chip.record.enable(true);
  const ConsoleCapture screen(chip);
  run(chip, gates(kGateUart0, kGateGpioA) + consolePins() + uart0Running() +
                Ops{write(UART0 + UDR, 'A'), write(UART0 + UDR, 'B'), clocks(500)});
  // Halfway through 'A' the clock goes to 4 MHz: 'A' and 'B' leave at a quarter of the rate.
  chip.write(RCC, rcc(kOscInternalDiv4, true));
  while (!chip.transmittersIdle())
    chip.advanceTo(chip.nextEvent());
  EXPECT_EQ(screen.bytes(), std::string(sim::kGarbled) + std::string(sim::kGarbled));
  EXPECT_TRUE(hasEvent(chip, "garbled uart0 0x41: the system clock changed rate"));
  // Divisors for 115200 baud at 4 MHz (2 + 11/64) frame again.
  run(chip, Ops{write(UART0 + UCTL, 0), write(UART0 + IBRD, 2), write(UART0 + FBRD, 11),
                write(UART0 + LCRH, kLcrh8N1Fifo), write(UART0 + UCTL, kUartOn),
                write(UART0 + UDR, 'C')});
  while (!chip.transmittersIdle())
    chip.advanceTo(chip.nextEvent());
  EXPECT_EQ(screen.bytes(), std::string(sim::kGarbled) + std::string(sim::kGarbled) + "C");
}

TEST(ClockChange, ACharacterArrivingThenIsReceivedWithAFramingError) {
  sim::Chip chip;
  run(chip,
      gates(kGateUart0, kGateGpioA) + consolePins() + uart0Running() + Ops{type('x'), clocks(300)});
  chip.write(RCC, rcc(kOscInternalDiv4, true));
  chip.advanceTo(chip.now() + sim::kMillisecond);
  EXPECT_EQ(chip.read(UART0 + UDR), 'x' | 0x100u) << "the framing error bit with the byte";
}

TEST(ClockChange, AnSpiFrameUnderWayFinishesAtTheNewRate) {
  sim::Chip chip;
  run(chip, gates(kGateSsi0) + Ops{write(CPSR, 2), write(CR0, cr0(8, 0)),
                                   write(CR1, kSse | kLoopback), write(SDR, 0x5A)});
  // 16 clocks a frame; 8 of them gone, 8 left at a quarter of the rate.
  chip.advanceTo(chip.now() + sim::clocksToPicos(8, kInternalHz));
  chip.write(RCC, rcc(kOscInternalDiv4, true));
  const Picos done = chip.now() + sim::clocksToPicos(8, kInternalHz / 4);
  chip.advanceTo(done - 1);
  EXPECT_EQ(chip.read(SR) & kRxNotEmpty, 0u);
  chip.advanceTo(done);
  EXPECT_EQ(chip.read(SDR), 0x5Au) << "a synchronous frame survives the change";
}

}  // namespace
