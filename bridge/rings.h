// The three four-slot rings, the two data-waiting flags and the ring functions.
//
// Positions are pointers into their ring's storage; slot index 4 (one past the last slot) is a
// parked position that stands for slot 0. One slot always stays free, so equal positions (mod 4)
// mean empty and a ring holds at most three items. Each position has exactly one writing context.
// Everything here is shared between interrupt handlers and thread mode, hence volatile: every use
// reads memory afresh.
#pragma once

#include <stddef.h>
#include <stdint.h>

inline constexpr ptrdiff_t kRingSlots = 4;
static_assert((kRingSlots & (kRingSlots - 1)) == 0, "slot arithmetic relies on a power of two");

extern "C" {

extern volatile uint32_t UART0DataWaiting;
extern volatile uint32_t SSI0DataWaiting;
extern volatile uint8_t uart0DataReceived[kRingSlots];
extern volatile uint32_t ssi0DataReceived[kRingSlots];
extern volatile uint32_t ssi0DataToTransfer[kRingSlots];
extern volatile uint32_t* volatile ssi0ReceivingNewLocation;
extern volatile uint32_t* volatile ssi0ReadLocation;
extern volatile uint32_t* volatile ssi0CurrentSendingLocation;
extern volatile uint32_t* volatile ssi0BufferWriteLocation;
extern volatile uint8_t* volatile uart0ReceivingNewLocation;
extern volatile uint8_t* volatile uart0ReadLocation;

// Suite entries run so far (bridge-r7 only).
extern int32_t tests_run;

int getUARTBuffer(int uartNum);
int putSSIReceivedBuffer(int ssiNum, uint8_t incomingChar);
int getSSIReceivedBuffer(int ssiNum);
int putSSITransmitBuffer(int ssiNum, const uint8_t* charsToBuffer, unsigned int sizeToBuffer);
int getSSITransmitBuffer(int ssiNum);

}  // extern "C"

// Slot indices are compared modulo 4, so a parked position (index 4) compares as slot 0. Two
// indices agree modulo 4 exactly when their difference does, which unsigned arithmetic gets
// without a division.
inline bool ringEmpty(ptrdiff_t writeIndex, ptrdiff_t readIndex) {
  return (static_cast<size_t>(writeIndex - readIndex) & (kRingSlots - 1)) == 0;
}

inline bool ringFull(ptrdiff_t writeIndex, ptrdiff_t readIndex) {
  return (static_cast<size_t>(writeIndex + 1 - readIndex) & (kRingSlots - 1)) == 0;
}

// The consumer's side shared by the three getters: wrap a parked read position to slot 0, then
// take the next item, or find the ring empty, return -1 and clear its data-waiting flag if it has
// one. Only the read position is written, and only after the item has been read.
template <typename Slot>
int ringTake(volatile Slot* volatile& read, volatile Slot* volatile const& write,
             volatile Slot* storage, volatile uint32_t* flag) {
  if (read == storage + kRingSlots) {
    read = storage;
  }
  volatile Slot* position = read;
  if (ringEmpty(write - storage, position - storage)) {
    if (flag != nullptr) {
      *flag = 0;
    }
    return -1;
  }
  int value = static_cast<int>(*position & 0xFFu);
  read = position + 1;  // after slot 3 it parks
  return value;
}

// The producer's side of the two receive rings: store the byte, then advance the write position,
// going from slot 3 straight to slot 0 (these writers never park). False, storing nothing, when
// the ring is full.
template <typename Slot>
bool ringPutWrapping(volatile Slot* volatile& write, volatile Slot* volatile const& read,
                     volatile Slot* storage, uint8_t byte) {
  volatile Slot* position = write;
  if (ringFull(position - storage, read - storage)) {
    return false;
  }
  *position = byte;
  ++position;
  write = position == storage + kRingSlots ? storage : position;
  return true;
}
