// Synchronous serial port driver operations.
//
// Protocol value: bit 0 clock idle high (SPO), bit 1 data captured on the second edge (SPH); frames
// are always Motorola format. So 0 is mode 0, the firmware's only value. Mode value: 0 master,
// anything else slave.
#include "hw/driver.h"
#include "regs.h"

using namespace regs::ssi;

static_assert(SSI0 == SSI0_BASE, "register map and driver interface disagree on SSI0");
static_assert(CR1 == SSI_CR1_OFFSET && CR1_LBM == SSI_CR1_LOOPBACK,
              "register map and driver interface disagree on the loopback bit");

// The bit rate is the fastest the prescalers reach without exceeding the one asked for: bit time =
// CPSR * (1 + SCR) clocks with the smallest even CPSR that lets SCR fit. A device on the bus may
// not take a faster clock than asked for. The firmware's 16 MHz to 1 MHz is exact: CPSR 2, SCR 7.
void SSIConfigSetExpClk(uint32_t base, uint32_t clockHz, uint32_t protocol, uint32_t mode,
                        uint32_t bitRate, uint32_t dataWidth) {
  // Control register 1 written whole: port disabled (SSE clear), loopback off, master or slave.
  hwWrite32(base + CR1, mode != SSI_MODE_MASTER ? CR1_MS : 0u);

  const uint32_t clocksPerBit = (clockHz + bitRate - 1u) / bitRate;  // rounded up
  uint32_t cpsr = CPSR_MIN;
  while (cpsr < CPSR_MAX && clocksPerBit > cpsr * (SCR_MAX + 1u)) {
    cpsr += 2u;
  }
  uint32_t scr = (clocksPerBit - 1u) / cpsr;
  if (scr > SCR_MAX) {  // slower than the prescalers can go: the slowest rate they have
    scr = SCR_MAX;
  }
  hwWrite32(base + CPSR, cpsr);
  hwWrite32(base + CR0, (scr << CR0_SCR_SHIFT) | ((protocol & 3u) << CR0_SPO_SHIFT) |
                            ((dataWidth - 1u) & CR0_DSS));
}

void SSIEnable(uint32_t base) {
  hwWrite32(base + CR1, hwRead32(base + CR1) | CR1_SSE);
}

// Waits for room however long it takes: an enabled port always drains its transmit FIFO.
void SSIDataPut(uint32_t base, uint32_t data) {
  while ((hwRead32(base + SR) & SR_TNF) == 0u) {
  }
  hwWrite32(base + DR, data);
}

int32_t SSIDataGetNonBlocking(uint32_t base, uint32_t* data) {
  if ((hwRead32(base + SR) & SR_RNE) == 0u) {
    return 0;
  }
  *data = hwRead32(base + DR);
  return 1;
}

// Waits for as long as it takes: every call follows a frame the caller has sent.
void SSIDataGet(uint32_t base, uint32_t* data) {
  while ((hwRead32(base + SR) & SR_RNE) == 0u) {
  }
  *data = hwRead32(base + DR);
}

// BSY covers both a frame being shifted and frames still queued for sending.
bool SSIBusy(uint32_t base) {
  return (hwRead32(base + SR) & SR_BSY) != 0u;
}
