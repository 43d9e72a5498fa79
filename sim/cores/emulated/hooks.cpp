// What Unicorn reports as the core runs: each instruction and block, SRAM writes, accesses to
// nothing, and the exceptions the core raises itself; and what the core does before an
// instruction Unicorn would run differently from the part (code_marks.h).
#include <cstring>

#include "chip/text.h"
#include "cortex.h"

namespace sim::emulated {

namespace {

// UFSR's UNDEFINSTR, INVSTATE, NOCP, UNALIGNED, DIVBYZERO; MMFSR.IACCVIOL; HFSR.DEBUGEVT.
constexpr std::uint32_t kUndefinstr = 1u << 16, kInvstate = 1u << 17, kUnaligned = 1u << 24,
                        kDivbyzero = 1u << 25, kIaccviol = 1u << 0;
constexpr std::uint32_t kDebugEvent = 1u << 31;

// The regions the architecture never executes from (XN): peripherals, devices, the system.
bool executeNever(std::uint32_t address) {
  return (address >= 0x40000000u && address < 0x60000000u) || address >= 0xA0000000u;
}

}  // namespace

const Mark& Cortex::markAt(std::uint32_t pc) {
  if (pc < kFlashSize)
    return marks_.at(pc);
  Mark& mark = outsideFlash_;
  // Code outside flash (SRAM) may change under the core: decoded as it is reached.
  std::uint8_t bytes[4] = {};
  if (uc_mem_read(uc_, pc, bytes, sizeof bytes) != UC_ERR_OK &&
      uc_mem_read(uc_, pc, bytes, 2) != UC_ERR_OK) {
    mark = Mark{};
    return mark;
  }
  mark = marks_.decode(pc, bytes, sizeof bytes);
  if ((mark.flags & Mark::it) != 0) {
    std::uint32_t next = pc + mark.size;
    for (unsigned i = 0; i < mark.itCount; ++i) {
      std::uint8_t following[4] = {};
      (void)uc_mem_read(uc_, next, following, sizeof following);
      const Mark m = marks_.decode(next, following, sizeof following);
      next += m.size != 0 ? m.size : 2;
    }
    mark.itEnd = next;
  }
  return mark;
}

// Before each instruction. Between the instructions of an IT block nothing may come: no exception
// and no halt, or the block's conditions would be lost.
void Cortex::codeHook(uc_engine*, std::uint64_t address, std::uint32_t, void* self) {
  auto& core = *static_cast<Cortex*>(self);
  const auto pc = static_cast<std::uint32_t>(address);
  if (core.settleFp_ || core.settleBasepri_ || core.settleControl_ || core.controlRead_ >= 0)
    core.settle();
  if (!core.insideItBlock(pc)) {
    core.itStart_ = core.itEnd_ = 0;
    if (core.debugger_ && core.debugStop(pc))
      return;
    if (core.cycles_ >= core.checkAt_ && core.check(pc))
      return;
  }
  const Mark& mark = core.markAt(pc);
  if (mark.flags != 0 && core.beforeInstruction(pc, mark))
    return;
  // The instruction at pc runs now.
  ++core.cycles_;
  ++core.instructions_;
  core.lastPc_ = pc;
}

// What the last instruction left to put right, at the next boundary: Unicorn marks every FP use
// in CONTROL (FPCA whatever FPCCR.ASPEN says, and a bit 3 this core lacks), keeps what msr writes
// there and all eight bits of BASEPRI.
void Cortex::settle() {
  if (settleFp_) {
    settleFp_ = false;
    afterFpInstruction();
  }
  if (settleBasepri_) {
    settleBasepri_ = false;
    setSpecial(UC_ARM_REG_BASEPRI, special(UC_ARM_REG_BASEPRI) & kImplementedPriorityBits);
  }
  if (settleControl_) {
    // An msr to CONTROL wrote Unicorn's: FPCA is taken from it into the core's.
    settleControl_ = false;
    fpca_ = (special(UC_ARM_REG_CONTROL) & (1u << 2)) != 0;
    setControl(control());
  }
  if (controlRead_ >= 0) {
    // An mrs of CONTROL read Unicorn's: the destination gets the part's.
    setReg(controlRead_, control());
    controlRead_ = -1;
  }
}

// The IT state (EPSR.IT, in xPSR's layout) of the instruction at `pc` inside the block under way:
// the IT instruction's condition and mask, advanced once per instruction before it.
std::uint32_t Cortex::itState(std::uint32_t pc) const {
  std::uint32_t state = itInstruction_ & 0xFFu;
  for (std::uint32_t at = itStart_ + 2; at < pc && at < itEnd_;) {
    state = (state & 0x7u) == 0 ? 0 : (state & 0xE0u) | ((state << 1) & 0x1Fu);
    const std::uint8_t size = marks_.at(at).size;
    at += size != 0 ? size : 2;
  }
  return ((state & 0x3u) << 25) | ((state >> 2) << 10);
}

bool Cortex::beforeInstruction(std::uint32_t pc, const Mark& mark) {
  const std::uint32_t f = mark.flags;
  const auto fault = [&](unsigned exception, std::uint32_t status, const std::string& what) {
    // A fault inside an IT block returns into it: the frame must carry the block's state, which
    // Unicorn keeps only within its translation.
    if (insideItBlock(pc))
      setReg(UC_ARM_REG_XPSR, (reg(UC_ARM_REG_XPSR) & ~0x0600FC00u) | itState(pc));
    itStart_ = itEnd_ = 0;
    raiseFault(exception, status, std::nullopt, what, pc);
    return check(pc);
  };
  if ((f & Mark::it) != 0) {
    std::uint16_t half = 0;
    (void)uc_mem_read(uc_, pc, &half, sizeof half);
    itInstruction_ = half;
    itStart_ = pc;
    itEnd_ = mark.itEnd;
  }
  if ((f & Mark::fp) != 0 && beforeFpInstruction(pc))
    return true;
  if ((f & (Mark::alignAlways | Mark::alignTrap)) != 0 &&
      ((f & Mark::alignAlways) != 0 || chip_.core.unalignTrap())) {
    std::uint32_t address = reg(mark.base);
    if (!mark.postIndexed)
      address += static_cast<std::uint32_t>(mark.offset);
    if (mark.index >= 0)
      address += reg(mark.index) << mark.shift;
    if (address % mark.alignment != 0) {
      return fault(kUsageFault, kUnaligned,
                   "an unaligned access to " + hex8(address) + " (" +
                       std::to_string(mark.alignment) + "-byte alignment required)");
    }
  }
  if ((f & Mark::divide) != 0 && chip_.core.divideTrap() && reg(mark.divisor) == 0)
    return fault(kUsageFault, kDivbyzero, "a division by zero (CCR.DIV_0_TRP)");
  if ((f & Mark::strex) != 0) {
    const bool open = monitorOpen_;
    monitorOpen_ = false;
    if (!open) {
      // The monitor was cleared since the LDREX (an exception came between): the store does not
      // happen and the status says so.
      setReg(mark.status, 1);
      setReg(UC_ARM_REG_PC, (pc + mark.size) | 1u);
      ++cycles_;
      ++instructions_;
      lastPc_ = pc;
      return true;
    }
  }
  if ((f & Mark::ldrex) != 0)
    monitorOpen_ = true;
  if ((f & Mark::clrex) != 0)
    monitorOpen_ = false;
  if ((f & Mark::maskChange) != 0) {
    syncChip();
    if ((f & Mark::cpsie) != 0) {
      chip_.record.event(chip_.now(), "cpsie i");
      passUnmasked_ = true;
    } else if ((f & Mark::cpsid) != 0) {
      chip_.record.event(chip_.now(), "cpsid i");
    } else {
      passUnmasked_ = true;  // an msr may open as much as a cpsie
    }
    settleBasepri_ = (f & Mark::basepri) != 0;
    settleControl_ = (f & Mark::control) != 0;
    // Looked at again right after it: unmasking may let a pending interrupt in.
    checkAt_ = std::min(checkAt_, cycles_ + 1);
  }
  if ((f & (Mark::wfi | Mark::wfe)) != 0) {
    sleepAfter_ = pc + mark.size;
    sleepForEvent_ = (f & Mark::wfe) != 0;
  }
  if ((f & Mark::readsControl) != 0)
    controlRead_ = mark.status;
  if ((f & Mark::yield) != 0)
    yieldAfter_ = pc + mark.size;
  if ((f & Mark::sev) != 0)
    eventRegister_ = true;
  return false;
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
  if (isFetch && executeNever(at)) {
    core.raiseFault(kMemManage, kIaccviol, std::nullopt,
                    "an instruction fetch from " + hex8(at) + ", where the part never executes",
                    at);
    return false;
  }
  std::string what = isFetch ? "instruction fetch from " : isWrite ? "write to " : "read of ";
  what += hex8(at);
  if (type == UC_MEM_WRITE_PROT)
    what += ": flash is not written by stores";
  else if (isWrite && at < kSramStart && kSramStart - at <= 0x10000u)
    what += ", below the stack's start (" + hex8(kSramStart) + "): a stack overflow";
  else
    what += ": nothing answers at that address on the part";
  core.busError(what, at,
                isFetch   ? Chip::BusAccess::fetch
                : isWrite ? Chip::BusAccess::write
                          : Chip::BusAccess::read);
  // A store the write buffer took is done as far as the core is concerned.
  if (isWrite)
    core.storeAbandoned_ = true;
  return false;
}

void Cortex::interruptHook(uc_engine* uc, std::uint32_t number, void* self) {
  auto& core = *static_cast<Cortex*>(self);
  // Unicorn's numbers for what the core raises itself.
  constexpr std::uint32_t kUndefined = 1, kSupervisorCall = 2, kPrefetchAbort = 3, kBreakpoint = 7,
                          kExceptionExit = 8, kNoCoprocessor = 17, kInvalidState = 18,
                          kUnalignedAccess = 22;
  const std::uint32_t pc = core.reg(UC_ARM_REG_PC);
  switch (number) {
    case kExceptionExit:
      if (core.inHandler()) {
        core.exceptionReturn(pc | 1u);
        return;
      }
      // In thread mode it is only a branch, into a region the part never executes from.
      core.raiseFault(kMemManage, kIaccviol, std::nullopt,
                      "a branch to " + hex8(pc | 1u) +
                          " in thread mode, where the part never "
                          "executes",
                      pc);
      break;
    case kSupervisorCall:
      // Taken after the SVC, which is its return address; one that cannot be taken escalates.
      core.raiseFault(kSvCall, 0, std::nullopt, "a supervisor call", pc);
      break;
    case kBreakpoint:
      if (core.debugger_) {
        core.haltFor_ = "S05";
        break;
      }
      // No debugger: the breakpoint is a debug event the hard fault takes.
      core.chip_.nvic.recordHardFault(kDebugEvent);
      core.raiseFault(kHardFault, 0, std::nullopt,
                      "a breakpoint instruction (bkpt) with no debugger attached", core.lastPc_);
      break;
    case kUndefined:
      core.raiseFault(kUsageFault, kUndefinstr, std::nullopt, "an undefined instruction",
                      core.lastPc_);
      break;
    case kPrefetchAbort:
      // What Unicorn raises when it is to run code in a state an M-class core does not have.
      if ((core.reg(UC_ARM_REG_XPSR) & kThumbState) == 0) {
        core.raiseFault(kUsageFault, kInvstate, std::nullopt,
                        "an instruction run without the Thumb bit set (EPSR.T clear)", pc);
      } else if (executeNever(pc)) {
        core.raiseFault(kMemManage, kIaccviol, std::nullopt,
                        "an instruction fetch from " + hex8(pc) + ", where the part never executes",
                        pc);
      } else {
        core.busError("an instruction fetch from " + hex8(pc) + " that the core cannot make", pc,
                      Chip::BusAccess::fetch);
      }
      break;
    case kInvalidState:
      core.raiseFault(kUsageFault, kInvstate, std::nullopt,
                      "an instruction run without the Thumb bit set (EPSR.T clear)", pc);
      break;
    case kUnalignedAccess:
      core.raiseFault(kUsageFault, kUnaligned, std::nullopt, "an unaligned access", core.lastPc_);
      break;
    case kNoCoprocessor:
    default:
      core.stop(StopKind::notModelled, "exception " + std::to_string(number) +
                                           " of the emulated core, which it does "
                                           "not model");
  }
  uc_emu_stop(uc);
}

}  // namespace sim::emulated
