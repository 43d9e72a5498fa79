// System clock and peripheral clock gates.
//
// The clock word has RCC's layout: oscillator source, crystal, PLL bypass and power-down, system
// divider. A word with USERCC2 (bit 31) hands the clock to RCC2, whose fields it then carries in
// their RCC2 places (DIV400, SYSDIV2 with SYSDIV2LSB, PWRDN2, BYPASS2, OSCSRC2): RCC keeps only
// its oscillator fields from it. A word that selects the PLL gets it powered up and locked while
// the clock still runs from the oscillator, then hands the clock over; one that bypasses it leaves
// it powered down.
#include "hw/driver.h"
#include "regs.h"

using namespace regs::sysctl;

namespace {

// The clock-word fields RCC takes; every other RCC bit keeps its value.
constexpr uint32_t CLOCK_FIELDS =
    RCC_MOSCDIS | RCC_OSCSRC | RCC_XTAL | RCC_BYPASS | RCC_PWRDN | RCC_USESYSDIV | RCC_SYSDIV;
constexpr uint32_t OSCILLATOR_FIELDS = RCC_MOSCDIS | RCC_OSCSRC | RCC_XTAL;
// The word's oscillator source is RCC's two bits: bit 6, OSCSRC2's top, is the word's XTAL.
constexpr uint32_t RCC2_FIELDS = RCC2_USERCC2 | RCC2_DIV400 | RCC2_SYSDIV2 | RCC2_SYSDIV2LSB |
                                 RCC2_PWRDN2 | RCC2_BYPASS2 | RCC_OSCSRC;

// Polls of a status bit before giving up: about 100 ms at 16 MHz, far more than a crystal needs to
// start or the PLL to lock, and still a boot that ends when either never comes.
constexpr uint32_t STATUS_POLLS = 1u << 18;

bool statusSet(uint32_t bit) {
  for (uint32_t polls = STATUS_POLLS; polls != 0u; --polls) {
    if ((hwRead32(RIS) & bit) != 0u) {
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
  // The power-up bit is clear after reset and only this operation starts the oscillator, so a set
  // bit means the start just requested has finished.
  if ((clockWord & RCC_MOSCDIS) == 0u && (rcc & RCC_MOSCDIS) != 0u) {
    rcc &= ~RCC_MOSCDIS;
    hwWrite32(RCC, rcc);
    // A core clocked from a dead crystal stops for good; staying on the current source keeps the
    // part running, and SysCtlClockGet then reports the clock it really has.
    if (!statusSet(RIS_MOSC_UP)) {
      return;
    }
  }
  const bool useRcc2 = (clockWord & RCC2_USERCC2) != 0u;
  const bool pll = (clockWord & RCC_BYPASS) == 0u;
  uint32_t merged = rcc ^ ((rcc ^ clockWord) & (useRcc2 ? OSCILLATOR_FIELDS : CLOCK_FIELDS));
  if (!pll && !useRcc2) {
    merged |= RCC_PWRDN;
  }
  hwWrite32(RCC, merged | RCC_BYPASS);
  const uint32_t rcc2Before = hwRead32(RCC2);
  const uint32_t rcc2 = useRcc2 ? (rcc2Before & ~(RCC2_FIELDS | RCC2_OSCSRC2)) |
                                      (clockWord & RCC2_FIELDS) | RCC2_BYPASS2
                                : rcc2Before & ~RCC2_USERCC2;
  if (rcc2 != rcc2Before) {
    hwWrite32(RCC2, rcc2);
  }
  if (!pll) {
    return;
  }
  // A lock flag left from before says nothing of this start; without a lock the clock stays on
  // the oscillator, which SysCtlClockGet then reports.
  hwWrite32(MISC, RIS_PLL_LOCK);
  if (!statusSet(RIS_PLL_LOCK)) {
    return;
  }
  if (useRcc2) {
    hwWrite32(RCC2, rcc2 & ~RCC2_BYPASS2);
  } else {
    hwWrite32(RCC, merged & ~RCC_BYPASS);
  }
}

// The rate RCC and RCC2 give: the PLL's 400 MHz (halved but for DIV400) or the oscillator's, by
// the system divider where one applies (the PLL always divides through RCC2, an oscillator only
// with USESYSDIV). The divider is read in halves, {SYSDIV, 0} or {SYSDIV2, SYSDIV2LSB}, as
// DIV400 counts it. 0 stands for a rate this layer cannot know: the low-frequency oscillator's,
// imprecise by design; RCC2's sources above it, which this layer never selects, read as RCC's.
uint32_t SysCtlClockGet(void) {
  static constexpr uint32_t kSourceHz[] = {CRYSTAL_HZ, INTERNAL_OSC_HZ, INTERNAL_OSC_HZ / 4u, 0u};
  const uint32_t rcc = hwRead32(RCC);
  const uint32_t rcc2 = hwRead32(RCC2);
  const bool useRcc2 = (rcc2 & RCC2_USERCC2) != 0u;
  const uint32_t fields = useRcc2 ? rcc2 : rcc;
  const uint32_t halves =
      useRcc2 ? (rcc2 & (RCC2_SYSDIV2 | RCC2_SYSDIV2LSB)) >> 22 : (rcc & RCC_SYSDIV) >> 22;
  bool divided = (rcc & RCC_USESYSDIV) != 0u;
  uint32_t hz = PLL_HZ / 2u;
  if ((fields & RCC_BYPASS) != 0u) {
    hz = kSourceHz[(fields & RCC_OSCSRC) >> RCC_OSCSRC_SHIFT];
  } else if (useRcc2) {
    if ((rcc2 & RCC2_DIV400) != 0u) {
      return PLL_HZ / (halves + 1u);
    }
    divided = true;
  }
  return divided ? hz / ((halves >> 1) + 1u) : hz;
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
