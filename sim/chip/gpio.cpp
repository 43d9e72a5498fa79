#include "chip/gpio.h"

#include "chip/chip.h"

namespace sim {

namespace {

constexpr std::uint32_t DIR = 0x400, AFSEL = 0x420, DR2R = 0x500, DR4R = 0x504, DR8R = 0x508,
                        ODR = 0x50C, PUR = 0x510, PDR = 0x514, SLR = 0x518, DEN = 0x51C,
                        AMSEL = 0x528, PCTL = 0x52C;
constexpr std::uint32_t kPins = 0xFFu;

constexpr Register kRegisters[] = {
    {DIR, "DIR", kPins, Access::readWrite},     {AFSEL, "AFSEL", kPins, Access::readWrite},
    {DR2R, "DR2R", kPins, Access::readWrite},   {DR4R, "DR4R", kPins, Access::readWrite},
    {DR8R, "DR8R", kPins, Access::readWrite},   {ODR, "ODR", kPins, Access::readWrite},
    {PUR, "PUR", kPins, Access::readWrite},     {PDR, "PDR", kPins, Access::readWrite},
    {SLR, "SLR", kPins, Access::readWrite},     {DEN, "DEN", kPins, Access::readWrite},
    {AMSEL, "AMSEL", kPins, Access::readWrite}, {PCTL, "PCTL", 0xFFFFFFFFu, Access::readWrite},
};

// PA0 and PA1 carry UART0 from reset; every pad drives 2 mA.
constexpr std::uint32_t kPctlReset = 0x00000011u;
constexpr std::uint32_t kDr2rReset = 0xFFu;

}  // namespace

Gpio::Gpio(Chip& chip) : Peripheral(chip, "GPIO A", kPortA, kRegisters) {}

void Gpio::reset() {
  dir_ = afsel_ = dr4r_ = dr8r_ = odr_ = pur_ = pdr_ = slr_ = den_ = amsel_ = 0;
  dr2r_ = kDr2rReset;
  pctl_ = kPctlReset;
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
