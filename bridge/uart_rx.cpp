// The console receive handler: the only producer of the console receive ring.
#include "handlers.h"
#include "revision.h"
#include "rings.h"

#include "hw/console.h"
#include "hw/driver.h"

extern "C" void UART0IntHandler(void) {
  // Clear first, then drain: a character arriving after the last read raises the interrupt again.
  uint32_t ulStatus = UARTIntStatus(UART0_BASE, true);
  UARTIntClear(UART0_BASE, ulStatus);
  while (UARTCharsAvail(UART0_BASE)) {
    // Receive error bits above bit 7 are discarded unchecked.
    int32_t tempChar = UARTCharGetNonBlocking(UART0_BASE);
    volatile uint8_t* write = uart0ReceivingNewLocation;
    if (ringFull(write - uart0DataReceived, uart0ReadLocation - uart0DataReceived)) {
      if constexpr (kReportsFullConsoleRing) {
        UARTprintf("\nBuffer hit limit without read.\n");
      }
      continue;
    }
    *write = static_cast<uint8_t>(tempChar);
    ++write;
    // This writer never parks.
    uart0ReceivingNewLocation =
        write == &uart0DataReceived[kRingSlots] ? &uart0DataReceived[0] : write;
  }
  UART0DataWaiting = 1;
}
