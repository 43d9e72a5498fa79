/*
 * Translates accesses to the interrupt controller's registers into queries and commands on the
 * shared state in chip_.exceptions; the block stores nothing itself. A table built on first use
 * describes the registers and marks which bits belong to interrupts that exist. Writes are
 * expected to have passed Peripheral::admitWrite, which strips the bits outside those masks, so
 * the enable, pending and priority paths do not test for reserved numbers again. STIR carries a
 * number and not a mask, so its value is checked on the write itself.
 */
#include "chip/interrupts.h"

#include <array>
#include <cstdio>
#include <initializer_list>

#include "chip/chip.h"

namespace sim {

namespace {

constexpr std::uint32_t ICTR = 0x004, ISER = 0x100, ICER = 0x180, ISPR = 0x200, ICPR = 0x280,
                        IABR = 0x300, IPR = 0x400, STIR = 0xF00;

constexpr unsigned kBanks = (kInterruptCount + 31) / 32;  // 5 registers of each kind
// Four one-byte priorities to a register, rounded up: interrupts 0 to 138 take 35 registers, the
// last of them holding three.
constexpr unsigned kPriorityRegisters = (kInterruptCount + 3) / 4;

// The part numbers its interrupts 0 to 138 with gaps: 64-67, 72-91 and 115 are reserved.
constexpr bool isReserved(unsigned k) {
  return (k >= 64 && k <= 67) || (k >= 72 && k <= 91) || k == 115;
}

// Bits of one bank that stand for existing interrupts. Bank 2 covers 64 to 95, of which 68-71 and
// 92-95 exist, so its mask is 0xF00000F0.
constexpr std::uint32_t bankMask(unsigned bank) {
  std::uint32_t mask = 0;
  for (unsigned bit = 0; bit < 32; ++bit) {
    const unsigned k = bank * 32 + bit;
    if (k < kInterruptCount && !isReserved(k))
      mask |= 1u << bit;
  }
  return mask;
}

// The same test with a byte per interrupt. Index 28 covers 112 to 115, and 115 is reserved, so the
// top byte drops out: 0x00FFFFFF.
constexpr std::uint32_t priorityMask(unsigned index) {
  std::uint32_t mask = 0;
  for (unsigned byte = 0; byte < 4; ++byte) {
    const unsigned k = index * 4 + byte;
    if (k < kInterruptCount && !isReserved(k))
      mask |= 0xFFu << (byte * 8);
  }
  return mask;
}

constexpr std::uint32_t kInterruptNumberField = 0x1FFu;  // STIR's INTID

// Built once: a row per register of every bank.
struct Table {
  std::array<Register, 5 * kBanks + kPriorityRegisters + 2> rows{};
  // The rows point into these buffers, so a Table has to stay where it was built: the rows of a
  // copy would still point at the original's names. ICTR and STIR use literals and need no buffer.
  std::array<std::array<char, 12>, 5 * kBanks + kPriorityRegisters> names{};
  std::size_t size = 0;

  Table() {
    static constexpr std::array<std::pair<std::uint32_t, const char*>, 5> kinds{
        {{ISER, "ISER"}, {ICER, "ICER"}, {ISPR, "ISPR"}, {ICPR, "ICPR"}, {IABR, "IABR"}}};
    std::size_t name = 0;
    for (const auto& [offset, prefix] : kinds) {
      for (unsigned bank = 0; bank < kBanks; ++bank) {
        (void)std::snprintf(names[name].data(), names[name].size(), "%s%u", prefix, bank);
        // The same mask serves as writable and modelled, so a write to an absent interrupt draws a
        // caution from admitWrite but not a not-modelled stop.
        const std::uint32_t lines = offset == IABR ? 0 : bankMask(bank);
        rows[size++] = {offset + bank * 4,
                        names[name++].data(),
                        offset == IABR ? Access::readOnly : Access::lines,
                        0,
                        lines,
                        lines};
      }
    }
    // The bits of a priority byte the part lacks (4:0) read as 0 and ignore writes, as the
    // architecture lets them: no finding.
    for (unsigned index = 0; index < kPriorityRegisters; ++index) {
      (void)std::snprintf(names[name].data(), names[name].size(), "IPR%u", index);
      rows[size++] = {IPR + index * 4,     names[name++].data(), Access::lines, 0,
                      priorityMask(index), priorityMask(index),  nullptr,       Lanes::held};
    }
    for (const Register& r : std::initializer_list<Register>{
             {ICTR, "ICTR", Access::readOnly, kBanks - 1, 0, 0},
             {STIR, "STIR", Access::writeOnly, 0, kInterruptNumberField, kInterruptNumberField},
         }) {
      rows[size++] = r;
    }
  }
  std::span<const Register> span() const { return {rows.data(), size}; }
};

// Peripheral keeps a span of these rows without copying them, so they must outlive the block; the
// function-local static provides that.
const Table& table() {
  static const Table instance;
  return instance;
}

}  // namespace

bool Interrupts::exists(unsigned interrupt) {
  return interrupt < kInterruptCount && !isReserved(interrupt);
}

Interrupts::Interrupts(Chip& chip) : Peripheral(chip, "NVIC", kBase, table().span()) {}

// Nothing to clear here: enables, pending and active states and priorities live in
// chip_.exceptions.
void Interrupts::reset() {}

std::uint32_t Interrupts::read(const Register& reg, bool) {
  const Exceptions& x = chip_.exceptions;
  const std::uint32_t o = reg.offset;
  const auto bits = [&](auto test) {
    // Each kind of banked register starts on a multiple of 0x80, so the low seven bits give the
    // bank: 0x208 & 0x7F is 8, which is bank 2.
    const unsigned bank = (o & 0x7Fu) / 4;
    std::uint32_t word = 0;
    for (unsigned bit = 0; bit < 32; ++bit) {
      const unsigned k = bank * 32 + bit;
      if (k < kInterruptCount && test(k))
        word |= 1u << bit;
    }
    return word;
  };
  // The set and clear registers read alike, here and for pending below. enabled() takes the
  // interrupt number, whereas the pending, active and priority calls take the exception number,
  // which is kFirstInterrupt higher.
  if (o >= ISER && o < ISPR)
    return bits([&](unsigned k) { return x.enabled(k); });
  if (o >= ISPR && o < IABR)
    return bits([&](unsigned k) { return x.pending(kFirstInterrupt + k); });
  if (o >= IABR && o < IPR)
    return bits([&](unsigned k) { return x.isActive(kFirstInterrupt + k); });
  if (o >= IPR && o < IPR + kPriorityRegisters * 4) {
    std::uint32_t word = 0;
    for (unsigned byte = 0; byte < 4; ++byte) {
      // With one byte per interrupt, the distance from IPR is already an interrupt number: offset
      // 0x41C gives 28 to 31.
      const unsigned k = (o - IPR) + byte;
      if (k < kInterruptCount)
        word |= std::uint32_t{x.priorityByte(kFirstInterrupt + k)} << (byte * 8);
    }
    return word;
  }
  return o == ICTR ? reg.reset : 0;
}

void Interrupts::write(const Register& reg, std::uint32_t value) {
  Exceptions& x = chip_.exceptions;
  const std::uint32_t o = reg.offset;
  // Zero bits do nothing, so firmware can touch one interrupt without reading first: 0x5 written
  // to ISER1 reaches interrupts 32 and 34. There is no range check, so the value must already be
  // masked.
  const auto each = [&](auto apply) {
    const unsigned bank = (o & 0x7Fu) / 4;
    for (unsigned bit = 0; bit < 32; ++bit) {
      if ((value >> bit) & 1u)
        apply(bank * 32 + bit);
    }
  };
  if (o >= ISER && o < ICER) {
    each([&](unsigned k) { x.enable(k, true); });
  } else if (o >= ICER && o < ISPR) {
    each([&](unsigned k) { x.enable(k, false); });
  } else if (o >= ISPR && o < ICPR) {
    each([&](unsigned k) { x.pend(kFirstInterrupt + k); });
  } else if (o >= ICPR && o < IABR) {
    each([&](unsigned k) { x.unpend(kFirstInterrupt + k); });
  } else if (o >= IPR && o < IPR + kPriorityRegisters * 4) {
    // All four priorities are replaced, so bytes that a narrower write leaves alone must arrive
    // here with their current values.
    for (unsigned byte = 0; byte < 4; ++byte) {
      const unsigned k = (o - IPR) + byte;
      if (k < kInterruptCount)
        x.setPriority(kFirstInterrupt + k, static_cast<std::uint8_t>(value >> (byte * 8)));
    }
  } else {
    // STIR, the only other register that acts on a write.
    if (!exists(value)) {
      caution(Caution::noSource, reg, value,
              "no interrupt has that number on the part; it ignores the write");
      return;
    }
    x.pend(kFirstInterrupt + value);
  }
}

}  // namespace sim
