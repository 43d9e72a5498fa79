#include "chip/gpio.h"

#include <algorithm>

#include "chip/chip.h"

namespace sim {

namespace {

constexpr std::uint32_t DATA = 0x000, DIR = 0x400, IS = 0x404, IBE = 0x408, IEV = 0x40C, IM = 0x410,
                        RIS = 0x414, MIS = 0x418, ICR = 0x41C, AFSEL = 0x420, DR2R = 0x500,
                        DR4R = 0x504, DR8R = 0x508, ODR = 0x50C, PUR = 0x510, PDR = 0x514,
                        SLR = 0x518, DEN = 0x51C, LOCK = 0x520, CR = 0x524, AMSEL = 0x528,
                        PCTL = 0x52C;
constexpr std::uint32_t kAllPins = 0xFFu;
constexpr std::uint32_t kUnlockKey = 0x4C4F434Bu;

constexpr std::array<std::uint32_t, Gpio::kPorts> kBases{0x40004000u, 0x40005000u, 0x40006000u,
                                                         0x40007000u, 0x40024000u, 0x40025000u};
constexpr std::array<const char*, Gpio::kPorts> kNames{"GPIO A", "GPIO B", "GPIO C",
                                                       "GPIO D", "GPIO E", "GPIO F"};
constexpr std::array<unsigned, Gpio::kPorts> kInterrupts{0, 1, 2, 3, 4, 30};
// The pins whose commit bit is clear after reset (PC0-PC3, PD7, PF0): only theirs can be written.
constexpr std::array<std::uint32_t, Gpio::kPorts> kLockable{0, 0, 0x0F, 0x80, 0, 0x01};

// What a port holds after reset beside the common values: PA0 and PA1 carry UART0 (PCTL);
// PC0-PC3 are the debug port's, handed to it with their pull-ups on.
struct PortReset {
  std::uint32_t afsel, den, pur, pctl;
};
constexpr std::array<PortReset, Gpio::kPorts> kResets{{{0, 0, 0, 0x00000011u},
                                                       {0, 0, 0, 0},
                                                       {0x0F, 0x0F, 0x0F, 0x00001111u},
                                                       {0, 0, 0, 0},
                                                       {0, 0, 0, 0},
                                                       {0, 0, 0, 0}}};

constexpr unsigned kDataRegisters = 256;  // one per address mask

// The table of one port, built once: the data register at each of its 256 addresses comes last,
// so that the others are found quickly.
struct Table {
  static constexpr std::size_t kOthers = 21;
  std::array<Register, kOthers + kDataRegisters> rows{};

  explicit Table(unsigned port) {
    const PortReset& r = kResets[port];
    // The drive strength, slew rate and open drain change no level the model shows but the open
    // drain's: every value is modelled.
    const Register others[kOthers] = {
        {DIR, "DIR", Access::readWrite, 0, kAllPins, kAllPins},
        {IS, "IS", Access::readWrite, 0, kAllPins, kAllPins},
        {IBE, "IBE", Access::readWrite, 0, kAllPins, kAllPins},
        {IEV, "IEV", Access::readWrite, 0, kAllPins, kAllPins},
        {IM, "IM", Access::readWrite, 0, kAllPins, kAllPins},
        {RIS, "RIS", Access::readOnly, 0, 0, 0},
        {MIS, "MIS", Access::readOnly, 0, 0, 0},
        {ICR, "ICR", Access::clearSources, 0, kAllPins, kAllPins},
        {AFSEL, "AFSEL", Access::readWrite, r.afsel, kAllPins, kAllPins},
        {DR2R, "DR2R", Access::readWrite, kAllPins, kAllPins, kAllPins},
        {DR4R, "DR4R", Access::readWrite, 0, kAllPins, kAllPins},
        {DR8R, "DR8R", Access::readWrite, 0, kAllPins, kAllPins},
        {ODR, "ODR", Access::readWrite, 0, kAllPins, kAllPins},
        {PUR, "PUR", Access::readWrite, r.pur, kAllPins, kAllPins},
        {PDR, "PDR", Access::readWrite, 0, kAllPins, kAllPins},
        {SLR, "SLR", Access::readWrite, 0, kAllPins, kAllPins},
        {DEN, "DEN", Access::readWrite, r.den, kAllPins, kAllPins},
        // Reads 1 while locked; any value but the key locks it.
        {LOCK, "LOCK", Access::data, 1, 0xFFFFFFFFu, 0xFFFFFFFFu},
        // Only the bits of the pins locked at reset can change; the others stay set.
        {CR, "CR", Access::readWrite, kAllPins & ~kLockable[port], kAllPins, kAllPins},
        {AMSEL, "AMSEL", Access::readWrite, 0, kAllPins, 0, "the pins' analog function (AMSEL)"},
        {PCTL, "PCTL", Access::readWrite, r.pctl, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    std::copy(std::begin(others), std::end(others), rows.begin());
    for (unsigned mask = 0; mask < kDataRegisters; ++mask)
      rows[kOthers + mask] = {DATA + mask * 4, "DATA", Access::data, 0, kAllPins, kAllPins};
  }
};

const Table& table(unsigned port) {
  static const std::array<Table, Gpio::kPorts> tables{Table(0), Table(1), Table(2),
                                                      Table(3), Table(4), Table(5)};
  return tables.at(port);
}

const char* levelText(bool high) {
  return high ? "high" : "low";
}

}  // namespace

Gpio::Gpio(Chip& chip, unsigned port)
    : Peripheral(chip, kNames.at(port), kBases.at(port), table(port).rows), port_(port) {}

std::string Gpio::pinName(unsigned port, unsigned pin) {
  return std::string("P") + static_cast<char>('A' + port) + std::to_string(pin);
}

unsigned Gpio::interruptNumber() const {
  return kInterrupts[port_];
}

void Gpio::reset() {
  for (const Register& r : table(port_).rows) {
    if (r.offset >= DIR && r.offset != LOCK && r.offset != RIS && r.offset != MIS &&
        r.offset != ICR)
      slot(r.offset) = r.reset;
  }
  data_ = ris_ = 0;
  locked_ = true;
  lastInputs_ = inputs();
  for (unsigned pin = 0; pin < kPins; ++pin) {
    shown_[pin] = level(pin);
    if (chip_.probe != nullptr)
      chip_.probe->pinLevel(port_, pin, shown_[pin], chip_.now());
  }
}

std::uint32_t& Gpio::slot(std::uint32_t offset) {
  switch (offset) {
    case DIR:
      return dir_;
    case IS:
      return is_;
    case IBE:
      return ibe_;
    case IEV:
      return iev_;
    case IM:
      return im_;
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
    case CR:
      return cr_;
    case AMSEL:
      return amsel_;
    default:
      return pctl_;
  }
}

// A digital pin (DEN) that is no peripheral's is the port's: an output (DIR) drives the data
// bit, or with open drain (ODR) only a 0.
std::uint32_t Gpio::driven() const {
  const std::uint32_t outputs = den_ & dir_ & ~afsel_ & kAllPins;
  return outputs & ~(odr_ & data_);
}

PinLevel Gpio::level(unsigned pin) const {
  const std::uint32_t bit = 1u << pin;
  if ((den_ & afsel_ & bit) != 0)
    return PinLevel::peripheral;
  if ((driven() & bit) != 0)
    return (data_ & bit) != 0 ? PinLevel::high : PinLevel::low;
  if ((outside_ & bit) != 0)
    return (outsideHigh_ & bit) != 0 ? PinLevel::high : PinLevel::low;
  if ((pur_ & bit) != 0)
    return PinLevel::high;
  if ((pdr_ & bit) != 0)
    return PinLevel::low;
  return PinLevel::floating;
}

// A floating input and a peripheral's pin read 0.
std::uint32_t Gpio::inputs() const {
  std::uint32_t high = 0;
  for (unsigned pin = 0; pin < kPins; ++pin) {
    if (level(pin) == PinLevel::high)
      high |= 1u << pin;
  }
  return high & den_;
}

std::uint32_t Gpio::read(const Register& reg, bool) {
  if (reg.offset < DIR)
    return inputs() & ((reg.offset >> 2) & kAllPins);
  switch (reg.offset) {
    case RIS:
      return ris_;
    case MIS:
      return ris_ & im_;
    case ICR:
      return 0;
    case LOCK:
      return locked_ ? 1u : 0u;
    default:
      return slot(reg.offset);
  }
}

const char* Gpio::ignores(const Register& reg, std::uint32_t) const {
  if (reg.offset == CR && locked_)
    return "the port is locked (LOCK reads 1; writing 0x4c4f434b to LOCK unlocks it); the part "
           "ignores the write";
  return nullptr;
}

void Gpio::write(const Register& reg, std::uint32_t value) {
  const std::uint32_t o = reg.offset;
  if (o < DIR) {
    // Only the pins the address names, and of them only the outputs.
    const std::uint32_t mask = (o >> 2) & dir_ & kAllPins;
    data_ = (data_ & ~mask) | (value & mask);
    settle(&reg, value);
    return;
  }
  switch (o) {
    case ICR:
      ris_ &= ~value;
      settle(nullptr, 0);
      return;
    case LOCK:
      locked_ = value != kUnlockKey;
      return;
    case CR:
      cr_ = (value & kLockable[port_]) | (kAllPins & ~kLockable[port_]);
      return;
    case AFSEL:
    case PUR:
    case PDR:
    case DEN: {
      const std::uint32_t held = ~cr_ & kAllPins;
      const std::uint32_t current = slot(o);
      if (const std::uint32_t kept = (value ^ current) & held; kept != 0) {
        caution(Caution::locked, reg, value,
                "the commit bits (CR) of pins " + hex(kept) +
                    " are clear, so the part keeps their bits as they were (unlock with LOCK, "
                    "then set CR)");
      }
      value = (value & ~held) | (current & held);
      // A pad has one pull: setting one clears the other.
      if (o == PUR)
        pdr_ &= ~value;
      if (o == PDR)
        pur_ &= ~value;
      break;
    }
    // A pad has one drive strength: setting it in one register clears it in the other two.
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
  slot(o) = value;
  settle(&reg, value);
}

std::string Gpio::fight(unsigned pin) const {
  const std::uint32_t bit = 1u << pin;
  return pinName(port_, pin) + " is driven " + levelText((outsideHigh_ & bit) != 0) +
         " from outside and " + levelText((data_ & bit) != 0) +
         " by the port (an output: DIR and DEN set" + ((odr_ & bit) != 0 ? ", open drain" : "") +
         "): the two drivers fight, which can damage the part's pin";
}

void Gpio::settle(const Register* reg, std::uint32_t value) {
  // The port's own outputs against what drives them from outside.
  const std::uint32_t fighting = driven() & outside_ & (data_ ^ outsideHigh_);
  for (unsigned pin = 0; pin < kPins; ++pin) {
    const std::uint32_t bit = 1u << pin;
    if ((fighting & bit) != 0) {
      if (reg != nullptr)
        violation(*reg, value, fight(pin));
      throw Stop(StopKind::violation, "at " + formatSeconds(chip_.now()) + " s " + fight(pin));
    }
    if ((outside_ & den_ & afsel_ & bit) != 0) {
      const std::string what =
          pinName(port_, pin) + " is driven from outside and handed to a peripheral (AFSEL)";
      if (reg != nullptr)
        notModelled(*reg, value, what);
      throw Stop(StopKind::notModelled, what + ", which the chip model does not model");
    }
  }
  // Edges of the inputs, for the pins that detect edges; levels for the others.
  const std::uint32_t now = inputs();
  const std::uint32_t changed = now ^ lastInputs_;
  lastInputs_ = now;
  const std::uint32_t edges =
      (changed & ibe_) | (changed & now & iev_ & ~ibe_) | (changed & ~now & ~iev_ & ~ibe_);
  const std::uint32_t levels = is_ & ~(now ^ iev_) & kAllPins;
  ris_ = ((ris_ | edges) & ~is_ & kAllPins) | levels;
  if (chip_.probe == nullptr)
    return;
  for (unsigned pin = 0; pin < kPins; ++pin) {
    const PinLevel l = level(pin);
    if (l != shown_[pin]) {
      shown_[pin] = l;
      chip_.probe->pinLevel(port_, pin, l, chip_.now());
    }
  }
}

bool Gpio::routed(unsigned pin, unsigned function) const {
  const std::uint32_t bit = 1u << pin;
  return (afsel_ & bit) != 0 && (den_ & bit) != 0 && ((pctl_ >> (pin * 4)) & 0xFu) == function;
}

void Gpio::forgetDrives() {
  outside_ = outsideHigh_ = 0;
  drives_.clear();
}

void Gpio::driveAt(Picos at, unsigned pin, int level) {
  const auto later = std::upper_bound(drives_.begin(), drives_.end(), at,
                                      [](Picos t, const Drive& d) { return t < d.at; });
  drives_.insert(later, Drive{at, pin, level});
  chip_.eventsChanged();
}

Picos Gpio::nextEvent() const {
  if (drives_.empty() || !chip_.external(drives_.front().at))
    return kNever;
  return drives_.front().at;
}

void Gpio::runEvent() {
  const Drive d = drives_.front();
  drives_.pop_front();
  const std::uint32_t bit = 1u << d.pin;
  outside_ = d.level < 0 ? outside_ & ~bit : outside_ | bit;
  outsideHigh_ = d.level > 0 ? outsideHigh_ | bit : outsideHigh_ & ~bit;
  chip_.event("pin " + pinName(port_, d.pin) + " " +
              (d.level < 0 ? std::string("released") : "driven " + std::to_string(d.level)));
  settle(nullptr, 0);
}

}  // namespace sim
