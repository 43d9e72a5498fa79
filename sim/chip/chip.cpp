// Bus decoding and strictness of the chip model (chip/chip.h); the event loop is in events.cpp.
#include <algorithm>
#include <utility>

#include "chip/chip.h"

namespace sim {

namespace {

constexpr std::uint32_t kBlockSize = 0x1000u;
constexpr std::uint32_t kSystemControlSpace = 0xE000E000u;

// Blocks the part has, as its capability registers report them, that the model does not model.
struct Unmodelled {
  std::uint32_t base;
  const char* name;
};
constexpr Unmodelled kUnmodelled[] = {
    {0x40000000u, "watchdog 0"}, {0x40001000u, "watchdog 1"},  {0x40005000u, "GPIO B"},
    {0x40006000u, "GPIO C"},     {0x40007000u, "GPIO D"},      {0x40009000u, "SSI1"},
    {0x40020000u, "I2C0"},       {0x40021000u, "I2C1"},        {0x40024000u, "GPIO E"},
    {0x40025000u, "GPIO F"},     {0x40028000u, "PWM0"},        {0x40029000u, "PWM1"},
    {0x4002C000u, "QEI0"},       {0x4002D000u, "QEI1"},        {0x40031000u, "timer 1"},
    {0x40032000u, "timer 2"},    {0x40033000u, "timer 3"},     {0x40038000u, "ADC0"},
    {0x40039000u, "ADC1"},       {0x4003C000u, "comparators"}, {0x40040000u, "CAN0"},
    {0x40041000u, "CAN1"},       {0x400FC000u, "hibernation"}, {0x400FD000u, "flash control"},
    {0x400FF000u, "uDMA"},       {0xE0000000u, "ITM"},         {0xE0002000u, "FPB"},
    {0xE0040000u, "TPIU"},       {0xE0041000u, "ETM"},
};

std::string accessText(bool isWrite, std::uint32_t value) {
  return isWrite ? hex(value) + " written to " : "read of ";
}

}  // namespace

Chip::Chip()
    : sysctl(*this),
      gpioA(*this),
      uarts{Uart(*this, 0), Uart(*this, 1), Uart(*this, 2)},
      ssi0(*this),
      timer0(*this),
      nvic(*this),
      scb(*this),
      mpu(*this),
      dwt(*this),
      fpu(*this),
      core(*this) {
  exceptions.setClock(&now_);
  peripherals_ = {
      {&gpioA, Gate{2, 0}},    {&ssi0, Gate{1, 4}},     {&uarts[0], Gate{1, 0}},
      {&uarts[1], Gate{1, 1}}, {&uarts[2], Gate{1, 2}}, {&timer0, Gate{1, 16}},
      {&sysctl, std::nullopt},
  };
  systemBlocks_ = {&nvic, &scb, &mpu, &fpu, &core, &dwt};
  timed_ = {&sysctl, &uarts[0], &uarts[1], &uarts[2], &ssi0, &timer0};
  reset();
}

// A system reset: the core and every block start over; time goes on, and what is outside the
// part (the terminal, the record, the findings so far) stays.
void Chip::systemReset() {
  eventsKnown_ = false;
  exceptions.reset();
  for (const Mapped& p : peripherals_)
    p.block->reset();
  for (Peripheral* p : systemBlocks_)
    p->reset();
  updateLines();
  event("system reset");
}

void Chip::reset() {
  eventsKnown_ = false;
  lines_.fill(false);
  now_ = 0;
  horizon_ = kNever;
  record.clear();
  findings.reset();
  exceptions.reset();
  terminal.reset();
  for (const Mapped& p : peripherals_)
    p.block->reset();
  for (Peripheral* p : systemBlocks_)
    p->reset();
  if (probe != nullptr)
    probe->restarted();
}

void Chip::clockChanging(const std::string& cause) const {
  std::string running;
  for (const Uart& u : uarts) {
    if (u.running())
      running = u.name();
  }
  if (ssi0.running())
    running = ssi0.name();
  if (timer0.running())
    running = timer0.name();
  if (!running.empty()) {
    throw Stop(StopKind::notModelled, cause + " changes the system clock's rate while " + running +
                                          " runs from it, which the chip model does not model");
  }
}

Chip::Decoded Chip::decode(std::uint32_t address, bool isWrite, std::uint32_t value) const {
  if (decoded_.block != nullptr && address == decodedAddress_)
    return decoded_;
  const auto what = [&] { return accessText(isWrite, value); };
  if ((address & 3u) != 0) {
    throw Stop(StopKind::notModelled,
               what() + hex(address) + ": the chip model takes aligned word accesses only");
  }
  const std::uint32_t base = address & ~(kBlockSize - 1);
  const std::uint32_t offset = address & (kBlockSize - 1);
  Peripheral* block = nullptr;
  const Register* reg = nullptr;
  const Gate* gate = nullptr;
  if (address >= kPeripheralStart && address < kPeripheralEnd) {
    const auto found = std::find_if(peripherals_.begin(), peripherals_.end(),
                                    [&](const Mapped& m) { return m.block->base() == base; });
    if (found != peripherals_.end()) {
      block = found->block;
      reg = block->find(offset);
      if (found->gate)
        gate = &*found->gate;
    }
  } else if (address >= kSystemStart) {
    Peripheral* atBase = nullptr;
    for (Peripheral* p : systemBlocks_) {
      if (p->base() != base)
        continue;
      atBase = p;
      if ((reg = p->find(offset)) != nullptr) {
        block = p;
        break;
      }
    }
    if (block == nullptr && base == kSystemControlSpace) {
      throw Stop(StopKind::notModelled,
                 what() + hex(address) + ": a system control register the chip model lacks");
    }
    if (block == nullptr)
      block = atBase;  // a block the model has, at an offset it does not know
  }
  if (block == nullptr) {
    for (const Unmodelled& u : kUnmodelled) {
      if (u.base == base) {
        throw Stop(StopKind::notModelled, what() + hex(address) + ": the part has " + u.name +
                                              " there, which the chip model does not model");
      }
    }
    throw Stop(StopKind::busFault,
               what() + hex(address) + ": nothing answers at that address on the part (bus fault)");
  }
  if (reg == nullptr) {
    throw Stop(StopKind::notModelled, what() + block->name() + " offset " + hex(offset) + " (" +
                                          hex(address) +
                                          "): no register the chip model knows is there");
  }
  decodedAddress_ = address;
  decoded_ = Decoded{block, reg, gate};
  return decoded_;
}

void Chip::checkGate(const Decoded& d, std::uint32_t address, bool isWrite,
                     std::uint32_t value) const {
  if (d.gate == nullptr || sysctl.gateReady(*d.gate))
    return;
  throw Stop(StopKind::busFault,
             accessText(isWrite, value) + d.block->describe(*d.reg) + " (" + hex(address) + ") " +
                 (sysctl.gateOpen(*d.gate) ? "within 3 system clocks of opening its clock gate ("
                                           : "before its clock gate is open (") +
                 Sysctl::gateName(*d.gate) + "): the part answers with a bus fault");
}

void Chip::caution(Caution kind, const std::string& reg, const std::string& message) {
  record.event(now_, std::string("caution ") + cautionName(kind) + ": " + message);
  findings.caution(kind, reg, message);
}

std::uint32_t Chip::read(std::uint32_t address) {
  const auto d = decode(address, false, 0);
  checkGate(d, address, false, 0);
  d.block->admitRead(*d.reg);
  const std::uint32_t value = d.block->read(*d.reg, true);
  record.access(now_, RecordEntry::Kind::read, address, value, d.block->name(), d.reg->name);
  // A status read changes nothing: no line, no event.
  if (!d.block->pureRead(*d.reg)) {
    updateLines();
    eventsChanged();
  }
  return value;
}

void Chip::write(std::uint32_t address, std::uint32_t value) {
  const auto d = decode(address, true, value);
  checkGate(d, address, true, value);
  record.access(now_, RecordEntry::Kind::write, address, value, d.block->name(), d.reg->name);
  const std::optional<std::uint32_t> taken = d.block->admitWrite(*d.reg, value);
  if (!taken)
    return;
  eventsChanged();
  d.block->write(*d.reg, *taken);
  updateLines();
}

bool Chip::readIsPure(std::uint32_t address) const {
  try {
    const auto d = decode(address, false, 0);
    return d.block->pureRead(*d.reg);
  } catch (const Stop&) {
    return false;
  }
}

std::uint32_t Chip::peek(std::uint32_t address) const {
  const auto d = decode(address, false, 0);
  return d.block->read(*d.reg, false);
}

std::string Chip::registerName(std::uint32_t address) const {
  try {
    const auto d = decode(address, false, 0);
    return d.block->describe(*d.reg);
  } catch (const Stop&) {
    return hex(address);
  }
}

void Chip::setHorizon(Picos at) {
  horizon_ = at;
  eventsChanged();
}

void Chip::type(Picos at, std::string_view bytes) {
  terminal.type(at, bytes, probe);
  eventsChanged();
}

void Chip::exceptionEntered(unsigned exception) {
  exceptions.acknowledge(exception);
  if (probe != nullptr)
    probe->activeException(exceptions.active(), now_);
  event("enter " + std::to_string(exception));
}

void Chip::exceptionReturned(unsigned exception) {
  exceptions.complete(exception);
  if (probe != nullptr)
    probe->activeException(exceptions.active(), now_);
  event("return " + std::to_string(exception));
}

bool Chip::transmittersIdle() const {
  return std::all_of(uarts.begin(), uarts.end(), [](const Uart& u) { return u.idle(); });
}

}  // namespace sim
