// Interrupt controller and the processor's interrupt mask.
#include "hw/driver.h"
#include "regs.h"

using namespace regs::core;

// System exceptions (entries below 16) are not gated by the controller; they are ignored here.
void IntEnable(uint32_t interruptNumber) {
  if (interruptNumber < FIRST_INTERRUPT_ENTRY) {
    return;
  }
  const uint32_t irq = interruptNumber - FIRST_INTERRUPT_ENTRY;
  // Set-enable registers ignore written zeros, so a plain write touches no other interrupt.
  hwWrite32(NVIC_ISER0 + (irq / 32u) * 4u, 1u << (irq % 32u));
}

void IntMasterEnable(void) {
  hwCpsie();
}

void IntMasterDisable(void) {
  hwCpsid();
}
