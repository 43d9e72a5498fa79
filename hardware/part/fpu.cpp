// Floating-point context handling on exception entry.
#include "hw/driver.h"
#include "regs.h"

using namespace regs::core;

// Automatic saving with lazy stacking: an interrupt reserves room for the floating-point registers
// but only stores them if the handler itself uses the unit.
void FPULazyStackingEnable(void) {
  hwWrite32(FPCCR, hwRead32(FPCCR) | FPCCR_ASPEN | FPCCR_LSPEN);
}
