// UART0 and the console terminal in the model: the baud rate from the latched divisors and the
// system clock, the terminal's 2% tolerance, a character cut off by disabling, the pins that carry
// the signals, and the receive FIFO.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bus_ops.h"
#include "chip/chip.h"
#include "console_capture.h"

namespace {

using namespace bus;
using namespace part;
using sim::kGarbled;
using sim::Picos;

// A fresh chip with the record on and the gates of UART0 and GPIO A open.
struct Console {
  // Declared before screen, which is built from it: members are constructed in this order and
  // destroyed in reverse.
  sim::Chip chip;
  ConsoleCapture screen{chip};
  // hz must be the system clock that rccValue gives. It is passed on to gates(), and nothing here
  // checks that the two agree.
  explicit Console(std::uint32_t rccValue = kRccReset, std::uint32_t hz = kInternalHz) {
    chip.record.enable(true);
    chip.write(RCC, rccValue);
    run(chip, gates(kGateUart0, kGateGpioA, hz));
  }
  // Steps from event to event until nothing is left to send. It relies on a busy transmitter
  // having an event ahead, or time would not move towards the end.
  void drain() {
    while (!chip.transmittersIdle())
      chip.advanceTo(chip.nextEvent());
  }
  bool hasEvent(const std::string& start) const { return bus::hasEvent(chip, start); }
};

// One 8-N-1 character (10 bits) at the part's rate: a bit is 16 periods of clock / divisor, the
// divisor IBRD + FBRD / 64.
Picos characterTime(std::uint32_t ibrd, std::uint32_t fbrd, std::uint32_t hz) {
  // The divisor is kept in 64ths to stay in whole numbers: 8 and 44 give 64 * 8 + 44 = 556, so a
  // character takes 160 * 556 / 64 = 1390 clocks.
  return sim::picosOf(10ull * 16 * (64ull * ibrd + fbrd), 64ull * hz);
}

TEST(UartDivisors, TakeEffectOnlyWhenLcrhIsWritten) {
  Console c;
  run(c.chip, consolePins() + uart0Running());
  const Picos fast = characterTime(8, 44, kInternalHz);
  // Returns how long one character takes, relying on its end being the chip's next event once UDR
  // is written. Draining afterwards leaves the line idle, so the next call times its own character
  // only.
  const auto send = [&](char ch) {
    const Picos start = c.chip.now();
    c.chip.write(UART0 + UDR, static_cast<std::uint8_t>(ch));
    const Picos sent = c.chip.nextEvent() - start;
    c.drain();
    return sent;
  };
  EXPECT_EQ(send('A'), fast);
  // New divisors (half the rate) written, LCRH not: the old ones still time the line.
  run(c.chip, {write(UART0 + UCTL, 0), write(UART0 + IBRD, 17), write(UART0 + FBRD, 24),
               write(UART0 + UCTL, kUartOn)});
  EXPECT_EQ(send('B'), fast);
  EXPECT_EQ(c.screen.bytes(), "AB");
  // Only the LCRH write differs from the step before, so it is what brings in the new divisors. 17
  // and 24 make 1112 64ths, exactly twice 556: 'C' takes twice as long and the terminal cannot
  // frame it.
  run(c.chip,
      {write(UART0 + UCTL, 0), write(UART0 + LCRH, kLcrh8N1Fifo), write(UART0 + UCTL, kUartOn)});
  EXPECT_EQ(send('C'), characterTime(17, 24, kInternalHz));
  EXPECT_EQ(c.screen.bytes(), "AB" + std::string(kGarbled));
}

struct BaudCase {
  const char* name;
  std::uint32_t rccValue;
  std::uint32_t hz;
  std::uint32_t ibrd, fbrd;
  bool framed;  // within 2% of 115200
};

void PrintTo(const BaudCase& c, std::ostream* out) {
  *out << c.name;
}

class BaudRate : public ::testing::TestWithParam<BaudCase> {};

// Looks one picosecond before the end of the character, when nothing may have arrived and the UART
// is busy, and again at the end. The rate is thereby checked to the picosecond even where the
// terminal garbles the byte.
TEST_P(BaudRate, FollowsDivisorsAndClockAndFramesWithinTwoPercent) {
  const BaudCase& b = GetParam();
  Console c(b.rccValue, b.hz);
  run(c.chip, consolePins() + Ops{write(UART0 + IBRD, b.ibrd), write(UART0 + FBRD, b.fbrd),
                                  write(UART0 + LCRH, kLcrh8N1Fifo), write(UART0 + UCTL, kUartOn)});
  const Picos start = c.chip.now();
  c.chip.write(UART0 + UDR, 'A');
  const Picos end = start + characterTime(b.ibrd, b.fbrd, b.hz);
  c.chip.advanceTo(end - 1);
  EXPECT_EQ(c.screen.bytes(), "");
  EXPECT_NE(c.chip.read(UART0 + UFR) & kBusy, 0u);
  c.chip.advanceTo(end);
  EXPECT_EQ(c.chip.read(UART0 + UFR) & kBusy, 0u);
  EXPECT_EQ(c.screen.bytes(), b.framed ? std::string("A") : std::string(kGarbled));
  // The record names the byte that was sent, 0x41 for 'A', although the terminal shows only the
  // garbled mark.
  EXPECT_EQ(c.hasEvent("garbled uart0 0x41"), !b.framed);
}

// At 16 MHz, 115200 baud needs a divisor of about 555.6 64ths. 8 and 33 make 545, which is 1.94%
// fast and still framed; 8 and 32 make 544, 2.12% fast and garbled. At a quarter of the clock the
// target is about 138.9, which 2 and 11 meet with 139.
INSTANTIATE_TEST_SUITE_P(
    Rates, BaudRate,
    ::testing::Values(
        BaudCase{"Nominal", rcc(kOscInternal, true), kInternalHz, 8, 44, true},
        BaudCase{"FastBy4Percent", rcc(kOscInternal, true), kInternalHz, 8, 20, false},
        BaudCase{"FastBy1Point94Percent", rcc(kOscInternal, true), kInternalHz, 8, 33, true},
        BaudCase{"FastBy2Point12Percent", rcc(kOscInternal, true), kInternalHz, 8, 32, false},
        BaudCase{"SlowBy1Point85Percent", rcc(kOscInternal, true), kInternalHz, 8, 54, true},
        BaudCase{"SlowBy2Point19Percent", rcc(kOscInternal, true), kInternalHz, 8, 56, false},
        BaudCase{"QuarterClockSameDivisors", rcc(kOscInternalDiv4, true), kInternalHz / 4, 8, 44,
                 false},
        BaudCase{"QuarterClockOwnDivisors", rcc(kOscInternalDiv4, true), kInternalHz / 4, 2, 11,
                 true}),
    [](const auto& test) { return std::string(test.param.name); });

struct CutCase {
  const char* name;
  // Of ten bit times, 7 eighths is 8.75: past the start bit and seven data bits, inside the
  // eighth. 8 eighths is the exact end of the stop bit, when the character is already complete.
  int eighths;  // of the character time before UARTEN is cleared
  bool cut;
};

void PrintTo(const CutCase& c, std::ostream* out) {
  *out << c.name;
}

class Disable : public ::testing::TestWithParam<CutCase> {};

TEST_P(Disable, MidCharacterLosesItAfterwardsKeepsIt) {
  const CutCase& k = GetParam();
  Console c;
  run(c.chip, consolePins() + uart0Running());
  const Picos start = c.chip.now();
  c.chip.write(UART0 + UDR, 'A');
  // Multiplied before dividing, so that 8 eighths gives the whole character time with no rounding
  // loss.
  c.chip.advanceTo(start + characterTime(8, 44, kInternalHz) * k.eighths / 8);
  // Clears UARTEN alone; the transmitter and receiver enables stay set, so the cut can only come
  // from UARTEN.
  c.chip.write(UART0 + UCTL, kTxe | kRxe);
  c.drain();
  // Leaves time, far more than one character takes, for anything still to reach the terminal.
  c.chip.advanceTo(c.chip.now() + sim::kMillisecond);
  EXPECT_EQ(c.hasEvent("cut uart0 0x41"), k.cut);
  // Looks only for the 'A', leaving open what else the terminal shows for a cut character.
  EXPECT_EQ(c.screen.bytes().find('A') == std::string::npos, k.cut) << c.screen.bytes();
}

INSTANTIATE_TEST_SUITE_P(Moments, Disable,
                         ::testing::Values(CutCase{"HalfWay", 4, true},
                                           CutCase{"InTheLastDataBit", 7, true},
                                           CutCase{"AfterTheStopBit", 8, false}),
                         [](const auto& test) { return std::string(test.param.name); });

struct PinCase {
  const char* name;
  std::uint32_t afsel, den, pctl;
  bool carries;
};

void PrintTo(const PinCase& c, std::ostream* out) {
  *out << c.name;
}

class TransmitPin : public ::testing::TestWithParam<PinCase> {};

TEST_P(TransmitPin, CarriesUart0OnlyWithAfselDenAndFunction1) {
  const PinCase& p = GetParam();
  Console c;
  // Writes the pin registers directly instead of using consolePins(), so each case can leave out
  // one condition.
  run(c.chip, Ops{write(AFSEL, p.afsel), write(DEN, p.den), write(PCTL, p.pctl)} + uart0Running());
  c.chip.write(UART0 + UDR, 'A');
  c.drain();
  EXPECT_EQ(c.screen.bytes(), p.carries ? "A" : "");
  // An unrouted character is still sent by the UART, so drain() ends as usual; it is recorded as
  // unsent and the screen stays empty.
  EXPECT_EQ(c.hasEvent("unsent uart0 0x41"), !p.carries);
}

// The transmit pin is PA1, bit 1 of AFSEL and DEN and the second hex digit of PCTL. The failing
// cases leave PA0 set up, so only PA1's setting decides: 0x21 gives PA1 function 2 and PA0
// function 1.
INSTANTIATE_TEST_SUITE_P(Routing, TransmitPin,
                         ::testing::Values(PinCase{"Routed", 0x02, 0x02, kPctlReset, true},
                                           PinCase{"NoAfsel", 0x01, 0x03, kPctlReset, false},
                                           PinCase{"NoDen", 0x03, 0x01, kPctlReset, false},
                                           PinCase{"OtherFunction", 0x03, 0x03, 0x00000021u,
                                                   false}),
                         [](const auto& test) { return std::string(test.param.name); });

struct ReceiveCase {
  const char* name;
  Ops setup;
  bool receives;
};

void PrintTo(const ReceiveCase& c, std::ostream* out) {
  *out << c.name;
}

class ReceivePin : public ::testing::TestWithParam<ReceiveCase> {};

TEST_P(ReceivePin, TypedBytesReachTheFifoOnlyWithPa0RoutedAndTheReceiverOn) {
  const ReceiveCase& r = GetParam();
  Console c;
  run(c.chip, r.setup);
  c.chip.type(c.chip.now(), "x");
  // By the time the terminal's line is free, the typed byte has either been received or lost.
  c.chip.advanceTo(c.chip.terminal.lineFreeAt());
  // Peeked: the gate may be closed again.
  EXPECT_EQ((c.chip.peek(UART0 + UFR) & kRxEmpty) == 0, r.receives);
  // An empty FIFO shows 0 as data.
  EXPECT_EQ(c.chip.peek(UART0 + UDR), r.receives ? 'x' : 0u);
  // 0x78 is 'x'. The record gives the same reason whether the pin, an enable bit or the clock gate
  // is what stops the byte.
  EXPECT_EQ(c.hasEvent("lost uart0 0x78: receiver off"), !r.receives);
}

// LCRH comes last because it takes over the divisors. UCTL is left out, so the UART stays disabled
// until a case writes it.
const Ops kDivisorsOnly = {write(UART0 + IBRD, 8), write(UART0 + FBRD, 44),
                           write(UART0 + LCRH, kLcrh8N1Fifo)};

// Each failing case breaks one condition for PA0 or the receiver. A PCTL of 0x12 gives PA0
// function 2 and leaves PA1 on function 1, the reverse of the transmit case above.
INSTANTIATE_TEST_SUITE_P(
    Conditions, ReceivePin,
    ::testing::Values(
        ReceiveCase{"RoutedAndOn", consolePins() + uart0Running(), true},
        ReceiveCase{"Pa0NotSelected", Ops{write(AFSEL, 0x02), write(DEN, 0x03)} + uart0Running(),
                    false},
        ReceiveCase{"Pa0NotDigital", Ops{write(AFSEL, 0x03), write(DEN, 0x02)} + uart0Running(),
                    false},
        ReceiveCase{"Pa0OtherFunction", consolePins() + Ops{write(PCTL, 0x12)} + uart0Running(),
                    false},
        ReceiveCase{"UartNotEnabled", consolePins() + kDivisorsOnly, false},
        ReceiveCase{"ReceiverOff",
                    consolePins() + kDivisorsOnly + Ops{write(UART0 + UCTL, kUartEn | kTxe)},
                    false},
        ReceiveCase{"GateClosedAgain", consolePins() + uart0Running() + Ops{write(RCGC1, 0)},
                    false}),
    [](const auto& test) { return std::string(test.param.name); });

struct FifoCase {
  const char* name;
  std::uint32_t lcrh;
  // Characters held before an overrun; with the FIFO off there is room for just one.
  unsigned depth;
};

void PrintTo(const FifoCase& c, std::ostream* out) {
  *out << c.name;
}

class ReceiveFifo : public ::testing::TestWithParam<FifoCase> {};

TEST_P(ReceiveFifo, HoldsItsDepthThenOverruns) {
  const FifoCase& f = GetParam();
  Console c;
  run(c.chip, consolePins() + Ops{write(UART0 + IBRD, 8), write(UART0 + FBRD, 44),
                                  write(UART0 + LCRH, f.lcrh), write(UART0 + UCTL, kUartOn)});
  std::string typed;
  // Runs to depth inclusive, making one character more than fits: with a depth of 1, 'a' is kept
  // and 'b' is lost.
  for (unsigned i = 0; i <= f.depth; ++i)
    typed.push_back(static_cast<char>('a' + i));
  // Fills the FIFO exactly and checks that full alone is no overrun before the extra character is
  // typed.
  c.chip.type(c.chip.now(), typed.substr(0, f.depth));
  c.chip.advanceTo(c.chip.terminal.lineFreeAt());
  EXPECT_NE(c.chip.read(UART0 + UFR) & kRxFull, 0u);
  EXPECT_EQ(c.chip.read(UART0 + URIS) & kOverrunInt, 0u);
  c.chip.type(c.chip.now(), typed.substr(f.depth));
  c.chip.advanceTo(c.chip.terminal.lineFreeAt());
  EXPECT_NE(c.chip.read(UART0 + URIS) & kOverrunInt, 0u);
  EXPECT_NE(c.chip.read(UART0 + URSR) & kOverrunError, 0u);
  char lost[40];
  (void)std::snprintf(lost, sizeof lost, "lost uart0 0x%x: receive FIFO full",
                      static_cast<unsigned>(typed.back()));
  EXPECT_TRUE(c.hasEvent(lost));
  std::string received;
  // The mask keeps the data byte, as UDR carries receive error bits above it.
  while ((c.chip.read(UART0 + UFR) & kRxEmpty) == 0)
    received.push_back(static_cast<char>(c.chip.read(UART0 + UDR) & 0xFFu));
  // The overrun drops the newest character; those already in the FIFO come out whole and in order.
  EXPECT_EQ(received, typed.substr(0, f.depth));
}

INSTANTIATE_TEST_SUITE_P(Depths, ReceiveFifo,
                         ::testing::Values(FifoCase{"FifoEnabled", kLcrh8N1Fifo, kUartFifoDepth},
                                           FifoCase{"FifoOff", 0x60u, 1}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
