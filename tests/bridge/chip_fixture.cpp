/*
 * Drives the simulated board for the bridge tests. Typing and idling move simulated time forward,
 * so the UART model itself fills its FIFO and raises its status, while printed text is read back
 * through a capture that lives as long as the process. The ring globals and the capture outlive a
 * test, so resetBridgeState has to run before each one.
 */
#include "chip_fixture.h"

#include "console_capture.h"

#include "cores/native/native.h"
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

sim::Chip& chip() {
  return sim::session::board().chip;
}

// What the terminal received since the last clearConsoleOutput().
ConsoleCapture& screen() {
  static ConsoleCapture capture(chip());
  return capture;
}

constexpr uint32_t kUart0Flags = 0x4000C018u;
constexpr uint32_t kUart0InterruptClear = 0x4000C044u;
constexpr uint32_t kReceiveFifoEmpty = 1u << 4;

}  // namespace

void resetBridgeState() {
  sim::native::attachVectors(nullptr);
  sim::native::reset();
  // lastUartIntClear searches this record, so recording must be on before a handler runs.
  chip().record.enable(true);
  chip().findings.setStrict(true);  // the firmware's own code: a caution is a fault of ours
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
  uart0ReceivingNewLocation = &uart0DataReceived[0];
  uart0ReadLocation = &uart0DataReceived[0];
  ssi0ReceivingNewLocation = &ssi0DataReceived[0];
  ssi0ReadLocation = &ssi0DataReceived[0];
  ssi0CurrentSendingLocation = &ssi0DataToTransfer[0];
  ssi0BufferWriteLocation = &ssi0DataToTransfer[0];
  // Comes last because it runs the chip until the transmitters are idle, then discards anything
  // printed so far.
  clearConsoleOutput();
}

void typeOnConsole(const std::string& bytes) {
  chip().type(chip().now(), bytes);
  // Runs until the line is free again, so the bytes have arrived before the caller invokes the
  // handler.
  chip().advanceTo(chip().terminal.lineFreeAt());
}

void consoleLineIdle() {
  chip().advanceTo(chip().now() + sim::kMillisecond);
}

std::string consoleOutput() {
  // What the UART still holds reaches the terminal first.
  while (!chip().transmittersIdle()) {
    chip().advanceTo(chip().nextEvent());
  }
  return screen().bytes();
}

void clearConsoleOutput() {
  (void)consoleOutput();
  screen().clear();
}

bool consoleCharsWaiting() {
  return (chip().peek(kUart0Flags) & kReceiveFifoEmpty) == 0;
}

uint32_t consoleInterruptStatus() {
  // Passing true asks for the masked status, so only enabled interrupt sources show.
  return UARTIntStatus(UART0_BASE, true);
}

uint32_t lastUartIntClear() {
  const auto& entries = chip().record.entries();
  // Searched from the newest entry back, so the latest clear wins; 0 also means that none was
  // recorded.
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    if (entry->kind == sim::RecordEntry::Kind::write && entry->address == kUart0InterruptClear) {
      return entry->value;
    }
  }
  return 0;
}
