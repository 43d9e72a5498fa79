// The ring functions. Every producer stores the byte before it stores the advanced position, and
// every position is one aligned word written in one store, so a consumer in another context never
// sees a byte that is not there yet.
#include "rings.h"
#include "revision.h"

#include "hw/console.h"

extern "C" int getUARTBuffer(int uartNum) {
  if (uartNum != 0) {
    return -1;
  }
  return ringTake(uart0ReadLocation, uart0ReceivingNewLocation, uart0DataReceived,
                  &UART0DataWaiting);
}

extern "C" int putSSIReceivedBuffer(int ssiNum, uint8_t incomingChar) {
  // Every caller passes port 0; refusing the others keeps this in line with the other four.
  if (ssiNum != 0) {
    return -1;
  }
  if (!ringPutWrapping(ssi0ReceivingNewLocation, ssi0ReadLocation, ssi0DataReceived,
                       incomingChar)) {
    if constexpr (kReportsFullSsiReceiveRing) {
      UARTprintf("\nSSI Buffer hit limit without read.\n");
    }
    return -1;  // the flag stays as it was
  }
  SSI0DataWaiting = 1;
  return 0;
}

extern "C" int getSSIReceivedBuffer(int ssiNum) {
  if (ssiNum != 0) {
    return -1;
  }
  return ringTake(ssi0ReadLocation, ssi0ReceivingNewLocation, ssi0DataReceived, &SSI0DataWaiting);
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
  // No flag belongs to the transmit ring.
  return ringTake(ssi0CurrentSendingLocation, ssi0BufferWriteLocation, ssi0DataToTransfer,
                  static_cast<volatile uint32_t*>(nullptr));
}
