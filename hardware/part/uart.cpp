// UART driver operations. The console formatter on top of UARTCharPut lives elsewhere.
#include "hw/driver.h"
#include "regs.h"

using namespace regs::uart;

static_assert(UART0 == UART0_BASE, "register map and driver interface disagree on UART0");

// Leaves the UART disabled; UARTEnable starts it.
void UARTConfigSetExpClk(uint32_t base, uint32_t clockHz, uint32_t baud, uint32_t config) {
  // Disabling a UART cuts off the character on the line: a running one first finishes sending.
  if ((hwRead32(base + CTL) & CTL_UARTEN) != 0u) {
    while ((hwRead32(base + FR) & FR_BUSY) != 0u) {
    }
  }
  // Control at zero: stopped, transmitter and receiver off, so the line settings may change.
  hwWrite32(base + CTL, 0u);
  // clock / (16 * baud) in 64ths, rounded: IBRD is the whole part, FBRD the 64ths. clockHz * 4
  // stays within 32 bits for any clock up to 1 GHz.
  const uint32_t divisor = (clockHz * 4u + baud / 2u) / baud;
  hwWrite32(base + IBRD, divisor >> FBRD_BITS);
  hwWrite32(base + FBRD, divisor & ((1u << FBRD_BITS) - 1u));
  // Writing LCRH also makes the new divisor take effect.
  hwWrite32(base + LCRH, config | LCRH_FEN);
}

void UARTEnable(uint32_t base) {
  hwWrite32(base + LCRH, hwRead32(base + LCRH) | LCRH_FEN);
  hwWrite32(base + CTL, hwRead32(base + CTL) | CTL_UARTEN | CTL_TXE | CTL_RXE);
}

void UARTIntEnable(uint32_t base, uint32_t sources) {
  hwWrite32(base + IM, hwRead32(base + IM) | sources);
}

uint32_t UARTIntStatus(uint32_t base, bool masked) {
  return hwRead32(base + (masked ? MIS : RIS));
}

void UARTIntClear(uint32_t base, uint32_t sources) {
  hwWrite32(base + ICR, sources);
}

bool UARTCharsAvail(uint32_t base) {
  return (hwRead32(base + FR) & FR_RXFE) == 0u;
}

// The whole data word: the character in bits 7:0, its receive errors in bits 11:8.
int32_t UARTCharGetNonBlocking(uint32_t base) {
  if ((hwRead32(base + FR) & FR_RXFE) != 0u) {
    return -1;
  }
  return static_cast<int32_t>(hwRead32(base + DR) & 0xFFFu);
}

// Waits for as long as the transmit FIFO stays full: console output is blocking by design.
void UARTCharPut(uint32_t base, unsigned char data) {
  while ((hwRead32(base + FR) & FR_TXFF) != 0u) {
  }
  hwWrite32(base + DR, data);
}
