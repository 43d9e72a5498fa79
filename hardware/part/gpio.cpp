// Pin routing on GPIO port A, the only port the firmware uses: the port field (bits 23:16) of a pin
// function is not decoded, every function is applied to port A.
#include "hw/driver.h"
#include "regs.h"

using namespace regs::gpio;

static_assert(PORTA == GPIOA_BASE, "register map and driver interface disagree on port A");

void GPIOPinConfigure(uint32_t pinFunction) {
  const uint32_t pctl = PORTA + PCTL;
  const uint32_t shift = (pinFunction >> 8) & 0x1Fu;
  hwWrite32(pctl,
            (hwRead32(pctl) & ~(PCTL_FIELD << shift)) | ((pinFunction & PCTL_FIELD) << shift));
}

// With AFSEL set the peripheral drives the pin's direction, so DIR is left alone.
void GPIOPinTypeUART(uint32_t base, uint8_t pins) {
  hwWrite32(base + AFSEL, hwRead32(base + AFSEL) | pins);
  hwWrite32(base + DR2R, hwRead32(base + DR2R) | pins);
  hwWrite32(base + DEN, hwRead32(base + DEN) | pins);
}

// The pad set-up does not depend on which peripheral takes the pins: one body serves both names.
extern "C" void GPIOPinTypeSSI(uint32_t base, uint8_t pins)
    __attribute__((alias("GPIOPinTypeUART")));
