// The interrupt controller and processor mask as the model delivers them in-process (a vector
// table attached: interrupts are taken at the end of the operation that made them deliverable, the
// same point where the core thread takes its signal), and the record of calls and events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_board.h"
#include "hostchip/chip.h"
#include "hw/driver.h"

namespace {

using hostchip::Call;
using hostchip::chip;
using hostchip::kMillisecond;
using hostchip::kSecond;

std::string g_log;

void tick() {
  g_log += "T{";
  TimerIntClear(TIMER0_BASE, TIMER_INT_TIMEOUT_A);
  // Long enough (about 3.5 ms of blocking output) for console bytes to arrive meanwhile.
  for (int i = 0; i < 57; ++i)
    UARTCharPut(UART0_BASE, '.');
  if (chip().interruptPending(INT_NUM_UART0))
    g_log += "pending21";
  g_log += "}";
}

void console() {
  std::string got;
  fake::drainConsole(got);
  g_log += "U(" + got + ")";
}

class Interrupts : public ::testing::Test {
 protected:
  void SetUp() override {
    chip().reset();
    g_log.clear();
    table_[INT_NUM_TIMER0A] = tick;
    table_[INT_NUM_UART0] = console;
    chip().attachVectors(table_.data());
    fake::consoleUp();
    IntEnable(INT_NUM_UART0);
    UARTIntEnable(UART0_BASE, UART_INT_RX | UART_INT_RX_TIMEOUT);
    fake::timerReady(fake::kClockHz);
  }
  void TearDown() override { chip().attachVectors(nullptr); }
  fake::Table table_{};
};

TEST_F(Interrupts, MaskHoldsAPendingInterruptBackAndUnmaskingTakesItAtOnce) {
  IntMasterDisable();
  TimerEnable(TIMER0_BASE, TIMER_A);
  chip().advance(kSecond + kMillisecond);
  EXPECT_TRUE(chip().interruptPending(INT_NUM_TIMER0A));
  EXPECT_TRUE(chip().interruptsMasked());
  EXPECT_EQ(chip().nextInterrupt(), 0u);
  EXPECT_EQ(g_log, "");
  IntMasterEnable();
  EXPECT_EQ(g_log.substr(0, 2), "T{")
      << "taken inside IntMasterEnable, before the next instruction";
  EXPECT_FALSE(chip().interruptPending(INT_NUM_TIMER0A));
}

TEST_F(Interrupts, EnablingAPendingInterruptTakesItAtOnce) {
  chip().reset();
  chip().attachVectors(table_.data());
  fake::consoleUp();
  UARTIntEnable(UART0_BASE, UART_INT_RX);
  chip().uartInject(0, "12345678");  // at the trigger level
  UARTCharsAvail(UART0_BASE);        // any operation: the controller still has it disabled
  EXPECT_TRUE(chip().interruptPending(INT_NUM_UART0));
  EXPECT_EQ(g_log, "");
  IntEnable(INT_NUM_UART0);
  EXPECT_EQ(g_log, "U(12345678)");
}

// Equal priorities: console bytes arriving during a tick wait until the tick returns, then their
// handler is tail-chained.
TEST_F(Interrupts, EqualPrioritiesNeverNest) {
  TimerEnable(TIMER0_BASE, TIMER_A);
  chip().lineType(0, kSecond + kMillisecond, "ab");
  chip().advance(kSecond + 10 * kMillisecond);
  EXPECT_EQ(g_log, "T{pending21}U(ab)");
}

// Two interrupts pending at once: the lower entry first, then the next without a return to thread.
TEST_F(Interrupts, LowestEntryFirstThenTailChained) {
  IntMasterDisable();
  TimerEnable(TIMER0_BASE, TIMER_A);
  chip().lineType(0, kSecond / 2, "z");
  chip().advance(kSecond + kMillisecond);
  EXPECT_EQ(chip().nextInterrupt(), 0u);
  IntMasterEnable();
  EXPECT_EQ(g_log, "U(z)T{}");
}

TEST(Record, ListsEveryCallWithItsArgumentsAndTheEventsInOrder) {
  chip().reset();
  SysCtlClockSet(SYSCTL_CLOCK_MOSC_16MHZ);
  SysCtlPeripheralEnable(SYSCTL_PERIPH_UART0);
  SysCtlPeripheralEnable(SYSCTL_PERIPH_GPIOA);
  GPIOPinConfigure(PIN_PA2_SSI0CLK);
  GPIOPinTypeUART(GPIOA_BASE, GPIO_PINS_UART0);
  UARTConfigSetExpClk(UART0_BASE, SysCtlClockGet(), 115200, UART_CONFIG_8N1);
  UARTEnable(UART0_BASE);
  FPULazyStackingEnable();
  IntMasterEnable();
  chip().uartInject(0, std::string(17, 'A'));
  EXPECT_EQ(UARTIntStatus(UART0_BASE, true), 0u);

  const std::vector<Call> expected = {
      {"SysCtlClockSet", {0x07803D40}},
      {"SysCtlPeripheralEnable", {0x10000001}},
      {"SysCtlPeripheralEnable", {0x20000001}},
      {"GPIOPinConfigure", {0x802}},
      {"GPIOPinTypeUART", {0x40004000, 0x3}},
      {"SysCtlClockGet", {}},
      {"UARTConfigSetExpClk", {0x4000C000, 16'000'000, 115200, 0x60}},
      {"UARTEnable", {0x4000C000}},
      {"FPULazyStackingEnable", {}},
      {"IntMasterEnable", {}},
      {"UARTIntStatus", {0x4000C000, 1}},
  };
  EXPECT_EQ(chip().calls(), expected);
  EXPECT_EQ(hostchip::format(expected[6]),
            "UARTConfigSetExpClk(0x4000c000, 0xf42400, 0x1c200, 0x60)");
  EXPECT_EQ(hostchip::format(expected[5]), "SysCtlClockGet()");
  const auto record = chip().record();
  ASSERT_EQ(record.size(), expected.size() + 1);
  EXPECT_EQ(record[10], "lost uart0 0x41") << "the overrun comes where it happened";
  EXPECT_EQ(record[11], "UARTIntStatus(0x4000c000, 0x1)");

  EXPECT_EQ(chip().pinFunction(2), 2u);
  EXPECT_TRUE(chip().pinAlternate(0) && chip().pinDigital(1));
  EXPECT_FALSE(chip().pinAlternate(2));
}

}  // namespace
