// Register operations on a local chip, written as data: the strictness table and the behaviour
// tests describe what the core does on the bus as a list of these.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "chip/chip.h"
#include "part.h"

namespace bus {

struct Op {
  enum class Kind : std::uint8_t { write, read, advance, type, pin };
  Kind kind = Kind::advance;
  std::uint32_t address = 0;  // pin: the port (0 for A) times 8 plus the pin
  std::uint32_t value = 0;    // write: the value; type: the byte; pin: 0, 1 or 2 (let go)
  sim::Picos picos = 0;       // advance: how far from now
  unsigned size = 4;          // of a read or write, in bytes
};

using Ops = std::vector<Op>;

inline Op write(std::uint32_t address, std::uint32_t value) {
  return Op{Op::Kind::write, address, value, 0};
}
inline Op read(std::uint32_t address) {
  return Op{Op::Kind::read, address, 0, 0};
}
inline Op advance(sim::Picos picos) {
  return Op{Op::Kind::advance, 0, 0, picos};
}
// A byte (or halfword) access at `address`, the value in the low bits.
inline Op writeSized(std::uint32_t address, std::uint32_t value, unsigned size) {
  return Op{Op::Kind::write, address, value, 0, size};
}
inline Op readSized(std::uint32_t address, unsigned size) {
  return Op{Op::Kind::read, address, 0, 0, size};
}
// Pin `pin` of port `port` (0 for A) driven from outside now: 0, 1, or 2 to let it go.
inline Op pin(unsigned port, unsigned pin, unsigned level) {
  return Op{Op::Kind::pin, port * 8 + pin, level, 0};
}
// A byte typed on the console terminal now (it arrives 10 bit times later).
inline Op type(std::uint8_t byte) {
  return Op{Op::Kind::type, 0, byte, 0};
}
// `count` clocks of a system clock of `hz`, by default the 16 MHz after reset.
inline Op clocks(std::uint64_t count, std::uint32_t hz = part::kInternalHz) {
  return advance(sim::clocksToPicos(count, hz));
}

inline Ops operator+(Ops first, const Ops& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

inline void apply(sim::Chip& chip, const Op& op) {
  switch (op.kind) {
    case Op::Kind::write:
      chip.write(op.address, op.value, op.size);
      break;
    case Op::Kind::read:
      (void)chip.read(op.address, op.size);
      break;
    case Op::Kind::pin:
      chip.drivePin(op.address / 8, op.address % 8, op.value == 2 ? -1 : static_cast<int>(op.value),
                    chip.now());
      chip.advanceTo(chip.now());
      break;
    case Op::Kind::advance:
      chip.advanceTo(chip.now() + op.picos);
      break;
    case Op::Kind::type:
      chip.type(chip.now(), std::string(1, static_cast<char>(op.value)));
      break;
  }
}

// An event in the chip's record that starts with `start`.
inline bool hasEvent(const sim::Chip& chip, const std::string& start) {
  for (const sim::RecordEntry& e : chip.record.entries()) {
    if (e.kind == sim::RecordEntry::Kind::event && e.text.rfind(start, 0) == 0)
      return true;
  }
  return false;
}

inline void run(sim::Chip& chip, const Ops& ops) {
  for (const Op& op : ops)
    apply(chip, op);
}

inline std::ostream& operator<<(std::ostream& out, const Op& op) {
  switch (op.kind) {
    case Op::Kind::write:
      return out << "write " << std::hex << op.address << " " << op.value << std::dec << " ("
                 << op.size << ")";
    case Op::Kind::read:
      return out << "read " << std::hex << op.address << std::dec << " (" << op.size << ")";
    case Op::Kind::advance:
      return out << "advance " << op.picos << " ps";
    case Op::Kind::type:
      return out << "type " << std::hex << op.value << std::dec;
    case Op::Kind::pin:
      return out << "pin " << op.address << " " << op.value;
  }
  return out;
}

// Clock gates opened (RCGC1 and RCGC2 written whole) and the 3 clocks of a system clock of `hz`
// waited out.
inline Ops gates(std::uint32_t rcgc1, std::uint32_t rcgc2 = 0,
                 std::uint32_t hz = part::kInternalHz) {
  Ops ops{write(part::RCGC1, rcgc1)};
  if (rcgc2 != 0)
    ops.push_back(write(part::RCGC2, rcgc2));
  ops.push_back(clocks(part::kGateDelayClocks, hz));
  return ops;
}

// UART0 at 115200 baud from 16 MHz (8 + 44/64), 8-N-1 with FIFOs, enabled.
inline Ops uart0Running() {
  using namespace part;
  return {write(UART0 + IBRD, 8), write(UART0 + FBRD, 44), write(UART0 + LCRH, kLcrh8N1Fifo),
          write(UART0 + UCTL, kUartOn)};
}

// PA0 and PA1 handed to UART0 (their PCTL fields name it from reset).
inline Ops consolePins() {
  using namespace part;
  return {write(AFSEL, 0x03), write(DEN, 0x03)};
}

}  // namespace bus
