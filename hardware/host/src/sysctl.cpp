// System control of the model: the clock word, clock gates and what the chip has; also the
// processor's own controls (interrupt controller, interrupt mask, FPU).
#include <algorithm>

#include "hw/driver.h"
#include "model.h"

using namespace hostchip;
using namespace hostchip::detail;

namespace {

std::uint32_t gateRegister(std::uint32_t peripheral) {
  return peripheral >> 28;
}
std::uint32_t gateMask(std::uint32_t peripheral) {
  return (peripheral & 0xFFFFu) << ((peripheral >> 16) & 0x1Fu);
}

// What the chip has, by gating register: the same bits in DC1, DC2 and DC4.
std::uint32_t presentBits(std::uint32_t reg) {
  std::uint32_t bits = 0;
  for (const Peripheral& p : kPeripherals) {
    if (gateRegister(p.gate) == reg)
      bits |= gateMask(p.gate);
  }
  return bits;
}

// The clock a clock word selects, from its RCC fields; faults on settings the board cannot run.
std::uint32_t decodeClock(Model& m, std::uint32_t word) {
  auto bad = [&](const std::string& why) {
    m.fault(kExitFault, "SysCtlClockSet(" + hex(word) + "): " + why);
  };
  if ((word & 0xC0000000u) != 0)
    bad("uses the second clock register, which is not modelled");
  const bool mainOscOff = (word & 0x1u) != 0;
  const std::uint32_t source = (word >> 4) & 0x3u;
  const std::uint32_t crystal = (word >> 6) & 0x1Fu;
  const bool bypass = (word & (1u << 11)) != 0;
  const bool pllOff = (word & (1u << 13)) != 0;
  const bool useDivider = (word & (1u << 22)) != 0;
  const std::uint32_t divider = ((word >> 23) & 0xFu) + 1;

  std::uint64_t hz = 0;
  switch (source) {
    case 0:
      if (mainOscOff)
        bad("selects the main oscillator and switches it off");
      if (crystal != 0x15)
        bad("names crystal field " + hex(crystal) + "; the board's is 16 MHz (0x15)");
      hz = 16'000'000;
      break;
    case 1:
      hz = 16'000'000;
      break;
    case 2:
      hz = 4'000'000;
      break;
    default:
      hz = 30'000;
      break;
  }
  if (!bypass) {
    if (pllOff)
      bad("takes the clock from the PLL while switching the PLL off");
    if (!useDivider)
      bad("runs the PLL's 200 MHz undivided, above the part's 80 MHz");
    hz = 200'000'000;
  }
  if (useDivider)
    hz /= divider;
  if (hz > 80'000'000)
    bad("gives " + std::to_string(hz) + " Hz, above the part's 80 MHz");
  return static_cast<std::uint32_t>(hz);
}

}  // namespace

extern "C" {

void SysCtlClockSet(uint32_t clockWord) {
  Entry e;
  e.m.recordCall("SysCtlClockSet", {clockWord});
  e.m.sys.clockHz = decodeClock(e.m, clockWord);
}

uint32_t SysCtlClockGet(void) {
  Entry e;
  e.m.recordCall("SysCtlClockGet", {});
  return e.m.sys.clockHz;
}

void SysCtlPeripheralEnable(uint32_t peripheral) {
  Entry e;
  e.m.recordCall("SysCtlPeripheralEnable", {peripheral});
  const std::uint32_t reg = gateRegister(peripheral);
  if (reg >= e.m.sys.rcgc.size() || gateMask(peripheral) == 0) {
    e.m.fault(kExitFault,
              "SysCtlPeripheralEnable(" + hex(peripheral) + "): no such peripheral identifier");
  }
  // A gate bit of a peripheral the chip lacks does not stick, as on the part.
  e.m.sys.rcgc[reg] |= gateMask(peripheral) & presentBits(reg);
}

bool SysCtlPeripheralPresent(uint32_t peripheral) {
  Entry e;
  e.m.recordCall("SysCtlPeripheralPresent", {peripheral});
  const std::uint32_t reg = gateRegister(peripheral);
  const std::uint32_t mask = gateMask(peripheral);
  return reg < e.m.sys.rcgc.size() && mask != 0 && (presentBits(reg) & mask) == mask;
}

void GPIOPinConfigure(uint32_t pinFunction) {
  Entry e;
  e.m.recordCall("GPIOPinConfigure", {pinFunction});
  const std::uint32_t port = (pinFunction >> 16) & 0xFFu;
  const std::uint32_t shift = (pinFunction >> 8) & 0xFFu;
  const std::string what = "GPIOPinConfigure(" + hex(pinFunction) + ")";
  if (port != 0)
    e.m.fault(kExitFault,
              what + ": names GPIO port " + std::to_string(port) + ", which the chip model lacks");
  if ((pinFunction & 0xFF0000F0u) != 0 || shift % 4 != 0 || shift > 28) {
    e.m.fault(kExitFault, what + ": not a pin function value");
  }
  e.m.require(Kind::gpio, GPIOA_BASE, "GPIOPinConfigure");
  e.m.gpio.pctl = (e.m.gpio.pctl & ~(0xFu << shift)) | ((pinFunction & 0xFu) << shift);
}

namespace {
// The pins go to their peripheral: alternate function and digital enable are what routing needs.
void handPins(const char* op, uint32_t base, uint8_t pins) {
  Entry e;
  e.m.recordCall(op, {base, pins});
  e.m.require(Kind::gpio, base, op);
  e.m.gpio.afsel |= pins;
  e.m.gpio.den |= pins;
}
}  // namespace

void GPIOPinTypeUART(uint32_t base, uint8_t pins) {
  handPins("GPIOPinTypeUART", base, pins);
}
void GPIOPinTypeSSI(uint32_t base, uint8_t pins) {
  handPins("GPIOPinTypeSSI", base, pins);
}

void IntEnable(uint32_t interruptNumber) {
  Entry e;
  e.m.recordCall("IntEnable", {interruptNumber});
  if (interruptNumber < 16 || interruptNumber >= kVectorCount) {
    e.m.fault(kExitFault, "IntEnable(" + std::to_string(interruptNumber) +
                              "): no such interrupt (entries 16 to 154)");
  }
  e.m.nvic.enabled.set(interruptNumber, true);
}

void IntMasterEnable(void) {
  Entry e;
  e.m.recordCall("IntMasterEnable", {});
  e.m.nvic.primask = false;
}

void IntMasterDisable(void) {
  Entry e;
  e.m.recordCall("IntMasterDisable", {});
  e.m.nvic.primask = true;
}

void FPULazyStackingEnable(void) {
  Entry e;
  // Recorded only: no code of the firmware uses the floating-point unit, so no frame changes.
  e.m.recordCall("FPULazyStackingEnable", {});
}

}  // extern "C"
