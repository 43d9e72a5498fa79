// Bus decoding and strictness of the chip model (chip/chip.h); the event loop is in events.cpp.
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "chip/chip.h"

namespace sim {

namespace {

// A power of two, so that one mask splits an address into block base and register offset.
constexpr std::uint32_t kBlockSize = 0x1000u;
constexpr std::uint32_t kSystemControlSpace = 0xE000E000u;

// Blocks the part has, as its capability registers report them, that the model does not model.
struct Unmodelled {
  std::uint32_t base;
  const char* name;
};
// Consulted only after the modelled blocks have failed to match, and only to choose the message:
// an address listed here stops the run as not modelled, one missing from it as a bus fault.
constexpr Unmodelled kUnmodelled[] = {
    {0x40000000u, "watchdog 0"},    {0x40001000u, "watchdog 1"}, {0x40009000u, "SSI1"},
    {0x40020000u, "I2C0"},          {0x40021000u, "I2C1"},       {0x40028000u, "PWM0"},
    {0x40029000u, "PWM1"},          {0x4002C000u, "QEI0"},       {0x4002D000u, "QEI1"},
    {0x40038000u, "ADC0"},          {0x40039000u, "ADC1"},       {0x4003C000u, "comparators"},
    {0x40040000u, "CAN0"},          {0x40041000u, "CAN1"},       {0x400FC000u, "hibernation"},
    {0x400FD000u, "flash control"}, {0x400FF000u, "uDMA"},       {0xE0000000u, "ITM"},
    {0xE0002000u, "FPB"},           {0xE0040000u, "TPIU"},       {0xE0041000u, "ETM"},
};

std::string accessText(bool isWrite, std::uint32_t value) {
  return isWrite ? hex(value) + " written to " : "read of ";
}

// Only sizes 1 and 2 may come here; anything but 1 reads as a halfword.
const char* sizeName(unsigned size) {
  return size == 1 ? "byte" : "halfword";
}

bool inPeripheralAlias(std::uint32_t address) {
  return address >= kPeripheralAliasStart && address < kPeripheralAliasEnd;
}

// The bytes of the word a narrower access at `address` covers.
std::uint32_t lanesOf(std::uint32_t address, unsigned size) {
  // A halfword at an address ending in 2 gives 0xFFFF shifted up by 16, so 0xFFFF0000. Size 4 is a
  // case of its own because shifting a 32-bit 1 by 32 is undefined.
  return (size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1u) << (8 * (address & 3u));
}

}  // namespace

// The lists filled here hold pointers to this object's own members, so they hold good only while
// the chip stays at its address. The closing reset walks those lists and must come after they are
// complete.
Chip::Chip()
    : sysctl(*this),
      gpio{Gpio(*this, 0), Gpio(*this, 1), Gpio(*this, 2),
           Gpio(*this, 3), Gpio(*this, 4), Gpio(*this, 5)},
      uarts{Uart(*this, 0), Uart(*this, 1), Uart(*this, 2)},
      ssi0(*this),
      timers{Timer(*this, 0), Timer(*this, 1), Timer(*this, 2), Timer(*this, 3)},
      systick(*this),
      nvic(*this),
      scb(*this),
      mpu(*this),
      dwt(*this),
      fpu(*this),
      core(*this) {
  exceptions.setClock(&now_);
  for (Gpio& port : gpio)
    peripherals_.push_back({&port, port.gate()});
  // Gating register 1, bit 4, which is how the firmware's identifier 0x10000010 reads: word 1,
  // mask 0x10. The UARTs below take bits 0 to 2 of the same register.
  peripherals_.push_back({&ssi0, Gate{1, 4}});
  for (unsigned port = 0; port < uarts.size(); ++port)
    peripherals_.push_back({&uarts[port], Gate{1, port}});
  for (Timer& t : timers)
    peripherals_.push_back({&t, t.gate()});
  // No gate: system control holds the gates itself, so it has to answer before any of them is
  // open.
  peripherals_.push_back({&sysctl, std::nullopt});
  // The order matters where blocks share a base address: decoding takes the first one that knows
  // the offset.
  systemBlocks_ = {&nvic, &scb, &mpu, &fpu, &core, &systick, &dwt};
  listLines();
  timed_ = {&sysctl, &uarts[0], &uarts[1], &uarts[2], &ssi0};
  for (Gpio& port : gpio)
    timed_.push_back(&port);
  for (Timer& t : timers)
    timed_.push_back(&t);
  timed_.push_back(&systick);
  // Sized only now that timed_ is complete, with one entry per block and no event due yet.
  eventAt_.assign(timed_.size(), kNever);
  // A bit of staleEvents_ per timed block, below its top bit (the mask is 1 << size, less one).
  if (timed_.size() >= 32)
    throw std::logic_error("more timed blocks than staleEvents_ has bits");
  reset();
}

// A system reset: the core and every block start over; time goes on, and what is outside the
// part (the terminal, the record, the findings so far) stays.
void Chip::systemReset() {
  // Unlike reset, this leaves now_, horizon_, the record, the findings and the terminal alone.
  eventsChanged();
  exceptions.reset();
  for (const Mapped& p : peripherals_)
    p.block->reset();
  // The system blocks get a call of their own here, where reset uses their plain reset, so a block
  // can tell the two kinds of reset apart.
  for (Peripheral* p : systemBlocks_)
    p->systemReset();
  updateLines();
  event("system reset");
}

void Chip::reset() {
  eventsChanged();
  lines_.fill(false);
  now_ = 0;
  horizon_ = kNever;
  record.clear();
  findings.reset();
  exceptions.reset();
  terminal.reset();
  // The waveforms start again before the blocks report their lines' levels after reset.
  if (probe != nullptr)
    probe->restarted();
  for (Gpio& port : gpio)
    port.forgetDrives();
  for (const Mapped& p : peripherals_)
    p.block->reset();
  for (Peripheral* p : systemBlocks_)
    p->reset();
}

// An event counted in clocks falls at another time once the rate changes, so the stored event
// times are marked stale after the blocks have heard of the new rate.
void Chip::clockChanged(std::uint32_t fromHz, std::uint32_t toHz) {
  for (Peripheral* p : timed_)
    p->clockChanged(fromHz, toHz);
  eventsChanged();
}

// Finds block, register and gate for a word address and keeps the result in decoded_. Each failure
// throws before the store, so only good decodes are kept. The isWrite and value arguments serve
// the messages alone.
Chip::Decoded Chip::decodeAfresh(std::uint32_t address, bool isWrite, std::uint32_t value) const {
  // Addresses that share a slot replace each other, which is why the entry carries its full
  // address.
  DecodedAt& known = decoded_[(address >> 2) % decoded_.size()];
  // Kept as a lambda so that the text is built only when a Stop is thrown.
  const auto what = [&] { return accessText(isWrite, value); };
  if ((address & 3u) != 0) {
    throw Stop(StopKind::notModelled,
               what() + hex(address) + ": the chip model takes aligned word accesses only");
  }
  // For example, 0x4000C018 splits into base 0x4000C000 and offset 0x018.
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
      // This points into the entry of peripherals_ and is kept in decoded_, so that list must not
      // change once addresses have been decoded.
      if (found->gate)
        gate = &*found->gate;
    }
  } else if (address >= kSystemStart) {
    Peripheral* atBase = nullptr;
    // Several system blocks may sit at one base, so a block that lacks the offset does not end the
    // search; atBase remembers that the base itself was matched.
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
  known = DecodedAt{address, Decoded{block, reg, gate}};
  return known.decoded;
}

// Asked on each access rather than stored with the decode, because a gate can change between two
// accesses. The three read-backs in the driver's SysCtlPeripheralEnable serve to outlast the wait
// checked here.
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

// Unlike a Stop, a caution lets the run go on; it goes both into the timed record and into the
// findings.
void Chip::caution(Caution kind, const std::string& reg, const std::string& message) {
  record.event(now_, std::string("caution ") + cautionName(kind) + ": " + message);
  findings.caution(kind, reg, message);
}

// The peripheral range's registers are word registers on a bus without byte lanes: a narrower
// read gets the whole register, with whatever its read does, and the core keeps its bytes; a
// narrower write leaves the register's other bytes to whatever the bus carries. In the system
// range the architecture makes a narrower access to a word-only register unpredictable.
void Chip::subWord(const Decoded& d, std::uint32_t address, unsigned size, bool isWrite,
                   std::uint32_t value) {
  // Only a read in the peripheral range returns from this function; the other cases throw.
  const std::string access = std::string(isWrite ? hex(value) + " written as a " : "a ") +
                             sizeName(size) + (isWrite ? " to " : " read of ") +
                             d.block->describe(*d.reg) + " (" + hex(address) + ")";
  if (address >= kSystemStart) {
    throw Stop(StopKind::violation,
               access +
                   ": the architecture makes a byte or halfword access to this register "
                   "unpredictable");
  }
  if (isWrite) {
    throw Stop(StopKind::violation,
               access +
                   ": the part's peripheral registers take word writes only; a narrower one "
                   "leaves the rest of the register with whatever the bus carries");
  }
  caution(Caution::subWord, d.block->describe(*d.reg),
          access +
              ": the part's peripheral registers are word registers; it reads the whole "
              "register and the core keeps the " +
              sizeName(size));
}

// Each alias word stands for one bit, at alias offset byte * 32 + bit * 4. Alias offset 0x180334
// gives byte 0xC019, rounded down to word 0xC018, and bit 13. A byte access then goes to word + 1,
// bit 5; a halfword access to word + 0, bit 13.
Chip::BitBand Chip::bitBandTarget(std::uint32_t alias, unsigned size) {
  const std::uint32_t offset = alias - kPeripheralAliasStart;
  const std::uint32_t word = kPeripheralStart + ((offset >> 5) & ~3u);
  const unsigned bit = (offset >> 2) & 31u;
  // The access has the alias access's size: its lane of the word holds the bit.
  const unsigned lane = size == 4 ? 0 : (bit / 8) & ~(size - 1);
  return {word + lane, bit - 8 * lane};
}

std::uint32_t Chip::read(std::uint32_t address, unsigned size) {
  // The target lies in the peripheral range itself, so this recursion goes one level deep and the
  // target's own checks apply.
  if (inPeripheralAlias(address)) {
    const BitBand t = bitBandTarget(address, size);
    event("bit-band read of bit " + std::to_string(t.bit) + " at " + hex(t.address));
    return (read(t.address, size) >> t.bit) & 1u;
  }
  if (address % size != 0) {
    throw Stop(StopKind::notModelled,
               "read of " + hex(address) + ": the chip model takes aligned accesses only");
  }
  const std::uint32_t word = address & ~3u;
  const auto d = decode(word, false, 0);
  checkGate(d, word, false, 0);
  if (size != 4 && d.reg->lanes == Lanes::word)
    subWord(d, address, size, false, 0);
  d.block->admitRead(*d.reg);
  // The true asks for the read with its side effects, where peek passes false. The checks come
  // first, so an access they stop leaves the register unread.
  const std::uint32_t value = d.block->read(*d.reg, true);
  // The record shows the whole register at its word address, even for a byte read.
  record.access(now_, RecordEntry::Kind::read, word, value, d.block->name(), d.reg->name);
  // A status read changes nothing: no line, no event.
  if (!d.block->pureRead(*d.reg)) {
    updateLines(d.block);
    eventsChanged(d.block);
  }
  // A byte read at offset 1 of a register holding 0x12345678 keeps 0x5600 and returns 0x56.
  return (value & lanesOf(address, size)) >> (8 * (address & 3u));
}

void Chip::write(std::uint32_t address, std::uint32_t value, unsigned size) {
  if (inPeripheralAlias(address)) {
    // An atomic read-modify-write of the target, through the target register's own rules.
    const BitBand t = bitBandTarget(address, size);
    event("bit-band write of " + std::to_string(value & 1u) + " to bit " + std::to_string(t.bit) +
          " at " + hex(t.address));
    // A full read, side effects and record entry included, so one bit-band write leaves both a
    // read and a write in the record.
    const std::uint32_t old = read(t.address, size);
    write(t.address, (value & 1u) != 0 ? old | (1u << t.bit) : old & ~(1u << t.bit), size);
    return;
  }
  if (address % size != 0) {
    throw Stop(StopKind::notModelled, hex(value) + " written to " + hex(address) +
                                          ": the chip model takes aligned accesses only");
  }
  const std::uint32_t word = address & ~3u;
  const auto d = decode(word, true, value);
  checkGate(d, word, true, value);
  if (size != 4) {
    const std::uint32_t lanes = lanesOf(address, size);
    // The value moved to its place in the word: byte 0xAB at offset 2 becomes 0x00AB0000.
    const std::uint32_t own = (value << (8 * (address & 3u))) & lanes;
    switch (d.reg->lanes) {
      case Lanes::word:
        // For a write this call always throws, so no partial value goes further.
        subWord(d, address, size, true, value);
        break;
      case Lanes::held:
        // The other bytes keep what the register holds, fetched without side effects.
        value = (d.block->read(*d.reg, false) & ~lanes) | own;
        break;
      case Lanes::acting:
        // The other bytes go in as zeros instead of being read back, so a bit that happens to be
        // set there is not written as a 1.
        value = own;
        break;
    }
  }
  // Recorded before the block is asked, so a write it turns down still shows, with the merged word
  // as its value.
  record.access(now_, RecordEntry::Kind::write, word, value, d.block->name(), d.reg->name);
  // The block may turn the write down or change its value. An empty result leaves register, lines
  // and events as they were.
  const std::optional<std::uint32_t> taken = d.block->admitWrite(*d.reg, value);
  if (!taken)
    return;
  // Marked before the write, so the block's event time counts as stale even if the write throws.
  eventsChanged(d.block);
  d.block->write(*d.reg, *taken);
  updateLines(d.block);
}

// An address that does not decode counts as not pure, so the caller gets an answer instead of a
// Stop.
bool Chip::readIsPure(std::uint32_t address) const {
  try {
    if (inPeripheralAlias(address))
      address = bitBandTarget(address, 4).address;
    const auto d = decode(address & ~3u, false, 0);
    return d.block->pureRead(*d.reg);
  } catch (const Stop&) {
    return false;
  }
}

// Reads without side effects, gate check or record entry. A Stop from decoding goes on to the
// caller, unlike in readIsPure.
std::uint32_t Chip::peek(std::uint32_t address) const {
  if (inPeripheralAlias(address)) {
    const BitBand t = bitBandTarget(address, 4);
    return (peek(t.address) >> t.bit) & 1u;
  }
  const auto d = decode(address, false, 0);
  return d.block->read(*d.reg, false);
}

// True only when a real word read would get past its gate, change nothing and give this value.
// False also covers the cases not looked into: unaligned, bit-band and lower addresses, and those
// that do not decode.
bool Chip::wouldRead(std::uint32_t address, std::uint32_t value) const {
  if ((address & 3u) != 0 || address < kPeripheralStart || inPeripheralAlias(address))
    return false;
  try {
    const auto d = decode(address, false, 0);
    return (d.gate == nullptr || sysctl.gateReady(*d.gate)) && d.block->pureRead(*d.reg) &&
           d.block->read(*d.reg, false) == value;
  } catch (const Stop&) {
    return false;
  }
}

// Falls back to the bare address, so messages can name an address that does not decode.
std::string Chip::registerName(std::uint32_t address) const {
  try {
    if (inPeripheralAlias(address)) {
      const BitBand t = bitBandTarget(address, 4);
      return "bit " + std::to_string(t.bit) + " of " + registerName(t.address) + " (bit-band)";
    }
    const auto d = decode(address & ~3u, false, 0);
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
  // The probe is passed on without a check and may be null.
  terminal.type(at, bytes, probe);
  eventsChanged();
}

void Chip::exceptionEntered(unsigned exception) {
  // Acknowledged first, so that the probe is shown the exception just entered.
  exceptions.acknowledge(exception);
  if (probe != nullptr)
    probe->activeException(exceptions.active(), now_);
  event("enter " + std::to_string(exception));
}

void Chip::exceptionReturned(unsigned exception) {
  // Completed first, so that the probe is shown what is active after the return, not the handler
  // that has just ended.
  exceptions.complete(exception);
  if (probe != nullptr)
    probe->activeException(exceptions.active(), now_);
  event("return " + std::to_string(exception));
}

bool Chip::transmittersIdle() const {
  return std::all_of(uarts.begin(), uarts.end(), [](const Uart& u) { return u.idle(); });
}

}  // namespace sim
