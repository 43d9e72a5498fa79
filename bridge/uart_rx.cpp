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
    if (!ringPutWrapping(uart0ReceivingNewLocation, uart0ReadLocation, uart0DataReceived,
                         static_cast<uint8_t>(tempChar))) {
      if constexpr (kReportsFullConsoleRing) {
        UARTprintf("\nBuffer hit limit without read.\n");
      }
    }
  }
  UART0DataWaiting = 1;
}
