// Where the part would fault (or hang for good), the model stops the run with a message that names
// the operation and the peripheral. Each case runs in a child process.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fake_board.h"
#include "hostchip/chip.h"
#include "hw/driver.h"

namespace {

using hostchip::chip;

// Exit codes expected of the child process: one for an operation the part would fault on, the
// other for a wait or handler that would never end.
constexpr int kFault = 3;
constexpr int kHung = 4;

// One wrong use of the driver. The firmware function runs only in the child process, and the test
// passes only if both the exit code and the message match.
struct Misuse {
  const char* name;
  std::function<void()> firmware;
  int exitCode;
  // Being a regular expression, it needs literal parentheses and plus signs escaped, and it only
  // has to match somewhere in the output.
  const char* message;  // regular expression on stderr
};

void PrintTo(const Misuse& misuse, std::ostream* out) {
  *out << misuse.name;
}

// Never returns to thread mode. IdleSpin is the only call in the loop, so it is what lets
// simulated time run on until the model gives up on the handler.
void parkInHandler() {
  for (;;)
    IdleSpin();
}

// Each entry starts from a chip that was just reset, with every clock gate closed, so it first
// performs just the set-up needed to get past the earlier checks and reach the one it is about.
const Misuse kMisuses[] = {
    {"CharPutBeforeGate", [] { UARTCharPut(UART0_BASE, 'a'); }, kFault,
     "fault: UARTCharPut on UART0 \\(0x4000c000\\) before its clock gate is open"},
    {"UartBaseTheChipLacks",
     [] {
       fake::consoleUp();
       UARTCharPut(0x4000F000u, 'a');
     },
     kFault, "UARTCharPut on 0x4000f000: this chip has no UART there"},
    {"UartOperationOnTheSsiBase",
     [] {
       // The gate of SSI0 is opened first, so that a closed gate cannot be the reason for the
       // stop; what remains is a UART call on an address that belongs to another kind of
       // peripheral.
       SysCtlPeripheralEnable(SYSCTL_PERIPH_SSI0);
       UARTIntEnable(SSI0_BASE, UART_INT_RX);
     },
     kFault, "UARTIntEnable on 0x40008000: that is SSI0, not a UART"},
    {"CharPutBeforeConfigure",
     [] {
       // Opens the gate and nothing more, which leaves the missing configuration as the next thing
       // to complain about.
       SysCtlPeripheralEnable(SYSCTL_PERIPH_UART0);
       UARTCharPut(UART0_BASE, 'a');
     },
     kFault, "UARTCharPut on UART0 .* before UARTConfigSetExpClk and UARTEnable"},
    {"EnableBeforeConfigure",
     [] {
       SysCtlPeripheralEnable(SYSCTL_PERIPH_UART0);
       UARTEnable(UART0_BASE);
     },
     kFault, "UARTEnable on UART0 .* before UARTConfigSetExpClk"},
    {"PinsBeforeGpioGate", [] { GPIOPinTypeUART(GPIOA_BASE, GPIO_PINS_UART0); }, kFault,
     "GPIOPinTypeUART on GPIO A \\(0x40004000\\) before its clock gate is open"},
    {"PinFunctionOnAMissingPort", [] { GPIOPinConfigure(0x00010802u); }, kFault,
     "names GPIO port 1, which the chip model lacks"},
    {"TimerBeforeGate", [] { TimerConfigure(TIMER0_BASE, TIMER_CFG_PERIODIC_32); }, kFault,
     "TimerConfigure on timer 0 \\(0x40030000\\) before its clock gate is open"},
    {"TimerEnableBeforeConfigure",
     [] {
       SysCtlPeripheralEnable(SYSCTL_PERIPH_TIMER0);
       TimerEnable(TIMER0_BASE, TIMER_A);
     },
     kFault, "TimerEnable on timer 0 before TimerConfigure"},
    {"SsiConfigBeforeGate",
     [] { SSIConfigSetExpClk(SSI0_BASE, fake::kClockHz, 0, 0, SSI_BIT_RATE_1MHZ, 8); }, kFault,
     "SSIConfigSetExpClk on SSI0 \\(0x40008000\\) before its clock gate is open"},
    {"SsiReconfiguredWhileEnabled",
     [] {
       // Leaves SSI0 configured and enabled, the state in which a second configuration is refused.
       fake::ssiUp(true);
       SSIConfigSetExpClk(SSI0_BASE, fake::kClockHz, 0, 0, SSI_BIT_RATE_1MHZ, 8);
     },
     kFault, "SSIConfigSetExpClk on SSI0 while it is enabled"},
    {"LoopbackRegisterBeforeGate", [] { hwRead32(SSI0_BASE + SSI_CR1_OFFSET); }, kFault,
     "hwRead32 of 0x40008004 on SSI0 \\(0x40008000\\) before its clock gate is open"},
    {"RegisterWhereNothingResponds", [] { hwWrite32(0x40009004u, 1); }, kFault,
     "hwWrite32 of 0x40009004: nothing responds at that address"},
    {"RegisterNotModelled",
     [] {
       // With the gate open, the access gets as far as the register offset: 0x40008000 + 0x10 is
       // the 0x40008010 in the message.
       SysCtlPeripheralEnable(SYSCTL_PERIPH_SSI0);
       hwWrite32(SSI0_BASE + 0x010, 2);
     },
     kFault, "hwWrite32 of 0x40008010 \\(SSI0 \\+ 0x10\\): register not modelled"},
    {"NoSuchInterrupt", [] { IntEnable(155); }, kFault, "IntEnable\\(155\\): no such interrupt"},
    {"ClockWordWithTheWrongCrystal", [] { SysCtlClockSet(0x07803B80u); }, kFault,
     "names crystal field 0xe; the board's is 16 MHz"},
    {"SsiWaitNothingCanEnd",
     [] {
       // Loopback is on but no frame was sent, so none is in flight and none can arrive. The model
       // has to recognise this and exit, or the child would block for good.
       fake::ssiUp(true);
       uint32_t frame = 0;
       SSIDataGet(SSI0_BASE, &frame);
     },
     kHung, "SSIDataGet on SSI0 would wait for ever"},
    {"HandlerThatNeverReturns",
     [] {
       static fake::Table table{};
       // This is the entry of the UART0 interrupt enabled below, and the message names it by the
       // same number.
       table[21] = parkInHandler;
       chip().attachVectors(table.data());
       fake::consoleUp();
       IntEnable(INT_NUM_UART0);
       UARTIntEnable(UART0_BASE, UART_INT_RX | UART_INT_RX_TIMEOUT);
       // One byte is below the trigger level, so it is the receive time-out that raises the
       // interrupt after an idle gap. That is why both sources are enabled.
       chip().uartInject(0, "x");
       // Thread mode idles until the time-out comes. Control then passes to the handler and does
       // not come back here.
       for (;;)
         IdleSpin();
     },
     kHung, "the handler of vector entry 21 has run for 2 simulated seconds"},
};

class Strictness : public ::testing::TestWithParam<Misuse> {
 protected:
  // In the threadsafe style the child starts the test binary afresh and runs this test from the
  // beginning, so the reset below takes place in the child as well.
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    chip().reset();
  }
};

TEST_P(Strictness, StopsTheRunWithAClearMessage) {
  const Misuse& misuse = GetParam();
  // The statement runs in the child, so it leaves the parent's chip as it was. If the firmware
  // function simply returned, the expectation would fail.
  EXPECT_EXIT(misuse.firmware(), ::testing::ExitedWithCode(misuse.exitCode), misuse.message);
}

INSTANTIATE_TEST_SUITE_P(Misuses, Strictness, ::testing::ValuesIn(kMisuses),
                         [](const auto& test) { return std::string(test.param.name); });

// The part ignores a gate bit of a peripheral it lacks, so such a peripheral never becomes usable.
TEST(ChipInventory, HasExactlyGpioAUartsZeroToTwoSsiZeroAndTimerZero) {
  chip().reset();
  struct Case {
    uint32_t peripheral;
    bool present;
  };
  const Case cases[] = {
      {SYSCTL_PERIPH_GPIOA, true},       {SYSCTL_PERIPH_UART0, true},
      {SYSCTL_PERIPH_UART1, true},       {SYSCTL_PERIPH_UART2, true},
      {SYSCTL_PERIPH_SSI0, true},        {SYSCTL_PERIPH_TIMER0, true},
      {0x20000002u /* GPIO B */, false}, {0x10000008u /* UART3 */, false},
      {0x10000020u /* SSI1 */, false},   {0x10100002u /* timer 1 */, false},
  };
  // The chip is not reset between cases. That works because each case looks only at the gate of
  // its own peripheral.
  for (const Case& c : cases) {
    // Printed in hexadecimal so that a failing word can be compared with the table.
    SCOPED_TRACE(testing::Message() << std::hex << c.peripheral);
    EXPECT_EQ(SysCtlPeripheralPresent(c.peripheral), c.present);
    SysCtlPeripheralEnable(c.peripheral);
    // For a peripheral the chip lacks, the enable call must be accepted without a fault and still
    // leave the gate closed.
    EXPECT_EQ(chip().clockGateOpen(c.peripheral), c.present);
  }
}

TEST(ClockWord, DecodesSourceCrystalDividerAndPll) {
  struct Case {
    const char* what;
    uint32_t word;
    uint32_t hz;
  };
  const Case cases[] = {
      {"main oscillator, 16 MHz crystal, no divider", 0x07803D40u, 16'000'000},
      {"internal oscillator", 0x07803D50u, 16'000'000},
      {"internal oscillator / 4", 0x07803D60u, 4'000'000},
      {"main oscillator divided by 2", 0x00C03D40u, 8'000'000},
      {"PLL 200 MHz divided by 5", 0x02400540u, 40'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this reset, the check on the next line would see the clock chosen by the previous
    // case, for example 4 MHz after the divide-by-4 word.
    chip().reset();
    EXPECT_EQ(SysCtlClockGet(), 16'000'000u) << "reset runs from the internal 16 MHz oscillator";
    SysCtlClockSet(c.word);
    EXPECT_EQ(SysCtlClockGet(), c.hz);
  }
}

}  // namespace
