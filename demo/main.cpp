// The flag-wait demonstration: main waits in thread mode for the first tick, prints "X" once, and
// idles while the tick prints a dot every second.
#include "flag.h"

#include "hw/console.h"
#include "hw/driver.h"

extern "C" {

volatile uint32_t myFlag = 0;

void Timer0IntHandler(void) {
  TimerIntClear(TIMER0_BASE, TIMER_INT_TIMEOUT_A);
  UARTprintf(".");
  myFlag = 1;
}

}  // extern "C"

int main(void) {
  myFlag = 0;
  SysCtlClockSet(SYSCTL_CLOCK_MOSC_16MHZ);
  FPULazyStackingEnable();
  SysCtlPeripheralEnable(SYSCTL_PERIPH_GPIOA);
  SysCtlPeripheralEnable(SYSCTL_PERIPH_UART0);
  SysCtlPeripheralEnable(SYSCTL_PERIPH_TIMER0);
  IntMasterEnable();
  TimerConfigure(TIMER0_BASE, TIMER_CFG_PERIODIC_32);
  TimerLoadSet(TIMER0_BASE, TIMER_A, SysCtlClockGet());
  IntEnable(INT_NUM_TIMER0A);
  TimerIntEnable(TIMER0_BASE, TIMER_INT_TIMEOUT_A);
  GPIOPinTypeUART(GPIOA_BASE, GPIO_PINS_UART0);
  // Before the timer starts, so the first tick can already print. Console input stays off: the
  // demo never reads it.
  UARTStdioInit(0);
  TimerEnable(TIMER0_BASE, TIMER_A);

  testVariableUpdate();
  UARTprintf("X");
  for (;;) {
    IdleSpin();
  }
}
