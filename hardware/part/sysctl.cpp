// System clock and peripheral clock gates.
//
// Only oscillator clocks are supported: the images never run the PLL, so SysCtlClockSet keeps it
// bypassed and powered down whatever the clock word says, and SysCtlClockGet never has to know its
// frequency. RCC2 is left at its reset state (USERCC2 clear), so RCC alone decides the clock. The
// XTAL field tells the chip which crystal the board carries; the clock word names the board's.
#include "hw/driver.h"
#include "regs.h"

using namespace regs::sysctl;

namespace {

// The clock-word fields SysCtlClockSet copies into RCC; every other RCC bit keeps its value.
constexpr uint32_t CLOCK_FIELDS =
    RCC_MOSCDIS | RCC_OSCSRC | RCC_XTAL | RCC_BYPASS | RCC_PWRDN | RCC_USESYSDIV | RCC_SYSDIV;

// Polls of the oscillator status before giving up: about 100 ms at 16 MHz, far more than a crystal
// needs to start, and still a boot that ends when the crystal is missing or broken.
constexpr uint32_t CRYSTAL_START_POLLS = 1u << 18;

// The power-up bit is clear after reset and only SysCtlClockSet starts the oscillator, so a set bit
// means the start just requested has finished.
bool crystalStarted() {
  for (uint32_t polls = CRYSTAL_START_POLLS; polls != 0u; --polls) {
    if ((hwRead32(RIS) & RIS_MOSC_UP) != 0u) {
      return true;
    }
  }
  return false;
}

// Gating register of a peripheral identifier: bits 31:28 count words from RCGC0.
uint32_t gateRegister(uint32_t peripheral) {
  return RCGC0 + ((peripheral >> 28) << 2);
}

uint32_t gateMask(uint32_t peripheral) {
  return (peripheral & 0xFFFFu) << ((peripheral >> 16) & 0x1Fu);
}

}  // namespace

void SysCtlClockSet(uint32_t clockWord) {
  uint32_t rcc = hwRead32(RCC);
  if ((clockWord & RCC_MOSCDIS) == 0u && (rcc & RCC_MOSCDIS) != 0u) {
    rcc &= ~RCC_MOSCDIS;
    hwWrite32(RCC, rcc);
    // A core clocked from a dead crystal stops for good; staying on the current source keeps the
    // part running, and SysCtlClockGet then reports the clock it really has.
    if (!crystalStarted()) {
      return;
    }
  }
  const uint32_t merged =
      rcc ^ ((rcc ^ clockWord) & CLOCK_FIELDS);  // the word's fields, RCC's rest
  hwWrite32(RCC, merged | RCC_BYPASS | RCC_PWRDN);
}

// The rate of the source RCC selects: the board's crystal or the internal oscillator (whole or
// divided by 4). 0 stands for a rate this layer cannot know: the low-frequency oscillator's
// (imprecise by design), or the PLL's, which SysCtlClockSet never selects.
uint32_t SysCtlClockGet(void) {
  static constexpr uint32_t kSourceHz[] = {CRYSTAL_HZ, INTERNAL_OSC_HZ, INTERNAL_OSC_HZ / 4u, 0u};
  const uint32_t rcc = hwRead32(RCC);
  if ((rcc & RCC_BYPASS) == 0u) {
    return 0u;
  }
  uint32_t hz = kSourceHz[(rcc & RCC_OSCSRC) >> RCC_OSCSRC_SHIFT];
  if ((rcc & RCC_USESYSDIV) != 0u) {
    hz /= ((rcc & RCC_SYSDIV) >> RCC_SYSDIV_SHIFT) + 1u;
  }
  return hz;
}

// Identifiers name RCGC0 to RCGC2 only (bits 31:28 = 0..2).
void SysCtlPeripheralEnable(uint32_t peripheral) {
  const uint32_t gate = gateRegister(peripheral);
  hwWrite32(gate, hwRead32(gate) | gateMask(peripheral));
  // The peripheral answers 3 system clocks after its gate opens. Reading the gate back waits until
  // the write has reached the bus, and each further bus read takes more than one clock.
  for (uint32_t reads = 0u; reads < 3u; ++reads) {
    (void)hwRead32(gate);
  }
}

// The capability registers sit beside the gates: DC1 for RCGC0, DC2 for RCGC1, DC4 for RCGC2.
bool SysCtlPeripheralPresent(uint32_t peripheral) {
  const uint32_t index = peripheral >> 28;
  const uint32_t caps = index == 2u ? DC4 : DC1 + (index << 2);
  return (hwRead32(caps) & gateMask(peripheral)) != 0u;
}
