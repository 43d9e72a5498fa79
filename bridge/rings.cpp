// The ring functions. Every producer stores the byte before it stores the advanced position, and
// every position is one aligned word written in one store, so a consumer in another context never
// sees a byte that is not there yet.
#include "revision.h"
#include "rings.h"

#include "hw/console.h"

extern "C" int getUARTBuffer(int uartNum) {
  if (uartNum != 0) {
    return -1;
  }
  if (uart0ReadLocation == &uart0DataReceived[kRingSlots]) {
    uart0ReadLocation = &uart0DataReceived[0];
  }
  volatile uint8_t* read = uart0ReadLocation;
  if (ringEmpty(uart0ReceivingNewLocation - uart0DataReceived, read - uart0DataReceived)) {
    UART0DataWaiting = 0;
    return -1;
  }
  int value = *read;
  uart0ReadLocation = read + 1;  // after slot 3 it parks
  return value;
}

extern "C" int putSSIReceivedBuffer(int ssiNum, uint8_t incomingChar) {
  // Every caller passes port 0; refusing the others keeps this in line with the other four.
  if (ssiNum != 0) {
    return -1;
  }
  volatile uint32_t* write = ssi0ReceivingNewLocation;
  if (ringFull(write - ssi0DataReceived, ssi0ReadLocation - ssi0DataReceived)) {
    if constexpr (kReportsFullSsiReceiveRing) {
      UARTprintf("\nSSI Buffer hit limit without read.\n");
    }
    return -1;
  }
  *write = incomingChar;
  ++write;
  // This writer never parks.
  ssi0ReceivingNewLocation = write == &ssi0DataReceived[kRingSlots] ? &ssi0DataReceived[0] : write;
  SSI0DataWaiting = 1;
  return 0;
}

extern "C" int getSSIReceivedBuffer(int ssiNum) {
  if (ssiNum != 0) {
    return -1;
  }
  if (ssi0ReadLocation == &ssi0DataReceived[kRingSlots]) {
    ssi0ReadLocation = &ssi0DataReceived[0];
  }
  volatile uint32_t* read = ssi0ReadLocation;
  if (ringEmpty(ssi0ReceivingNewLocation - ssi0DataReceived, read - ssi0DataReceived)) {
    SSI0DataWaiting = 0;
    return -1;
  }
  int value = static_cast<int>(*read & 0xFFu);
  ssi0ReadLocation = read + 1;  // after slot 3 it parks
  return value;
}

extern "C" int putSSITransmitBuffer(int ssiNum, const uint8_t* charsToBuffer,
                                    unsigned int sizeToBuffer) {
  unsigned int charsTransferred = 0;
  if (ssiNum != 0) {
    return 0;
  }
  // The reader may run in between (the tick preempts thread mode); judging against the position
  // it had at entry can only make the ring look fuller than it is, never emptier.
  ptrdiff_t readIndex = ssi0CurrentSendingLocation - ssi0DataToTransfer;
  while (!ringFull(ssi0BufferWriteLocation - ssi0DataToTransfer, readIndex) &&
         charsTransferred < sizeToBuffer) {
    volatile uint32_t* write = ssi0BufferWriteLocation;
    if (write == &ssi0DataToTransfer[kRingSlots]) {
      write = &ssi0DataToTransfer[0];
    }
    *write = charsToBuffer[charsTransferred];
    // Stored after each byte, so a reader sees every byte already counted.
    ssi0BufferWriteLocation = write + 1;  // after slot 3 it parks
    ++charsTransferred;
  }
  return static_cast<int>(charsTransferred);
}

extern "C" int getSSITransmitBuffer(int ssiNum) {
  if (ssiNum != 0) {
    return -1;
  }
  if (ssi0CurrentSendingLocation == &ssi0DataToTransfer[kRingSlots]) {
    ssi0CurrentSendingLocation = &ssi0DataToTransfer[0];
  }
  volatile uint32_t* read = ssi0CurrentSendingLocation;
  if (ringEmpty(ssi0BufferWriteLocation - ssi0DataToTransfer, read - ssi0DataToTransfer)) {
    return -1;
  }
  int value = static_cast<int>(*read & 0xFFu);
  ssi0CurrentSendingLocation = read + 1;  // after slot 3 it parks
  return value;
}
