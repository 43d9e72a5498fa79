// Bring-up and main of the bridge revisions.
#include "revision.h"
#include "rings.h"
#include "unittests.h"

#include "hw/console.h"
#include "hw/driver.h"

namespace {

void initRingPositions() {
  UART0DataWaiting = 0;
  uart0ReceivingNewLocation = &uart0DataReceived[0];
  uart0ReadLocation = &uart0DataReceived[0];
  if constexpr (kUsesSsiRings) {
    ssi0ReceivingNewLocation = &ssi0DataReceived[0];
    ssi0ReadLocation = &ssi0DataReceived[0];
    ssi0CurrentSendingLocation = &ssi0DataToTransfer[0];
    ssi0BufferWriteLocation = &ssi0DataToTransfer[0];
  }
}

// The one register the firmware writes itself: no driver operation switches the loopback.
void enableSsiLoopback() {
  hwWrite32(SSI0_BASE + SSI_CR1_OFFSET, hwRead32(SSI0_BASE + SSI_CR1_OFFSET) | SSI_CR1_LOOPBACK);
}

// Frames left in the receive FIFO would be read back by the first tick as echoes.
void flushSsiReceiveFifo() {
  if constexpr (kFlushesIntoTempLong) {
    uint32_t tempLong;
    while (SSIDataGetNonBlocking(SSI0_BASE, &tempLong) != 0) {
    }
  } else {
    uint32_t ulDataRx[3];
    while (SSIDataGetNonBlocking(SSI0_BASE, &ulDataRx[0]) != 0) {
    }
  }
}

void bringUp() {
  initRingPositions();
  SysCtlClockSet(SYSCTL_CLOCK_MOSC_16MHZ);
  FPULazyStackingEnable();
  SysCtlPeripheralEnable(SYSCTL_PERIPH_GPIOA);
  SysCtlPeripheralEnable(SYSCTL_PERIPH_UART0);
  SysCtlPeripheralEnable(SYSCTL_PERIPH_SSI0);
  SysCtlPeripheralEnable(SYSCTL_PERIPH_TIMER0);
  GPIOPinConfigure(PIN_PA2_SSI0CLK);
  GPIOPinConfigure(PIN_PA3_SSI0FSS);
  GPIOPinConfigure(PIN_PA4_SSI0RX);
  GPIOPinConfigure(PIN_PA5_SSI0TX);
  IntMasterEnable();
  TimerConfigure(TIMER0_BASE, TIMER_CFG_PERIODIC_32);
  TimerLoadSet(TIMER0_BASE, TIMER_A, SysCtlClockGet());  // one tick per second
  IntEnable(INT_NUM_TIMER0A);
  TimerIntEnable(TIMER0_BASE, TIMER_INT_TIMEOUT_A);
  GPIOPinTypeUART(GPIOA_BASE, GPIO_PINS_UART0);
  UARTStdioInit(0);
  IntEnable(INT_NUM_UART0);
  UARTIntEnable(UART0_BASE, UART_INT_RX | UART_INT_RX_TIMEOUT);
  GPIOPinTypeSSI(GPIOA_BASE, GPIO_PINS_SSI0);
  SSIConfigSetExpClk(SSI0_BASE, SysCtlClockGet(), SSI_FRAME_MOTO_MODE_0, SSI_MODE_MASTER,
                     SSI_BIT_RATE_1MHZ, SSI_DATA_WIDTH_8);
  SSIEnable(SSI0_BASE);
  if constexpr (!kRunsTestSuite) {
    enableSsiLoopback();
  }
  flushSsiReceiveFifo();
  TimerEnable(TIMER0_BASE, TIMER_A);
  if constexpr (kRunsTestSuite) {
    enableSsiLoopback();
  }
}

// The banner reads ring storage that the console receive handler may be writing meanwhile; it
// shows whatever has arrived by then.
void printBanner() {
  UARTprintf("Starting!\n ");
  UARTprintf("Memory location: %p  has: %u\n", const_cast<uint8_t*>(&uart0DataReceived[0]),
             uart0DataReceived[0]);
  UARTprintf("Memory location: %p  has: %u\n", const_cast<uint8_t*>(&uart0DataReceived[1]),
             uart0DataReceived[1]);
  volatile uint8_t* read = uart0ReadLocation;
  UARTprintf("%p: %u\n", const_cast<uint8_t*>(read), *read);
}

}  // namespace

int main(void) {
  bringUp();
  if constexpr (kRunsTestSuite) {
    // The suite is only referenced here, so the revisions without it need no definition of it.
    const uint8_t* result = TESTAll();
    if (result != nullptr) {
      UARTprintf("%s\n", result);  // the text ends in its own line break: an empty line follows
    } else {
      UARTprintf("ALL TESTS PASSED\n");
    }
    UARTprintf("Tests run: %d\n", tests_run);
    return result != nullptr ? 1 : 0;
  } else {
    printBanner();
    for (;;) {
      IdleSpin();
    }
  }
}
