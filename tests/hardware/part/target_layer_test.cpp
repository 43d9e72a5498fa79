// The firmware's register layer (hardware/target) run in-process against the chip model: each
// driver operation's effect is read back from the model (its registers, the terminal, the
// record), not recomputed from the driver's own arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "bus_ops.h"
#include "console_capture.h"
#include "cores/native/native.h"
#include "hw/driver.h"
#include "part.h"
#include "session/board.h"

namespace {

using namespace part;
using sim::Picos;

sim::Chip& chip() {
  return sim::session::board().chip;
}

class Layer : public ::testing::Test {
 protected:
  // Tests share one chip, so each starts from a reset: the checks on whole registers below, such
  // as gates reading 0 but for one bit, count on reset values.
  void SetUp() override {
    sim::native::attachVectors(nullptr);
    sim::native::reset();
    chip().record.enable(true);
    // The firmware's own layer: what the part merely tolerates is a fault of ours.
    chip().findings.setStrict(true);
  }
  // Lets model time run, event by event, until the queued characters have left; before that the
  // captured bytes may be incomplete.
  static void drain() {
    while (!chip().transmittersIdle())
      chip().advanceTo(chip().nextEvent());
  }
  static bool hasEvent(const std::string& start) { return bus::hasEvent(chip(), start); }
  ConsoleCapture screen{chip()};
};

// ---- clock ----

struct ClockCase {
  const char* name;
  std::uint32_t word;
  std::uint32_t source;  // OSCSRC the part must end up on
  std::uint32_t hz;
};

void PrintTo(const ClockCase& c, std::ostream* out) {
  *out << c.name;
}

class ClockGet : public Layer, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ClockGet, ReportsTheRateOfTheSourceRccSelects) {
  const ClockCase& c = GetParam();
  SysCtlClockSet(c.word);
  EXPECT_EQ((chip().peek(RCC) & kOscSrcMask) >> 4, c.source);
  // The model is held to the literal rate first and the driver to the model second, so a wrong
  // setting and a wrong calculation fail on different lines.
  EXPECT_EQ(chip().clockHz(), c.hz);
  EXPECT_EQ(SysCtlClockGet(), chip().clockHz());
}

// The clock word has RCC's layout: the 16 MHz crystal word with other sources and dividers.
constexpr std::uint32_t withSource(std::uint32_t source, std::uint32_t extra = 0) {
  // The source field is cleared first, since OR alone would merge two codes. The crystal word's
  // other bits, bypass included, stay set unless the caller clears them.
  return (SYSCTL_CLOCK_MOSC_16MHZ & ~kOscSrcMask) | (source << 4) | extra;
}
// The field holds one less than the divisor and counts only with the use-divider bit set: 4 is
// stored as 3 << 23. The divisor must be at least 1, or the subtraction wraps.
constexpr std::uint32_t dividedBy(std::uint32_t word, std::uint32_t divisor) {
  return (word & ~kSysDivMask) | kUseSysDiv | ((divisor - 1) << 23);
}

// In the 400 MHz words the divider field is one bit longer at its low end: 2 << 23 with that bit
// clear reads as 4, so 400 / (4 + 1) = 80 MHz; 3 << 23 with kSysDiv2Lsb reads as 7, so 400 / 8 =
// 50 MHz. Clearing kBypass and kPwrDn is what puts the first PLL case on the PLL.
INSTANTIATE_TEST_SUITE_P(
    Words, ClockGet,
    ::testing::Values(
        ClockCase{"Crystal16MHz", SYSCTL_CLOCK_MOSC_16MHZ, kOscMain, kCrystalHz},
        ClockCase{"CrystalDividedBy4", dividedBy(withSource(kOscMain), 4), kOscMain,
                  kCrystalHz / 4},
        ClockCase{"Internal", withSource(kOscInternal, kMoscDis), kOscInternal, kInternalHz},
        ClockCase{"InternalQuarter", withSource(kOscInternalDiv4, kMoscDis), kOscInternalDiv4,
                  kInternalHz / 4},
        ClockCase{"InternalHalved", dividedBy(withSource(kOscInternal), 2), kOscInternal,
                  kInternalHz / 2},
        // The PLL: through RCC (200 MHz / 4) and, with USERCC2 in the word, RCC2
        // (400 MHz / 5 and / 8).
        ClockCase{"PllFromTheCrystalBy4", dividedBy(withSource(kOscMain) & ~(kBypass | kPwrDn), 4),
                  kOscMain, 50'000'000},
        ClockCase{"PllThroughRcc2At80MHz",
                  kUseRcc2 | kDiv400 | (2u << 23) | kXtal16MHz | (kOscInternal << 4) | kMoscDis,
                  kOscInternal, 80'000'000},
        ClockCase{"PllThroughRcc2At50MHz",
                  kUseRcc2 | kDiv400 | (3u << 23) | kSysDiv2Lsb | kXtal16MHz | (kOscInternal << 4) |
                      kMoscDis,
                  kOscInternal, 50'000'000},
        ClockCase{"Rcc2BypassedToTheQuarterOscillator",
                  kUseRcc2 | kBypass2 | kPwrDn2 | (kOscInternalDiv4 << 4) | kMoscDis,
                  kOscInternalDiv4, kInternalHz / 4}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- gates and pins ----

struct GateCase {
  const char* name;
  std::uint32_t peripheral;
  std::uint32_t gateRegister, gateBit;
  std::uint32_t someRegister;  // of the peripheral
};

void PrintTo(const GateCase& c, std::ostream* out) {
  *out << c.name;
}

class PeripheralEnable : public Layer, public ::testing::WithParamInterface<GateCase> {};

TEST_P(PeripheralEnable, OpensExactlyItsGateAndReturnsOnceThePeripheralAnswers) {
  const GateCase& g = GetParam();
  EXPECT_TRUE(SysCtlPeripheralPresent(g.peripheral));
  // If the peripheral answered with its gate closed, the last read of the test would prove
  // nothing. The kind is checked so that some other stop does not pass for the bus fault.
  try {
    (void)hwRead32(g.someRegister);
    ADD_FAILURE() << "answered with its gate closed";
  } catch (const sim::Stop& stop) {
    EXPECT_EQ(stop.kind(), sim::StopKind::busFault) << stop.what();
  }
  SysCtlPeripheralEnable(g.peripheral);
  for (std::uint32_t gate : {RCGC0, RCGC1, RCGC2})
    EXPECT_EQ(chip().peek(gate), gate == g.gateRegister ? g.gateBit : 0u) << std::hex << gate;
  // No delay stands before this read, so whatever settling time the peripheral needs must be spent
  // inside the driver call.
  EXPECT_NO_THROW((void)hwRead32(g.someRegister));
}

INSTANTIATE_TEST_SUITE_P(
    Peripherals, PeripheralEnable,
    ::testing::Values(GateCase{"GpioA", SYSCTL_PERIPH_GPIOA, RCGC2, kGateGpioA, AFSEL},
                      GateCase{"Uart0", SYSCTL_PERIPH_UART0, RCGC1, kGateUart0, UART0 + UCTL},
                      GateCase{"Uart1", SYSCTL_PERIPH_UART1, RCGC1, kGateUart1, UART1 + UCTL},
                      GateCase{"Uart2", SYSCTL_PERIPH_UART2, RCGC1, 1u << 2, 0x4000E030u},
                      GateCase{"Ssi0", SYSCTL_PERIPH_SSI0, RCGC1, kGateSsi0, CR1},
                      GateCase{"Timer0", SYSCTL_PERIPH_TIMER0, RCGC1, kGateTimer0, TCTL}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(Layer, PinConfigureSetsOnlyThePinsPctlField) {
  SysCtlPeripheralEnable(SYSCTL_PERIPH_GPIOA);
  struct Step {
    std::uint32_t function;
    std::uint32_t pctl;  // after it
  };
  // Each pin owns four bits and the values build up, so the order of the steps matters. PA2 puts 2
  // in bits 8 to 11, giving 0x211, then PA3 gives 0x2211; the low 0x11 belongs to PA0 and PA1 and
  // must survive.
  for (const Step& step : {Step{PIN_PA2_SSI0CLK, 0x00000211u}, Step{PIN_PA3_SSI0FSS, 0x00002211u},
                           Step{PIN_PA4_SSI0RX, 0x00022211u}, Step{PIN_PA5_SSI0TX, 0x00222211u}}) {
    GPIOPinConfigure(step.function);
    EXPECT_EQ(chip().peek(PCTL), step.pctl) << std::hex << step.function;
  }
  GPIOPinTypeSSI(GPIOA_BASE, GPIO_PINS_SSI0);
  EXPECT_EQ(chip().peek(AFSEL), 0x3Cu);
  EXPECT_EQ(chip().peek(DEN), 0x3Cu);
}

// ---- UART ----

TEST_F(Layer, UartConfigOnASendingUartWaitsForTheTransmitter) {
  SysCtlPeripheralEnable(SYSCTL_PERIPH_GPIOA);
  SysCtlPeripheralEnable(SYSCTL_PERIPH_UART0);
  GPIOPinTypeUART(GPIOA_BASE, GPIO_PINS_UART0);
  UARTConfigSetExpClk(UART0_BASE, SysCtlClockGet(), 115200, UART_CONFIG_8N1);
  UARTEnable(UART0_BASE);
  UARTCharPut(UART0_BASE, 'A');
  UARTCharPut(UART0_BASE, 'B');
  // On an idle line there would be nothing to wait for, and the test would pass without proving
  // anything.
  ASSERT_NE(chip().peek(UART0 + UFR) & kBusy, 0u) << "the test needs a character on the line";
  // A driver that stopped the UART here without waiting for 'A' and 'B' would cut a character or
  // lose one.
  UARTConfigSetExpClk(UART0_BASE, SysCtlClockGet(), 115200, UART_CONFIG_8N1);
  UARTEnable(UART0_BASE);
  UARTCharPut(UART0_BASE, 'C');
  drain();
  EXPECT_FALSE(hasEvent("cut ")) << screen.bytes();
  EXPECT_EQ(screen.bytes(), "ABC");
}

// ---- SSI ----

struct BitRateCase {
  const char* name;
  std::uint32_t asked;
  std::uint32_t clocksPerBit;  // the slowest bit the part's prescalers give that is not faster
};

void PrintTo(const BitRateCase& c, std::ostream* out) {
  *out << c.name;
}

class SsiBitRate : public Layer, public ::testing::WithParamInterface<BitRateCase> {};

// Measured as the time one 8-bit frame takes to come back through the loopback.
TEST_P(SsiBitRate, NeverAboveTheOneAsked) {
  const BitRateCase& r = GetParam();
  SysCtlPeripheralEnable(SYSCTL_PERIPH_SSI0);
  const std::uint32_t hz = SysCtlClockGet();
  SSIConfigSetExpClk(SSI0_BASE, hz, SSI_FRAME_MOTO_MODE_0, SSI_MODE_MASTER, r.asked,
                     SSI_DATA_WIDTH_8);
  // Loopback is OR-ed in after the configuration, to keep the bits that left in CR1, and before
  // the enable, so that the first frame already comes back.
  hwWrite32(SSI0_BASE + SSI_CR1_OFFSET, hwRead32(SSI0_BASE + SSI_CR1_OFFSET) | SSI_CR1_LOOPBACK);
  SSIEnable(SSI0_BASE);
  SSIDataPut(SSI0_BASE, 0x5A);
  const Picos start = chip().now();
  const Picos done = start + sim::clocksToPicos(8ull * r.clocksPerBit, hz);
  // The frame must be absent one picosecond early and present on time, which pins its length
  // exactly. At 16 clocks a bit, eight bits take 128 clocks.
  chip().advanceTo(done - 1);
  EXPECT_EQ(chip().peek(SR) & kRxNotEmpty, 0u);
  chip().advanceTo(done);
  ASSERT_NE(chip().peek(SR) & kRxNotEmpty, 0u);
  const double measured = 8.0 * sim::kSecond / static_cast<double>(done - start);
  EXPECT_LE(measured, r.asked);
  std::uint32_t frame = 0;
  SSIDataGet(SSI0_BASE, &frame);
  EXPECT_EQ(frame, 0x5Au);
}

INSTANTIATE_TEST_SUITE_P(Rates, SsiBitRate,
                         ::testing::Values(BitRateCase{"BridgeSettingExact", SSI_BIT_RATE_1MHZ, 16},
                                           BitRateCase{"ThreeMegahertz", 3'000'000, 6},
                                           BitRateCase{"FiveMegahertz", 5'000'000, 4},
                                           BitRateCase{"SevenMegahertzOddDivisor", 7'000'000, 4},
                                           BitRateCase{"Fastest", 8'000'000, 2},
                                           BitRateCase{"HundredKilohertz", 100'000, 160}),
                         [](const auto& test) { return std::string(test.param.name); });

// ---- timer and interrupt controller ----

TEST_F(Layer, TimerPeriodicTimesOutEveryLoadPlusOneClocks) {
  SysCtlPeripheralEnable(SYSCTL_PERIPH_TIMER0);
  constexpr std::uint32_t kLoad = 16000;
  TimerConfigure(TIMER0_BASE, TIMER_CFG_PERIODIC_32);
  TimerLoadSet(TIMER0_BASE, TIMER_A, kLoad);
  TimerIntEnable(TIMER0_BASE, TIMER_INT_TIMEOUT_A);
  EXPECT_EQ(chip().peek(TCFG), 0u);
  EXPECT_EQ(chip().peek(TAMR) & 3u, kPeriodic);
  TimerEnable(TIMER0_BASE, TIMER_A);
  const Picos start = chip().now();
  const std::uint32_t hz = chip().clockHz();
  for (std::uint64_t k = 0; k < 3; ++k) {
    // The first time-out comes when the count reaches 0 from the load; each later one takes one
    // clock more, for the reload. With 16000 they fall at 16000, 32001 and 48002 clocks.
    const Picos due = start + sim::clocksToPicos(kLoad + k * (kLoad + 1), hz);
    chip().advanceTo(due - 1);
    EXPECT_EQ(chip().peek(TRIS) & kTimeoutA, 0u) << k;
    chip().advanceTo(due);
    EXPECT_NE(chip().peek(TRIS) & kTimeoutA, 0u) << k;
    // The status bit is latched, so without the clear the next round's early check would find the
    // old time-out.
    TimerIntClear(TIMER0_BASE, TIMER_INT_TIMEOUT_A);
    EXPECT_EQ(chip().peek(TRIS) & kTimeoutA, 0u) << k;
  }
}

struct EnableCase {
  const char* name;
  // Position in the vector table, 16 more than the interrupt number, as the core's own exceptions
  // come first.
  std::uint32_t entry;
  unsigned bank, bit;
};

void PrintTo(const EnableCase& c, std::ostream* out) {
  *out << c.name;
}

class IntEnableBit : public Layer, public ::testing::WithParamInterface<EnableCase> {};

TEST_P(IntEnableBit, SetsExactlyTheInterruptsBit) {
  const EnableCase& e = GetParam();
  IntEnable(e.entry);
  for (unsigned bank = 0; bank < 5; ++bank) {
    EXPECT_EQ(chip().peek(ISER0 + 4 * bank), bank == e.bank ? 1u << e.bit : 0u) << bank;
  }
}

// 49 - 16 = 33 falls past the first register's 32 bits, hence bank 1, bit 1; 23 - 16 = 7 stays in
// bank 0.
INSTANTIATE_TEST_SUITE_P(Entries, IntEnableBit,
                         ::testing::Values(EnableCase{"Timer0A", INT_NUM_TIMER0A, 0, 19},
                                           EnableCase{"Uart0", INT_NUM_UART0, 0, 5},
                                           EnableCase{"Ssi0", 23, 0, 7},
                                           EnableCase{"Uart2InSecondRegister", 49, 1, 1}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(Layer, IntEnableOfACoreExceptionTouchesNoRegister) {
  // 15 is the highest entry below the interrupts, one short of the first that has an enable bit,
  // so it tests the boundary.
  IntEnable(15);
  for (unsigned bank = 0; bank < 5; ++bank)
    EXPECT_EQ(chip().peek(ISER0 + 4 * bank), 0u) << bank;
}

}  // namespace
