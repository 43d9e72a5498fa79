#include "chip/gpio.h"

#include "chip/chip.h"

namespace sim {

namespace {

constexpr std::uint32_t DIR = 0x400, AFSEL = 0x420, DR2R = 0x500, DR4R = 0x504, DR8R = 0x508,
                        ODR = 0x50C, PUR = 0x510, PDR = 0x514, SLR = 0x518, DEN = 0x51C,
                        AMSEL = 0x528, PCTL = 0x52C;
constexpr std::uint32_t kPins = 0xFFu;

// PA0 and PA1 carry UART0 from reset; every pad drives 2 mA.
constexpr std::uint32_t kPctlReset = 0x00000011u;
constexpr std::uint32_t kDr2rReset = 0xFFu;

// Direction and the pad's electrical settings change nothing the model shows: with AFSEL set the
// peripheral drives the pin, and the data registers are not modelled.
constexpr Register kRegisters[] = {
    {DIR, "DIR", Access::readWrite, 0, kPins, kPins},
    {AFSEL, "AFSEL", Access::readWrite, 0, kPins, kPins},
    {DR2R, "DR2R", Access::readWrite, kDr2rReset, kPins, kPins},
    {DR4R, "DR4R", Access::readWrite, 0, kPins, kPins},
    {DR8R, "DR8R", Access::readWrite, 0, kPins, kPins},
    {ODR, "ODR", Access::readWrite, 0, kPins, kPins},
    {PUR, "PUR", Access::readWrite, 0, kPins, kPins},
    {PDR, "PDR", Access::readWrite, 0, kPins, kPins},
    {SLR, "SLR", Access::readWrite, 0, kPins, kPins},
    {DEN, "DEN", Access::readWrite, 0, kPins, kPins},
    {AMSEL, "AMSEL", Access::readWrite, 0, kPins, kPins},
    {PCTL, "PCTL", Access::readWrite, kPctlReset, 0xFFFFFFFFu, 0xFFFFFFFFu},
};

}  // namespace

Gpio::Gpio(Chip& chip) : Peripheral(chip, "GPIO A", kPortA, kRegisters) {}

void Gpio::reset() {
  for (const Register& r : kRegisters)
    slot(r.offset) = r.reset;
}

std::uint32_t& Gpio::slot(std::uint32_t offset) {
  switch (offset) {
    case DIR:
      return dir_;
    case AFSEL:
      return afsel_;
    case DR2R:
      return dr2r_;
    case DR4R:
      return dr4r_;
    case DR8R:
      return dr8r_;
    case ODR:
      return odr_;
    case PUR:
      return pur_;
    case PDR:
      return pdr_;
    case SLR:
      return slr_;
    case DEN:
      return den_;
    case AMSEL:
      return amsel_;
    default:
      return pctl_;
  }
}

std::uint32_t Gpio::read(const Register& reg, bool) {
  return slot(reg.offset);
}

void Gpio::write(const Register& reg, std::uint32_t value) {
  // A pad has one drive strength: setting it in one register clears it in the other two.
  switch (reg.offset) {
    case DR2R:
      dr4r_ &= ~value;
      dr8r_ &= ~value;
      break;
    case DR4R:
      dr2r_ &= ~value;
      dr8r_ &= ~value;
      break;
    case DR8R:
      dr2r_ &= ~value;
      dr4r_ &= ~value;
      break;
    default:
      break;
  }
  slot(reg.offset) = value;
}

bool Gpio::routed(unsigned pin, unsigned function) const {
  const std::uint32_t bit = 1u << pin;
  return (afsel_ & bit) != 0 && (den_ & bit) != 0 && ((pctl_ >> (pin * 4)) & 0xFu) == function;
}

}  // namespace sim
