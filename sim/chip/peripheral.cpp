#include "chip/peripheral.h"

#include <algorithm>

namespace sim {

Peripheral::Peripheral(Chip& chip, const char* name, std::uint32_t base,
                       std::span<const Register> registers)
    : chip_(chip), name_(name), base_(base), registers_(registers) {}

const Register* Peripheral::find(std::uint32_t offset) const {
  const auto found = std::find_if(registers_.begin(), registers_.end(),
                                  [&](const Register& r) { return r.offset == offset; });
  return found == registers_.end() ? nullptr : &*found;
}

bool Peripheral::pureRead(const Register&) const {
  return true;
}

std::string Peripheral::describe(const Register& reg) const {
  return std::string(name_) + " " + reg.name;
}

void Peripheral::violation(const Register& reg, std::uint32_t value,
                           const std::string& what) const {
  throw Stop(StopKind::violation, hex(value) + " written to " + describe(reg) + " (" +
                                      hex(base_ + reg.offset) + "): " + what);
}

void Peripheral::notModelled(const Register& reg, std::uint32_t value,
                             const std::string& what) const {
  throw Stop(StopKind::notModelled, hex(value) + " written to " + describe(reg) + " (" +
                                        hex(base_ + reg.offset) + "): " + what +
                                        ", which the chip model does not model");
}

}  // namespace sim
