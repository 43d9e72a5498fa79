// The bus bridge: Unicorn's accesses to the peripheral and system ranges go to the chip model.
#include "cortex.h"

namespace sim::emulated {

std::uint32_t Cortex::busRead(std::uint32_t address, unsigned size) {
  syncChip();
  passPolled_ = true;
  if (size != 4) {
    stop(StopKind::notModelled, std::to_string(size) + "-byte read of " +
                                    chip_.registerName(address & ~3u) +
                                    ": the chip model takes word accesses only");
  }
  std::uint32_t value = 0;
  try {
    value = chip_.read(address);
  } catch (const Stop& s) {
    if (s.kind() != StopKind::busFault)
      stop(s.kind(), s.what());
    busFault(s.what(), address, Chip::BusAccess::read);
    return 0;
  }
  passReads_ = passReads_ * 1000003u + (address ^ (std::uint64_t{value} << 32));
  passImpure_ = passImpure_ || !chip_.readIsPure(address);
  checkAt_ = std::min(checkAt_, cycles_);  // an access can change what is due
  return value;
}

void Cortex::busWrite(std::uint32_t address, unsigned size, std::uint32_t value) {
  syncChip();
  passImpure_ = true;
  if (size != 4) {
    stop(StopKind::notModelled, std::to_string(size) + "-byte write to " +
                                    chip_.registerName(address & ~3u) +
                                    ": the chip model takes word accesses only");
  }
  try {
    chip_.write(address, value);
  } catch (const Stop& s) {
    if (s.kind() != StopKind::busFault)
      stop(s.kind(), s.what());
    busFault(s.what(), address, Chip::BusAccess::write);
    return;
  }
  if (chip_.clockHz() != hz_)
    rebase();  // the clocks so far at the old rate, the ones to come at the new
  checkAt_ = std::min(checkAt_, cycles_);
}

std::uint64_t Cortex::peripheralRead(uc_engine*, std::uint64_t offset, unsigned size, void* self) {
  return static_cast<Cortex*>(self)->busRead(kPeripheralStart + static_cast<std::uint32_t>(offset),
                                             size);
}

void Cortex::peripheralWrite(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value,
                             void* self) {
  static_cast<Cortex*>(self)->busWrite(kPeripheralStart + static_cast<std::uint32_t>(offset), size,
                                       static_cast<std::uint32_t>(value));
}

std::uint64_t Cortex::systemRead(uc_engine*, std::uint64_t offset, unsigned size, void* self) {
  return static_cast<Cortex*>(self)->busRead(kSystemStart + static_cast<std::uint32_t>(offset),
                                             size);
}

void Cortex::systemWrite(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value,
                         void* self) {
  static_cast<Cortex*>(self)->busWrite(kSystemStart + static_cast<std::uint32_t>(offset), size,
                                       static_cast<std::uint32_t>(value));
}

}  // namespace sim::emulated
