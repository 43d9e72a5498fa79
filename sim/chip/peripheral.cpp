/*
 * Applies the rules of a block's register table to accesses, so that the blocks themselves only
 * have to implement what a register does. A write goes through admitWrite first, and the value it
 * returns, if there is one, is what the block's write() should get. Accesses that the part
 * tolerates but ignores are reported as cautions; those the model cannot follow end in a thrown
 * Stop.
 */
#include "chip/peripheral.h"

#include <algorithm>
#include <stdexcept>

#include "chip/chip.h"

namespace sim {

// The name and the register table are referenced, not copied, so both must outlive the block.
Peripheral::Peripheral(Chip& chip, const char* name, std::uint32_t base,
                       std::span<const Register> registers)
    : chip_(chip), name_(name), base_(base), registers_(registers) {}

const Register* Peripheral::find(std::uint32_t offset) const {
  const auto found = std::find_if(registers_.begin(), registers_.end(),
                                  [&](const Register& r) { return r.offset == offset; });
  return found == registers_.end() ? nullptr : &*found;
}

// A missing offset here is a mistake in the block's own code and not in the firmware, hence a
// logic_error and not a Stop.
std::uint32_t Peripheral::resetValue(std::uint32_t offset) const {
  const Register* reg = find(offset);
  if (reg == nullptr)
    throw std::logic_error(std::string(name_) + " has no register at offset " + hex(offset));
  return reg->reset;
}

// The default suits blocks whose reads have no side effects; one whose read pops or clears
// something has to override it.
bool Peripheral::pureRead(const Register&) const {
  return true;
}

const char* Peripheral::ignores(const Register&, std::uint32_t) const {
  return nullptr;
}

std::optional<std::uint32_t> Peripheral::admitWrite(const Register& r, std::uint32_t value) {
  if (const char* why = ignores(r, value)) {
    caution(Caution::ignoredWrite, r, value, why);
    return std::nullopt;
  }
  std::uint32_t taken = value & r.writable;
  const std::uint32_t outside = value & ~r.writable;
  switch (r.access) {
    case Access::readOnly:
      caution(Caution::readOnly, r, value, "the register is read-only; the part ignores the write");
      return std::nullopt;
    case Access::readWrite: {
      // A peek, so that checking a write does not itself pop or clear anything.
      const std::uint32_t current = read(r, false);
      const std::uint32_t changed = (value ^ current) & ~r.writable;
      if (changed != 0) {
        caution(Caution::reservedBits, r, value,
                "reserved bits " + hex(changed) + " differ from what the register holds (" +
                    hex(current) + "); the part ignores them");
      }
      // Reserved bits keep what they hold. With writable 0x0F and a current value of 0x30, writing
      // 0x15 draws a caution for bit 0x20 and yields 0x35.
      taken |= current & ~r.writable;
      break;
    }
    case Access::clearSources:
      if (outside != 0) {
        caution(Caution::noSource, r, value,
                "bits " + hex(outside) + " name no interrupt source; the part ignores them");
      }
      break;
    case Access::lines:
      if (outside != 0) {
        caution(Caution::noSource, r, value,
                "bits " + hex(outside) + " belong to interrupts the part lacks; it ignores them");
      }
      break;
    case Access::writeOnly:
    case Access::writeClear:
    case Access::data:
      if (outside != 0) {
        caution(Caution::reservedBits, r, value,
                "bits " + hex(outside) + " are reserved and must be 0; the part ignores them");
      }
      break;
  }
  // The comparison is with the reset value, not the current one. MPU_CTRL resets to 0 with
  // writable bits 0x7 and modelled bits 0x6: writing 4 passes, while 5 leaves bit 0 over and stops
  // the run before the block stores anything.
  if (const std::uint32_t other = (taken ^ r.reset) & r.writable & ~r.modelled; other != 0) {
    notModelled(r, value,
                std::string(r.unmodelled != nullptr ? r.unmodelled : "these bits") + " (bits " +
                    hex(other) + ")");
  }
  return taken;
}

// Only reports: the 0 that such a register reads as has to come from the block's own read().
void Peripheral::admitRead(const Register& r) {
  if (r.access == Access::writeOnly || r.access == Access::clearSources) {
    chip_.caution(Caution::writeOnly, describe(r),
                  "read of " + describe(r) + " (" + hex(base_ + r.offset) +
                      "): the register is write-only; the part reads it as 0");
  }
}

std::string Peripheral::describe(const Register& reg) const {
  return std::string(name_) + " " + reg.name;
}

std::string Peripheral::written(const Register& reg, std::uint32_t value) const {
  return hex(value) + " written to " + describe(reg) + " (" + hex(base_ + reg.offset) + "): ";
}

void Peripheral::violation(const Register& reg, std::uint32_t value,
                           const std::string& what) const {
  throw Stop(StopKind::violation, written(reg, value) + what);
}

void Peripheral::notModelled(const Register& reg, std::uint32_t value,
                             const std::string& what) const {
  throw Stop(StopKind::notModelled,
             written(reg, value) + what + ", which the chip model does not model");
}

void Peripheral::caution(Caution kind, const Register& reg, std::uint32_t value,
                         const std::string& what) const {
  chip_.caution(kind, describe(reg), written(reg, value) + what);
}

}  // namespace sim
