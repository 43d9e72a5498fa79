// General-purpose timer, used as one full-width timer.
//
// Configuration value: bits 1:0 are subtimer A's mode (1 one-shot, 2 periodic) and the timer is
// always set up as one 32-bit timer (CFG 0); the higher bits are not decoded. The firmware's only
// value, 0x22, is therefore one full-width periodic timer. In that mode subtimer A's registers run
// the whole timer, which is why only the A load register is mapped.
#include "hw/driver.h"
#include "regs.h"

using namespace regs::timer;

static_assert(TIMER0 == TIMER0_BASE, "register map and driver interface disagree on timer 0");
static_assert(SELECT_A == TIMER_A, "register map and driver interface disagree on subtimer A");
// TimerEnable takes the enable bits straight out of the selector.
static_assert((TIMER_A & (CTL_TAEN | CTL_TBEN)) == CTL_TAEN &&
                  (TIMER_B & (CTL_TAEN | CTL_TBEN)) == CTL_TBEN,
              "subtimer selectors no longer cover their enable bits");

void TimerConfigure(uint32_t base, uint32_t config) {
  // Both subtimers stopped and every control at its reset value before the mode changes.
  hwWrite32(base + CTL, 0u);
  hwWrite32(base + CFG, CFG_FULL_WIDTH);
  hwWrite32(base + TAMR, config & TAMR_MODE);
}

void TimerLoadSet(uint32_t base, uint32_t timer, uint32_t value) {
  if ((timer & SELECT_A) != 0u) {
    hwWrite32(base + TAILR, value);
  }
}

void TimerEnable(uint32_t base, uint32_t timer) {
  hwWrite32(base + CTL, hwRead32(base + CTL) | (timer & (CTL_TAEN | CTL_TBEN)));
}

void TimerIntEnable(uint32_t base, uint32_t flags) {
  hwWrite32(base + IMR, hwRead32(base + IMR) | flags);
}

void TimerIntClear(uint32_t base, uint32_t flags) {
  hwWrite32(base + ICR, flags);
}
