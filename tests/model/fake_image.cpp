// A tiny image for the front-end tests, with its own g_pfnVectors like a real one. It prints "R"
// after bring-up; each tick prints "T" and the bytes typed since the last. Typing '!' makes the
// console handler write to UART1, whose gate is closed (a fault); typing '#' parks it; typing '~'
// makes the next tick take 100 ms of simulated time before it prints.
#include <cstdint>

#include "hostchip/chip.h"
#include "hw/driver.h"

namespace {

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
  IntEnable(INT_NUM_UART0);
  UARTIntEnable(UART0_BASE, UART_INT_RX | UART_INT_RX_TIMEOUT);
  TimerConfigure(TIMER0_BASE, TIMER_CFG_PERIODIC_32);
  TimerLoadSet(TIMER0_BASE, TIMER_A, SysCtlClockGet());
  IntEnable(INT_NUM_TIMER0A);
  TimerIntEnable(TIMER0_BASE, TIMER_INT_TIMEOUT_A);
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
      UARTCharPut(UART1_BASE, 'x');
    if (ch == '#') {
      for (;;)
        IdleSpin();
    }
    if (g_count < sizeof g_typed) {
      g_typed[g_count] = ch;
      g_count = g_count + 1;
    }
  }
}

void fakeTick() {
  TimerIntClear(TIMER0_BASE, TIMER_INT_TIMEOUT_A);
  for (unsigned i = 0; i < g_count; ++i) {
    if (g_typed[i] == '~') {
      const hostchip::Nanos until = hostchip::chip().now() + 100 * hostchip::kMillisecond;
      while (hostchip::chip().now() < until)
        IdleSpin();
    }
  }
  UARTCharPut(UART0_BASE, 'T');
  for (unsigned i = 0; i < g_count; ++i)
    UARTCharPut(UART0_BASE, static_cast<unsigned char>(g_typed[i]));
  g_count = 0;
}

}  // namespace

// Entries 0..35; the rest stay empty.
extern "C" const hostchip::Vector g_pfnVectors[hostchip::kVectorCount] = {
    nullptr, fakeReset, nullptr, nullptr,     nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr,   nullptr, nullptr,     nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr,   nullptr, fakeConsole, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr,   nullptr, nullptr,     nullptr, nullptr, nullptr, nullptr, fakeTick,
};
