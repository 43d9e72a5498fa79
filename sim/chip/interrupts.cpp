#include "chip/interrupts.h"

#include <array>
#include <cstdio>
#include <initializer_list>

#include "chip/chip.h"

namespace sim {

namespace {

constexpr std::uint32_t ICTR = 0x004, ISER = 0x100, ICER = 0x180, ISPR = 0x200, ICPR = 0x280,
                        IABR = 0x300, IPR = 0x400, STIR = 0xF00, ICSR = 0xD04, VTOR = 0xD08,
                        AIRCR = 0xD0C, SHPR1 = 0xD18, SHPR2 = 0xD1C, SHPR3 = 0xD20, SHCSR = 0xD24,
                        CFSR = 0xD28, HFSR = 0xD2C, MMFAR = 0xD34, BFAR = 0xD38;

constexpr unsigned kBanks = (kInterruptCount + 31) / 32;  // 5 registers of each kind
constexpr unsigned kPriorityRegisters = (kInterruptCount + 3) / 4;

// The part numbers its interrupts 0 to 138 with gaps: 64-67, 72-91 and 115 are reserved.
constexpr bool isReserved(unsigned k) {
  return (k >= 64 && k <= 67) || (k >= 72 && k <= 91) || k == 115;
}

constexpr std::uint32_t bankMask(unsigned bank) {
  std::uint32_t mask = 0;
  for (unsigned bit = 0; bit < 32; ++bit) {
    const unsigned k = bank * 32 + bit;
    if (k < kInterruptCount && !isReserved(k))
      mask |= 1u << bit;
  }
  return mask;
}

constexpr std::uint32_t priorityMask(unsigned index) {
  std::uint32_t mask = 0;
  for (unsigned byte = 0; byte < 4; ++byte) {
    const unsigned k = index * 4 + byte;
    if (k < kInterruptCount && !isReserved(k))
      mask |= 0xFFu << (byte * 8);
  }
  return mask;
}

// ICSR: NMIPENDSET, PENDSVSET, PENDSVCLR, PENDSTSET, PENDSTCLR. Clearing what is never pending
// is modelled; pending by software is not.
constexpr std::uint32_t kIcsrWritable = 0x9E000000u;
constexpr std::uint32_t kIcsrClears = 0x0A000000u;
constexpr std::uint32_t kVectKey = 0x05FAu << 16;
constexpr std::uint32_t kKeyField = 0xFFFFu << 16;
constexpr std::uint32_t kAircrReads = 0xFA050000u;  // the key field reads back inverted
// Beside them AIRCR has SYSRESETREQ (bit 2) and PRIGROUP (10:8), which the model does not model.
constexpr std::uint32_t kVectReset = 1u << 0, kVectClearActive = 1u << 1;
constexpr std::uint32_t kBfarValid = 1u << 15, kMmarValid = 1u << 7;
constexpr std::uint32_t kInterruptNumberField = 0x1FFu;  // STIR's INTID

// Built once: a row per register of every bank.
struct Table {
  std::array<Register, 5 * kBanks + kPriorityRegisters + 14> rows{};
  std::array<std::array<char, 12>, 5 * kBanks + kPriorityRegisters> names{};
  std::size_t size = 0;

  Table() {
    static constexpr std::array<std::pair<std::uint32_t, const char*>, 5> kinds{
        {{ISER, "ISER"}, {ICER, "ICER"}, {ISPR, "ISPR"}, {ICPR, "ICPR"}, {IABR, "IABR"}}};
    std::size_t name = 0;
    for (const auto& [offset, prefix] : kinds) {
      for (unsigned bank = 0; bank < kBanks; ++bank) {
        (void)std::snprintf(names[name].data(), names[name].size(), "%s%u", prefix, bank);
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
             {ICSR, "ICSR", Access::data, 0, kIcsrWritable, kIcsrClears,
              "pending NMI, PendSV or SysTick by software"},
             {VTOR, "VTOR", Access::readWrite, 0, 0x3FFFFF80u, 0x3FFFFF80u},
             // VECTRESET and VECTCLRACTIVE are modelled as what they are for a program: faults.
             {AIRCR, "AIRCR", Access::data, kAircrReads, 0xFFFF0707u,
              kKeyField | kVectReset | kVectClearActive,
              "a system reset request, and priority grouping other than 0"},
             {SHPR1, "SHPR1", Access::data, 0, 0x00FFFFFFu, 0x00FFFFFFu, nullptr, Lanes::held},
             {SHPR2, "SHPR2", Access::data, 0, 0xFF000000u, 0xFF000000u, nullptr, Lanes::held},
             {SHPR3, "SHPR3", Access::data, 0, 0xFFFF0000u, 0xFFFF0000u, nullptr, Lanes::held},
             // What SHCSR holds is the exception state itself, which the model keeps elsewhere.
             {SHCSR, "SHCSR", Access::readWrite, 0, 0x0007FD8Bu, 0,
              "system handlers made active or pending by software, and separate memory "
              "management, bus or usage fault handlers"},
             // Its memory management, bus and usage fault parts are a byte, a byte and a halfword.
             {CFSR, "CFSR", Access::writeClear, 0, 0x030FBFBBu, 0x030FBFBBu, nullptr,
              Lanes::acting},
             {HFSR, "HFSR", Access::writeClear, 0, 0xC0000002u, 0xC0000002u},
             {MMFAR, "MMFAR", Access::readWrite, 0, 0xFFFFFFFFu, 0xFFFFFFFFu},
             {BFAR, "BFAR", Access::readWrite, 0, 0xFFFFFFFFu, 0xFFFFFFFFu},
         }) {
      rows[size++] = r;
    }
  }
  std::span<const Register> span() const { return {rows.data(), size}; }
};

const Table& table() {
  static const Table instance;
  return instance;
}

}  // namespace

bool Interrupts::exists(unsigned interrupt) {
  return interrupt < kInterruptCount && !isReserved(interrupt);
}

Interrupts::Interrupts(Chip& chip) : Peripheral(chip, "NVIC", kBase, table().span()) {}

void Interrupts::reset() {
  vtor_ = resetValue(VTOR);
  aircr_ = resetValue(AIRCR) & ~kKeyField;
  shcsr_ = resetValue(SHCSR);
  cfsr_ = resetValue(CFSR);
  hfsr_ = resetValue(HFSR);
  mmfar_ = resetValue(MMFAR);
  bfar_ = resetValue(BFAR);
}

const char* Interrupts::ignores(const Register& reg, std::uint32_t value) const {
  if (reg.offset == AIRCR && (value & kKeyField) != kVectKey)
    return "a write without the key 0x05fa in bits 31:16; the part ignores it";
  return nullptr;
}

std::uint32_t Interrupts::read(const Register& reg, bool) {
  const Exceptions& x = chip_.exceptions;
  const std::uint32_t o = reg.offset;
  const auto bits = [&](auto test) {
    const unsigned bank = (o & 0x7Fu) / 4;
    std::uint32_t word = 0;
    for (unsigned bit = 0; bit < 32; ++bit) {
      const unsigned k = bank * 32 + bit;
      if (k < kInterruptCount && test(k))
        word |= 1u << bit;
    }
    return word;
  };
  if (o >= ISER && o < ISPR)
    return bits([&](unsigned k) { return x.enabled(k); });
  if (o >= ISPR && o < IABR)
    return bits([&](unsigned k) { return x.pending(kFirstInterrupt + k); });
  if (o >= IABR && o < IPR)
    return bits([&](unsigned k) { return x.isActive(kFirstInterrupt + k); });
  if (o >= IPR && o < IPR + kPriorityRegisters * 4) {
    std::uint32_t word = 0;
    for (unsigned byte = 0; byte < 4; ++byte) {
      const unsigned k = (o - IPR) + byte;
      if (k < kInterruptCount)
        word |= std::uint32_t{x.priorityByte(kFirstInterrupt + k)} << (byte * 8);
    }
    return word;
  }
  switch (o) {
    case ICTR:
      return reg.reset;
    case ICSR: {
      // VECTACTIVE, VECTPENDING (whether or not it can preempt), ISRPENDING, and RETTOBASE: in a
      // handler, no other exception active beneath it.
      return x.active() | (x.highestPending() << 12) | (x.interruptPending() ? 1u << 22 : 0u) |
             (x.depth() == 1 ? 1u << 11 : 0u);
    }
    case VTOR:
      return vtor_;
    case AIRCR:
      return kAircrReads | aircr_;
    case SHPR1:
    case SHPR2:
    case SHPR3: {
      std::uint32_t word = 0;
      for (unsigned byte = 0; byte < 4; ++byte) {
        word |= std::uint32_t{x.priorityByte((o - SHPR1) + 4 + byte)} << (byte * 8);
      }
      return word;
    }
    case SHCSR:
      return shcsr_;
    case CFSR:
      return cfsr_;
    case HFSR:
      return hfsr_;
    case MMFAR:
      return mmfar_;
    case BFAR:
      return bfar_;
    default:
      return 0;
  }
}

void Interrupts::write(const Register& reg, std::uint32_t value) {
  Exceptions& x = chip_.exceptions;
  const std::uint32_t o = reg.offset;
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
    for (unsigned byte = 0; byte < 4; ++byte) {
      const unsigned k = (o - IPR) + byte;
      if (k < kInterruptCount)
        x.setPriority(kFirstInterrupt + k, static_cast<std::uint8_t>(value >> (byte * 8)));
    }
  } else {
    switch (o) {
      case STIR:
        if (!exists(value)) {
          caution(Caution::noSource, reg, value,
                  "no interrupt has that number on the part; it ignores the write");
          break;
        }
        x.pend(kFirstInterrupt + value);
        break;
      case ICSR:
        break;  // clears what is never pending
      case VTOR:
        vtor_ = value;
        break;
      case AIRCR:
        if ((value & (kVectReset | kVectClearActive)) != 0) {
          violation(reg, value,
                    "VECTRESET and VECTCLRACTIVE are for a debugger that has halted the core; "
                    "written by a program, the architecture leaves the outcome unpredictable");
        }
        aircr_ = value & ~kKeyField;
        break;
      case SHPR1:
      case SHPR2:
      case SHPR3:
        for (unsigned byte = 0; byte < 4; ++byte) {
          if ((reg.writable >> (byte * 8)) & 0xFFu)
            x.setPriority((o - SHPR1) + 4 + byte, static_cast<std::uint8_t>(value >> (byte * 8)));
        }
        break;
      case SHCSR:
        shcsr_ = value;
        break;
      case CFSR:
        cfsr_ &= ~value;
        break;
      case HFSR:
        hfsr_ &= ~value;
        break;
      case MMFAR:
        mmfar_ = value;
        break;
      case BFAR:
        bfar_ = value;
        break;
      default:
        break;
    }
  }
}

void Interrupts::recordFault(std::uint32_t cfsr, std::optional<std::uint32_t> bfar,
                             std::optional<std::uint32_t> mmfar) {
  cfsr_ |= cfsr;
  if (bfar) {
    cfsr_ |= kBfarValid;
    bfar_ = *bfar;
  }
  if (mmfar) {
    cfsr_ |= kMmarValid;
    mmfar_ = *mmfar;
  }
}

}  // namespace sim
