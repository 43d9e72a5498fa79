// Small pieces of fake firmware for the model tests: bring-up steps and a vector table to fill.
#pragma once

#include <array>
#include <string>

#include "hostchip/chip.h"
#include "hw/driver.h"

namespace fake {

inline constexpr uint32_t kClockWord = SYSCTL_CLOCK_MOSC_16MHZ;
inline constexpr uint32_t kClockHz = 16'000'000;
// One character at 115200 baud from a 16 MHz clock: divisor 8 + 44/64, 10 bits of 16 clocks each.
inline constexpr hostchip::Nanos kCharTime = 86'875;

// UART0 at 115200 8-N-1 on PA0/PA1, nothing enabled in the interrupt controller.
inline void consoleUp() {
  SysCtlClockSet(kClockWord);
  SysCtlPeripheralEnable(SYSCTL_PERIPH_GPIOA);
  SysCtlPeripheralEnable(SYSCTL_PERIPH_UART0);
  GPIOPinTypeUART(GPIOA_BASE, GPIO_PINS_UART0);
  UARTConfigSetExpClk(UART0_BASE, SysCtlClockGet(), 115200, UART_CONFIG_8N1);
  UARTEnable(UART0_BASE);
}

// SSI0 as the bridge sets it up: master, mode 0, 1 MHz, 8 bits, enabled, loopback as asked.
inline void ssiUp(bool loopback) {
  SysCtlClockSet(kClockWord);
  SysCtlPeripheralEnable(SYSCTL_PERIPH_SSI0);
  SSIConfigSetExpClk(SSI0_BASE, SysCtlClockGet(), SSI_FRAME_MOTO_MODE_0, SSI_MODE_MASTER,
                     SSI_BIT_RATE_1MHZ, SSI_DATA_WIDTH_8);
  SSIEnable(SSI0_BASE);
  const uint32_t cr1 = hwRead32(SSI0_BASE + SSI_CR1_OFFSET);
  hwWrite32(SSI0_BASE + SSI_CR1_OFFSET,
            loopback ? cr1 | SSI_CR1_LOOPBACK : cr1 & ~SSI_CR1_LOOPBACK);
}

// Timer 0 periodic with `load`, its interrupt enabled at the timer and the controller, not started.
inline void timerReady(uint32_t load) {
  SysCtlPeripheralEnable(SYSCTL_PERIPH_TIMER0);
  TimerConfigure(TIMER0_BASE, TIMER_CFG_PERIODIC_32);
  TimerLoadSet(TIMER0_BASE, TIMER_A, load);
  IntEnable(INT_NUM_TIMER0A);
  TimerIntEnable(TIMER0_BASE, TIMER_INT_TIMEOUT_A);
}

// Drains UART0 into `into` the way a correct console handler does: clear, then read until empty.
inline void drainConsole(std::string& into) {
  UARTIntClear(UART0_BASE, UARTIntStatus(UART0_BASE, true));
  while (UARTCharsAvail(UART0_BASE))
    into.push_back(static_cast<char>(UARTCharGetNonBlocking(UART0_BASE)));
}

using Table = std::array<hostchip::Vector, hostchip::kVectorCount>;

}  // namespace fake
