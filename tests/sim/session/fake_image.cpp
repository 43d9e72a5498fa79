// A tiny image for the front-end tests, with its own vector table like a real one. Bring-up prints
// "R"; each tick prints "T" and the bytes typed since the tick before. Four typed bytes misbehave
// inside the console handler: '!' writes to UART1's data register, whose clock gate is closed; '#'
// loops on the idle pass; '?' polls the PLL-lock bit, which never sets while the PLL is off; '%'
// clears UART0's interrupts with all ones, bits of which name no source (a caution).
#include <cstdint>

#include "cores/native/native.h"
#include "hw/driver.h"

namespace {

constexpr std::uint32_t kSysctlRis = 0x400FE050u;
constexpr std::uint32_t kPllLock = 1u << 6;
constexpr std::uint32_t kUart0InterruptClear = 0x4000C044u;

char g_typed[64];
volatile unsigned g_count = 0;

void fakeReset() {
  SysCtlClockSet(SYSCTL_CLOCK_MOSC_16MHZ);
  SysCtlPeripheralEnable(SYSCTL_PERIPH_GPIOA);
  SysCtlPeripheralEnable(SYSCTL_PERIPH_UART0);
  SysCtlPeripheralEnable(SYSCTL_PERIPH_TIMER0);
  GPIOPinTypeUART(GPIOA_BASE, GPIO_PINS_UART0);
  UARTConfigSetExpClk(UART0_BASE, SysCtlClockGet(), 115200, UART_CONFIG_8N1);
  UARTEnable(UART0_BASE);
  UARTIntEnable(UART0_BASE, UART_INT_RX | UART_INT_RX_TIMEOUT);
  IntEnable(INT_NUM_UART0);
  TimerConfigure(TIMER0_BASE, TIMER_CFG_PERIODIC_32);
  TimerLoadSet(TIMER0_BASE, TIMER_A, SysCtlClockGet());
  TimerIntEnable(TIMER0_BASE, TIMER_INT_TIMEOUT_A);
  IntEnable(INT_NUM_TIMER0A);
  IntMasterEnable();
  TimerEnable(TIMER0_BASE, TIMER_A);
  UARTCharPut(UART0_BASE, 'R');
  for (;;)
    IdleSpin();
}

void fakeConsole() {
  UARTIntClear(UART0_BASE, UARTIntStatus(UART0_BASE, true));
  while (UARTCharsAvail(UART0_BASE)) {
    const char ch = static_cast<char>(UARTCharGetNonBlocking(UART0_BASE));
    if (ch == '!')
      hwWrite32(UART1_BASE, 'x');
    if (ch == '#') {
      for (;;)
        IdleSpin();
    }
    if (ch == '%')
      hwWrite32(kUart0InterruptClear, 0xFFFFFFFFu);
    if (ch == '?') {
      while ((hwRead32(kSysctlRis) & kPllLock) == 0) {
      }
    }
    if (g_count < sizeof g_typed) {
      g_typed[g_count] = ch;
      g_count = g_count + 1;
    }
  }
}

void fakeTick() {
  TimerIntClear(TIMER0_BASE, TIMER_INT_TIMEOUT_A);
  UARTCharPut(UART0_BASE, 'T');
  for (unsigned i = 0; i < g_count; ++i)
    UARTCharPut(UART0_BASE, static_cast<unsigned char>(g_typed[i]));
  g_count = 0;
}

}  // namespace

// Entries 0 to 35 (the timer's); the interrupts after it are never enabled.
extern "C" const sim::native::Vector g_pfnVectors[36] = {
    nullptr, fakeReset, nullptr, nullptr,     nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr,   nullptr, nullptr,     nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr,   nullptr, fakeConsole, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr,   nullptr, nullptr,     nullptr, nullptr, nullptr, nullptr, fakeTick,
};
