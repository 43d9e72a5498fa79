// The instructions the core runs itself instead of Unicorn, where Unicorn would run them
// differently from the part or the core must act right after them, and where looking before each
// instruction would cost every instruction a hook (Unicorn calls a code hook before every
// instruction once any is installed): the mask changes (cps, msr), an mrs of CONTROL, SEV, the
// exclusives (the architecture's local monitor), and the loads and stores that must be aligned
// (LDRD, STRD, LDM and STM off a register other than SP). Emulation stops before each of them (a
// code hook bound to its address, an exit inside an IT block); the core runs it, then looks at
// what is due before the next instruction.
// (A CPS stays the core's even where Unicorn would set PRIMASK alike: Unicorn judges privilege
// by state that the core's own writes of CONTROL and xPSR can leave behind; after a return to
// privileged thread mode it took a `cpsie i` for an unprivileged one and ignored it.)
#include <capstone/arm.h>

#include "chip/text.h"
#include "cortex.h"
#include "fault_status.h"
#include "it_state.h"

namespace sim::emulated {

std::uint32_t Cortex::itStateAt(std::uint32_t it, std::uint32_t pc) const {
  std::uint16_t half = 0;
  (void)uc_mem_read(uc_, it, &half, sizeof half);
  std::uint32_t state = half & 0xFFu;
  for (std::uint32_t at = it + 2; at < pc;) {
    state = itAdvance(state);
    const std::uint8_t size = marks_.at(at).size;
    at += size != 0 ? size : 2;
  }
  return state;
}

bool Cortex::transfer(std::uint32_t address, unsigned size, bool write, std::uint32_t& value) {
  const bool inFlash = address < kFlashSize;
  const bool inSram = address >= kSramStart && address - kSramStart < kSramSize;
  if ((inFlash && !write) || inSram) {
    if (write) {
      uc_mem_write(uc_, address, &value, size);
      passWrites_ = passWrites_ * 1000003u + (address ^ value);
      if (!watchpoints_.empty())
        watchAccess(address, static_cast<int>(size), true);
    } else {
      value = 0;
      uc_mem_read(uc_, address, &value, size);
      if (!watchpoints_.empty())
        watchAccess(address, static_cast<int>(size), false);
    }
    return true;
  }
  if (address >= kSramAliasStart && address - kSramAliasStart < kSramAliasSize) {
    value = sramBitBand(address - kSramAliasStart, write, value);
    return true;
  }
  if ((address >= kPeripheralStart && address < kPeripheralEnd) ||
      (address >= kPeripheralAliasStart && address < kPeripheralAliasEnd) ||
      address >= kSystemStart) {
    if (write)
      busWrite(address, size, value);
    else
      value = busRead(address, size);
    return !faultReturn_;
  }
  const std::string what = std::string(write ? "write to " : "read of ") + hex8(address) +
                           (inFlash ? ": flash is not written by stores"
                                    : ": nothing answers at that address on the part");
  busError(what, address, write ? Chip::BusAccess::write : Chip::BusAccess::read);
  return write;  // a store's error comes back later; a load's is taken now
}

// The IT state of the instruction at `pc`, 0 outside an IT block. Looking at every instruction,
// the core saw the IT instruction itself; stopped at an exit, Unicorn has left the state in xPSR,
// as it does whenever a block ends inside an IT block. (Flash decoded halfword by halfword cannot
// say: data may look like an IT instruction.)
std::uint32_t Cortex::itStateNow(std::uint32_t pc) const {
  if (precise_)
    return insideItBlock(pc) ? itStateAt(itStart_, pc) : 0u;
  const std::uint32_t state = itFromXpsr(reg(UC_ARM_REG_XPSR));
  return (state & 0xFu) != 0 ? state : 0u;
}

bool Cortex::runByCore(std::uint32_t pc, const Mark& mark) {
  std::uint8_t bytes[4] = {};
  (void)uc_mem_read(uc_, pc, bytes, sizeof bytes);
  const Operands op = marks_.operands(pc, bytes, sizeof bytes);
  if (op.size == 0)
    return false;
  lastPc_ = pc;
  const std::uint64_t startClock = observers_.empty() ? 0 : clockCount();
  const auto ran = [&] {
    if (!observers_.empty())
      observeByCore(pc, startClock);
  };
  std::uint32_t next = pc + op.size;
  // Inside an IT block the condition is the block's; the next instruction gets the block's state.
  std::uint32_t nextIt = 0;
  const std::uint32_t state = itStateNow(pc);
  if (state != 0) {
    nextIt = itBits(itAdvance(state));
    if (!conditionPasses(state >> 4, reg(UC_ARM_REG_XPSR))) {
      setReg(UC_ARM_REG_XPSR, (reg(UC_ARM_REG_XPSR) & ~kEpsrIt) | nextIt);
      setReg(UC_ARM_REG_PC, next | 1u);
      cycles_ += 1;
      ++instructions_;
      ran();
      return true;
    }
  }
  const bool privileged = this->privileged();
  const auto fault = [&](std::uint32_t address, unsigned alignment) {
    raiseFault(kUsageFault, kUnaligned, std::nullopt,
               "an unaligned access to " + hex8(address) + " (" + std::to_string(alignment) +
                   "-byte alignment required)",
               pc);
    (void)check(pc);
    return true;
  };
  const auto address = [&]() {
    std::uint32_t base = op.base == UC_ARM_REG_PC ? (pc + 4) & ~3u : reg(op.base);
    if (op.index >= 0)
      base += reg(op.index) << op.shift;
    return op.postIndexed ? base : base + static_cast<std::uint32_t>(op.offset);
  };
  std::uint32_t clocks = mark.clocks;
  bool branched = false;
  switch (op.id) {
    case ARM_INS_CPS: {
      const std::uint16_t half = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
      const bool disable = (half & 0x10u) != 0;
      if (!privileged)
        break;
      if ((half & 0x2u) != 0) {
        setSpecial(UC_ARM_REG_PRIMASK, disable ? 1 : 0);
        syncChip();
        chip_.record.event(chip_.now(), disable ? "cpsid i" : "cpsie i");
      }
      if ((half & 0x1u) != 0 && (!disable || chip_.exceptions.executionPriority(masks()) > -1))
        setSpecial(UC_ARM_REG_FAULTMASK, disable ? 1 : 0);
      break;
    }
    case ARM_INS_MSR: {
      const std::uint32_t value = reg(op.registers.back());
      if (!privileged)
        break;
      switch (op.sysreg) {
        case ARM_SYSREG_PRIMASK:
          setSpecial(UC_ARM_REG_PRIMASK, value & 1u);
          break;
        case ARM_SYSREG_BASEPRI:
          setSpecial(UC_ARM_REG_BASEPRI, value & kImplementedPriorityBits);
          break;
        case ARM_SYSREG_BASEPRI_MAX: {
          const std::uint32_t wanted = value & kImplementedPriorityBits;
          const std::uint32_t current = special(UC_ARM_REG_BASEPRI);
          if (wanted != 0 && (current == 0 || wanted < current))
            setSpecial(UC_ARM_REG_BASEPRI, wanted);
          break;
        }
        case ARM_SYSREG_FAULTMASK:
          if ((value & 1u) == 0 || chip_.exceptions.executionPriority(masks()) > -1)
            setSpecial(UC_ARM_REG_FAULTMASK, value & 1u);
          break;
        case ARM_SYSREG_CONTROL: {
          // SPSEL only in thread mode; the switch of stacks is Unicorn's.
          const std::uint32_t keep = inHandler() ? control() & kSpsel : value & kSpsel;
          setControl((value & (kNPriv | kFpca)) | keep);
          break;
        }
        default:
          break;
      }
      break;
    }
    case ARM_INS_MRS:
      setReg(op.registers.front(), control());
      break;
    case ARM_INS_SEV:
      eventRegister_ = true;
      break;
    case ARM_INS_CLREX:
      monitorOpen_ = false;
      break;
    case ARM_INS_LDREX:
    case ARM_INS_LDREXH:
    case ARM_INS_LDREXB: {
      const unsigned size = op.id == ARM_INS_LDREX ? 4 : op.id == ARM_INS_LDREXH ? 2 : 1;
      const std::uint32_t at = address();
      if (at % size != 0)
        return fault(at, size);
      std::uint32_t value = 0;
      if (!transfer(at, size, false, value))
        return check(pc), true;
      setReg(op.registers.front(), value);
      monitorOpen_ = true;
      break;
    }
    case ARM_INS_STREX:
    case ARM_INS_STREXH:
    case ARM_INS_STREXB: {
      const unsigned size = op.id == ARM_INS_STREX ? 4 : op.id == ARM_INS_STREXH ? 2 : 1;
      const std::uint32_t at = address();
      if (at % size != 0)
        return fault(at, size);
      const bool open = monitorOpen_;
      monitorOpen_ = false;
      if (open) {
        std::uint32_t value = reg(op.registers[1]);
        if (size < 4)
          value &= (1u << (8 * size)) - 1u;
        if (!transfer(at, size, true, value))
          return check(pc), true;
      }
      setReg(op.registers[0], open ? 0u : 1u);
      break;
    }
    case ARM_INS_LDRD:
    case ARM_INS_STRD: {
      const std::uint32_t at = address();
      if (at % 4 != 0)
        return fault(at, 4);
      const bool load = op.id == ARM_INS_LDRD;
      std::uint32_t first = load ? 0 : reg(op.registers[0]);
      std::uint32_t second = load ? 0 : reg(op.registers[1]);
      if (!transfer(at, 4, !load, first) || !transfer(at + 4, 4, !load, second))
        return check(pc), true;
      if (load) {
        setReg(op.registers[0], first);
        setReg(op.registers[1], second);
      }
      if (op.writeback || op.postIndexed) {
        const std::uint32_t base = reg(op.base) + static_cast<std::uint32_t>(op.offset);
        setReg(op.base, base);
      }
      break;
    }
    case ARM_INS_LDM:
    case ARM_INS_LDMDB:
    case ARM_INS_STM:
    case ARM_INS_STMDB: {
      const int base = op.registers.front();
      const std::uint32_t from = reg(base);
      if (from % 4 != 0)
        return fault(from, 4);
      const auto n = static_cast<std::uint32_t>(op.registers.size() - 1);
      const bool before = op.id == ARM_INS_LDMDB || op.id == ARM_INS_STMDB;
      const bool load = op.id == ARM_INS_LDM || op.id == ARM_INS_LDMDB;
      std::uint32_t at = before ? from - 4 * n : from;
      bool baseLoaded = false;
      std::optional<std::uint32_t> target;
      for (std::size_t i = 1; i < op.registers.size(); ++i, at += 4) {
        const int r = op.registers[i];
        std::uint32_t value = load ? 0 : reg(r);
        if (!transfer(at, 4, !load, value))
          return check(pc), true;
        if (!load)
          continue;
        if (r == UC_ARM_REG_PC) {
          target = value;
        } else {
          setReg(r, value);
          baseLoaded = baseLoaded || r == base;
        }
      }
      if (op.writeback && !baseLoaded)
        setReg(base, before ? from - 4 * n : from + 4 * n);
      if (target) {
        branched = true;
        clocks += mark.branchClocks;
        if ((*target & 0xF0000000u) == 0xF0000000u && inHandler()) {
          cycles_ += clocks;
          ++instructions_;
          ran();
          exceptionReturn(*target);
          return true;
        }
        setReg(UC_ARM_REG_XPSR,
               (reg(UC_ARM_REG_XPSR) & ~kThumbState) | ((*target & 1u) != 0 ? kThumbState : 0u));
        setReg(UC_ARM_REG_PC, *target);
      }
      break;
    }
    default:
      return false;
  }
  if (state != 0)
    setReg(UC_ARM_REG_XPSR, (reg(UC_ARM_REG_XPSR) & ~kEpsrIt) | nextIt);
  if (!branched)
    setReg(UC_ARM_REG_PC, next | 1u);
  cycles_ += clocks;
  ++instructions_;
  ran();
  // Whatever the instruction changed is looked at before the next one. A loop that opens the
  // masks on its way round can be preempted there.
  invalidateMasks();
  if ((mark.flags & Mark::maskChange) != 0) {
    const Masks m = masks();
    passUnmasked_ = passUnmasked_ || (!m.primask && !m.faultmask && m.basepri == 0);
  }
  checkSoon();
  (void)check(reg(UC_ARM_REG_PC));
  return true;
}

}  // namespace sim::emulated
