// What Unicorn reports as the core runs: each instruction and block, SRAM writes, accesses to
// nothing, and the exceptions the core raises itself.
#include "cortex.h"

#include "chip/text.h"

namespace sim::emulated {

// Before each instruction. Between the instructions of an IT block nothing may come: no exception
// and no halt, or the block's conditions would be lost.
void Cortex::codeHook(uc_engine*, std::uint64_t address, std::uint32_t, void* self) {
  auto& core = *static_cast<Cortex*>(self);
  const auto pc = static_cast<std::uint32_t>(address);
  if (core.itRemaining_ > 0) {
    --core.itRemaining_;
  } else {
    if (core.debugger_ && core.debugStop(pc))
      return;
    if (core.cycles_ >= core.checkAt_ && core.check(pc))
      return;
  }
  // The instruction at pc runs now.
  if (const unsigned length = core.marks_.itLength(pc); length != 0)
    core.itRemaining_ = length;
  if (const CodeMarks::Mark mark = core.marks_.maskChange(pc); mark != CodeMarks::none) {
    core.syncChip();
    core.chip_.record.event(core.chip_.now(), mark == CodeMarks::cpsie ? "cpsie i" : "cpsid i");
    // Looked at again right after it: unmasking may let a pending interrupt in.
    core.checkAt_ = std::min(core.checkAt_, core.cycles_ + 1);
  }
  ++core.cycles_;
  ++core.instructions_;
  core.lastPc_ = pc;
}

void Cortex::blockHook(uc_engine*, std::uint64_t address, std::uint32_t, void* self) {
  static_cast<Cortex*>(self)->watchBlock(static_cast<std::uint32_t>(address));
}

void Cortex::ramWriteHook(uc_engine*, uc_mem_type, std::uint64_t address, int size,
                          std::int64_t value, void* self) {
  auto& core = *static_cast<Cortex*>(self);
  core.passWrites_ = core.passWrites_ * 1000003u + (address ^ static_cast<std::uint64_t>(value));
  if (!core.watchpoints_.empty())
    core.watchAccess(static_cast<std::uint32_t>(address), size, true);
}

bool Cortex::invalidHook(uc_engine*, uc_mem_type type, std::uint64_t address, int, std::int64_t,
                         void* self) {
  auto& core = *static_cast<Cortex*>(self);
  const auto at = static_cast<std::uint32_t>(address);
  const bool isWrite = type == UC_MEM_WRITE_UNMAPPED || type == UC_MEM_WRITE_PROT;
  const bool isFetch = type == UC_MEM_FETCH_UNMAPPED || type == UC_MEM_FETCH_PROT;
  if (isWrite && at < kSramStart && kSramStart - at <= 0x10000u) {
    core.stop(StopKind::busFault, "stack overflow: a write to " + hex8(at) +
                                      ", below the stack's start (" + hex8(kSramStart) + ")");
  }
  std::string what = isFetch ? "instruction fetch from " : isWrite ? "write to " : "read of ";
  what += hex8(at);
  if (type == UC_MEM_WRITE_PROT)
    what += ": flash is not written by stores";
  else
    what += ": nothing answers at that address on the part";
  core.busFault(what, at,
                isFetch   ? Chip::BusAccess::fetch
                : isWrite ? Chip::BusAccess::write
                          : Chip::BusAccess::read);
  return false;
}

void Cortex::interruptHook(uc_engine* uc, std::uint32_t number, void* self) {
  auto& core = *static_cast<Cortex*>(self);
  // Unicorn's numbers for what the core raises itself.
  constexpr std::uint32_t kUndefined = 1, kSupervisorCall = 2, kBreakpoint = 7, kExceptionExit = 8,
                          kNoCoprocessor = 17, kInvalidState = 18, kUnaligned = 22;
  switch (number) {
    case kExceptionExit:
      core.exceptionReturn(core.reg(UC_ARM_REG_PC) | 1u);
      return;
    case kUndefined:
      core.coreFault("an undefined instruction");
      break;
    case kNoCoprocessor:
      core.coreFault("a floating-point instruction the core refuses (no coprocessor)");
      break;
    case kInvalidState:
      core.coreFault("a branch to an address without the Thumb bit");
      break;
    case kUnaligned:
      core.coreFault("an unaligned access that the core cannot make");
      break;
    case kBreakpoint:
      core.coreFault("a breakpoint instruction (bkpt) that no debugger placed");
      break;
    case kSupervisorCall:
      core.chip_.exceptions.pend(11);
      core.checkAt_ = core.cycles_;
      return;
    default:
      core.coreFault("exception " + std::to_string(number) + " of the emulated core");
      break;
  }
  uc_emu_stop(uc);
}

}  // namespace sim::emulated
