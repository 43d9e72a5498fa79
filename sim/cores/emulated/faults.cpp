// Faults the core meets: made pending as the hard fault, and taken before the next instruction.
#include "cortex.h"

namespace sim::emulated {

// The part answers with a bus fault: recorded in the fault registers, the hard fault made pending
// (the firmware enables no separate fault handler), and taken before the next instruction with
// the faulting one as its return address.
void Cortex::busFault(const std::string& what, std::uint32_t address, Chip::BusAccess access) {
  try {
    chip_.busFault(address, access);
  } catch (const Stop& s) {
    stop(s.kind(), what + "; " + s.what());
  }
  // A failed fetch returns to the address it could not fetch; a data access to its instruction.
  const std::uint32_t pc = access == Chip::BusAccess::fetch ? address : lastPc_;
  pendingFault_ = Fault{StopKind::busFault, what + ", at " + where(pc), pc};
  checkAt_ = std::min(checkAt_, cycles_);
}

void Cortex::coreFault(const std::string& what) {
  if (chip_.exceptions.isActive(kHardFault))
    stop(StopKind::violation, what + " inside the hard fault handler: the core locks up");
  chip_.exceptions.pend(kHardFault);
  const std::uint32_t pc = reg(UC_ARM_REG_PC);
  pendingFault_ = Fault{StopKind::violation, what + ", at " + where(pc), pc};
  checkAt_ = std::min(checkAt_, cycles_);
}

}  // namespace sim::emulated
