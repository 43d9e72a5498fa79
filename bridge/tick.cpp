// The once-a-second bridge tick. Its body differs per revision; the pieces below are shared where
// the revisions do the same thing, and Timer0IntHandler at the end says which revision runs which.
#include "handlers.h"
#include "revision.h"
#include "rings.h"

#include "hw/console.h"
#include "hw/driver.h"

namespace {

void waitWhileSsiBusy() {
  while (SSIBusy(SSI0_BASE)) {
  }
}

// r3 and r4: the fixed s, p, i pattern through the SPI port and back, both sides printed. The
// pattern never changes, so it is read from flash on every tick instead of being copied to the
// stack first.
void spiPatternSelfTest() {
  static constexpr uint32_t ulDataTx[3] = {'s', 'p', 'i'};
  uint32_t ulDataRx[3];
  UARTprintf("Sent:\n  ");
  for (uint32_t frame : ulDataTx) {
    UARTprintf("'%c' ", frame);
    SSIDataPut(SSI0_BASE, frame);
  }
  waitWhileSsiBusy();
  UARTprintf("\nReceived:\n  ");
  // Indexed, not walked by reference: so the compiler keeps each frame in a register and the
  // slots need no room in the handler's frame, under the prints.
  for (uint32_t i = 0; i < 3; ++i) {
    SSIDataGet(SSI0_BASE, &ulDataRx[i]);
    ulDataRx[i] &= 0xFFu;
    UARTprintf("'%c' ", ulDataRx[i]);
  }
}

// Console receive ring into the SPI transmit ring, one traced byte at a time. A byte the transmit
// ring refuses is already out of the console ring: it is lost, and traced as "(0)".
void consoleRingToSsiTransmitRing() {
  int uartChar;
  UARTprintf("getUARTBuffer: ");
  while ((uartChar = getUARTBuffer(0)) != -1) {
    UARTprintf("%c", uartChar);
    uint8_t tempChar = static_cast<uint8_t>(uartChar);
    UARTprintf("(%c)", '0' + putSSITransmitBuffer(0, &tempChar, 1));
  }
  UARTprintf("\n");
}

// The storage of all three rings in slot order, whatever the positions: old bytes stay visible.
void dumpRingStorage() {
  UARTprintf("UART0 Buffer 0-3: %c%c%c%c", uart0DataReceived[0], uart0DataReceived[1],
             uart0DataReceived[2], uart0DataReceived[3]);
  UARTprintf("\n SSI0 Transmit Buffer 0-3: %c%c%c%c", ssi0DataToTransfer[0], ssi0DataToTransfer[1],
             ssi0DataToTransfer[2], ssi0DataToTransfer[3]);
  UARTprintf("\n SSI0 Receive Buffer 0-3: %c%c%c%c\n", ssi0DataReceived[0], ssi0DataReceived[1],
             ssi0DataReceived[2], ssi0DataReceived[3]);
}

// The loopback returns one frame per frame sent, so each read finds one.
void readBackIntoSsiReceiveRing(unsigned int ssiCharsSent) {
  if constexpr (kReadsBackIntoScratchArray) {
    // The transmit ring holds at most three bytes, so at most three frames were sent.
    uint32_t ulDataRx[3];
    for (unsigned int frame = 0; frame < ssiCharsSent; ++frame) {
      SSIDataGet(SSI0_BASE, &ulDataRx[frame]);
      ulDataRx[frame] &= 0xFFu;
      putSSIReceivedBuffer(0, static_cast<uint8_t>(ulDataRx[frame]));
    }
  } else {
    uint32_t tempLong;
    for (unsigned int frame = 0; frame < ssiCharsSent; ++frame) {
      SSIDataGet(SSI0_BASE, &tempLong);
      tempLong &= 0xFFu;
      putSSIReceivedBuffer(0, static_cast<uint8_t>(tempLong));
    }
  }
}

void tickEchoConsole() {  // r3
  spiPatternSelfTest();
  UARTprintf("\nflag:%d\n", UART0DataWaiting);
  int uartChar;
  while ((uartChar = getUARTBuffer(0)) != -1) {
    UARTprintf("%c", uartChar);
  }
  UARTprintf("\n");
  IntMasterEnable();
}

void tickBufferConsole() {  // r4: through the transmit ring, printed but never sent
  spiPatternSelfTest();
  UARTprintf("\nSSI flag:%d\n", SSI0DataWaiting);
  consoleRingToSsiTransmitRing();
  UARTprintf("getSSITransmitBuffer: ");
  int uartChar;
  while ((uartChar = getSSITransmitBuffer(0)) != -1) {
    UARTprintf("%d ", uartChar);
  }
  UARTprintf("\n");
  dumpRingStorage();
  IntMasterEnable();
}

void tickBridge() {  // r5 and r6: the full round trip
  if constexpr (kTracesReadBack) {
    UARTprintf("\nSSI Receive Flag:%d\n", SSI0DataWaiting);
  }
  consoleRingToSsiTransmitRing();
  UARTprintf("getSSITransmitBuffer: ");
  unsigned int ssiCharsSent = 0;
  int uartChar;
  while ((uartChar = getSSITransmitBuffer(0)) != -1) {
    UARTprintf("%d ", uartChar);
    SSIDataPut(SSI0_BASE, static_cast<uint32_t>(uartChar));
    ++ssiCharsSent;
  }
  UARTprintf("\n");
  dumpRingStorage();
  waitWhileSsiBusy();
  if constexpr (kTracesReadBack) {
    UARTprintf("\nReceived:\n  ");
  }
  readBackIntoSsiReceiveRing(ssiCharsSent);
  if constexpr (kTracesReadBack) {
    UARTprintf("\n");
  }
  UARTprintf("getSSIReceivedBuffer: ");
  while ((uartChar = getSSIReceivedBuffer(0)) != -1) {
    UARTprintf("%c", uartChar);
    if constexpr (kTracesFlagPerByte) {
      UARTprintf("(%d)", SSI0DataWaiting);
    }
  }
  if constexpr (kTracesFlagPerByte) {
    UARTprintf("\n");
    UARTprintf("\n");
  }
  IntMasterEnable();
}

void tickSpiOnly() {  // r7: silent apart from the receive flag between two dashes
  UARTprintf("-");
  // The suite fills the transmit ring from thread mode; nothing may come between draining it and
  // storing the echoes.
  IntMasterDisable();
  unsigned int ssiCharsSent = 0;
  int uartChar;
  while ((uartChar = getSSITransmitBuffer(0)) != -1) {
    SSIDataPut(SSI0_BASE, static_cast<uint32_t>(uartChar));
    ++ssiCharsSent;
  }
  waitWhileSsiBusy();
  readBackIntoSsiReceiveRing(ssiCharsSent);
  UARTprintf("%d", SSI0DataWaiting);
  IntMasterEnable();
  UARTprintf("-");
}

}  // namespace

// Each body ends the tick itself, interrupts enabled again, so the handler leaves by a jump into
// it and adds no frame of its own to the deepest chain of the stack.
extern "C" void Timer0IntHandler(void) {
  TimerIntClear(TIMER0_BASE, TIMER_INT_TIMEOUT_A);
  if constexpr (kTickBody == TickBody::patternThenEcho) {
    tickEchoConsole();
  } else if constexpr (kTickBody == TickBody::patternThenBuffer) {
    tickBufferConsole();
  } else if constexpr (kTickBody == TickBody::roundTrip) {
    tickBridge();
  } else {
    tickSpiOnly();
  }
}
