/*
 * Puts the simulated chip and the firmware's global rings into a known empty state, and lets a
 * test play the terminal on UART0. resetBridgeState comes first, since the receiver must be up
 * before bytes are typed. Typed bytes wait in the chip's receive FIFO until firmware code reads
 * them, and output is read back from what the chip transmitted.
 */
#include "chip_fixture.h"

#include "hostchip/chip.h"
#include "hw/console.h"
#include "hw/driver.h"
#include "rings.h"

namespace {

template <typename T, size_t N>
void zero(volatile T (&slots)[N]) {
  for (volatile T& slot : slots) {
    slot = 0;
  }
}

}  // namespace

void resetBridgeState() {
  hostchip::chip().reset();
  SysCtlPeripheralEnable(SYSCTL_PERIPH_GPIOA);
  GPIOPinTypeUART(GPIOA_BASE, GPIO_PINS_UART0);
  UARTStdioInit(0);
  IntEnable(INT_NUM_UART0);
  UARTIntEnable(UART0_BASE, UART_INT_RX | UART_INT_RX_TIMEOUT);

  zero(uart0DataReceived);
  zero(ssi0DataReceived);
  zero(ssi0DataToTransfer);
  UART0DataWaiting = 0;
  SSI0DataWaiting = 0;
  // Read and write positions on the same slot mean an empty ring.
  uart0ReceivingNewLocation = &uart0DataReceived[0];
  uart0ReadLocation = &uart0DataReceived[0];
  ssi0ReceivingNewLocation = &ssi0DataReceived[0];
  ssi0ReadLocation = &ssi0DataReceived[0];
  ssi0CurrentSendingLocation = &ssi0DataToTransfer[0];
  ssi0BufferWriteLocation = &ssi0DataToTransfer[0];
  // Comes last, so that output from the set-up cannot show up in a test.
  hostchip::chip().clearTransmitted();
}

void typeOnConsole(const std::string& bytes) {
  hostchip::chip().uartInject(0, bytes);
}

void consoleLineIdle() {
  hostchip::chip().advance(hostchip::kMillisecond);
}

std::string consoleOutput() {
  return hostchip::chip().uartTransmitted(0);
}

void clearConsoleOutput() {
  hostchip::chip().clearTransmitted();
}

bool consoleCharsWaiting() {
  return hostchip::chip().uartReceiveLevel(0) != 0;
}

uint32_t consoleInterruptStatus() {
  return UARTIntStatus(UART0_BASE, true);
}

uint32_t lastUartIntClear() {
  auto calls = hostchip::chip().calls();
  // Searches from the newest call back, so the latest clear on UART0 wins; 0 means there was none.
  for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
    if (call->name == "UARTIntClear" && call->args.at(0) == UART0_BASE) {
      return call->args.at(1);
    }
  }
  return 0;
}
