#include "code_marks.h"

#include <capstone/capstone.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <stdexcept>

namespace sim::emulated {

namespace {

csh handleOf(std::uintptr_t handle) {
  return static_cast<csh>(handle);
}

// Capstone's register numbers to Unicorn's, for the core registers an access or a divide names.
std::int8_t unicornRegister(unsigned reg) {
  if (reg >= ARM_REG_R0 && reg <= ARM_REG_R12)
    return static_cast<std::int8_t>(UC_ARM_REG_R0 + (reg - ARM_REG_R0));
  switch (reg) {
    case ARM_REG_SP:
      return UC_ARM_REG_SP;
    case ARM_REG_LR:
      return UC_ARM_REG_LR;
    case ARM_REG_PC:
      return UC_ARM_REG_PC;
    default:
      return -1;
  }
}

bool inGroup(const cs_insn& insn, unsigned group) {
  for (std::uint8_t i = 0; i < insn.detail->groups_count; ++i) {
    if (insn.detail->groups[i] == group)
      return true;
  }
  return false;
}

// IT: first condition in bits 7:4, mask in bits 3:0. The block ends at the mask's lowest set bit:
// 0b1000 covers one instruction, 0bxxx1 four.
unsigned itLengthOf(std::uint16_t half) {
  return 4 - static_cast<unsigned>(__builtin_ctz(half & 0xFu));
}

// The memory operand of a single access.
void memoryOperand(const cs_insn& insn, Mark& mark) {
  const cs_arm& arm = insn.detail->arm;
  for (std::uint8_t i = 0; i < arm.op_count; ++i) {
    const cs_arm_op& op = arm.operands[i];
    if (op.type != ARM_OP_MEM)
      continue;
    mark.base = unicornRegister(op.mem.base);
    mark.index = op.mem.index != ARM_REG_INVALID ? unicornRegister(op.mem.index) : -1;
    mark.shift = op.shift.type == ARM_SFT_LSL ? static_cast<std::uint8_t>(op.shift.value) : 0;
    mark.offset = op.mem.disp;
    // A post-indexed access carries its offset as an operand after the memory one: the access
    // is at the base, and the base moves on by that.
    mark.postIndexed = i + 1 < arm.op_count && arm.operands[i + 1].type == ARM_OP_IMM;
    if (mark.postIndexed) {
      const cs_arm_op& post = arm.operands[i + 1];
      mark.offset = post.subtracted ? -post.imm : post.imm;
    }
  }
  mark.writeback = arm.writeback || mark.postIndexed;
}

// The memory operand of an access, and the alignment it needs.
void markAccess(const cs_insn& insn, Mark& mark, std::uint8_t alignment, bool always) {
  memoryOperand(insn, mark);
  // A literal load is aligned by its encoding, and one off SP at a multiple of its alignment by
  // SP's (its low two bits are always zero).
  if (mark.base < 0 || mark.base == UC_ARM_REG_PC)
    return;
  if (mark.base == UC_ARM_REG_SP && mark.index < 0 && alignment <= 4 &&
      mark.offset % static_cast<std::int32_t>(alignment) == 0)
    return;
  mark.alignment = alignment;
  mark.flags |= always ? Mark::alignAlways : Mark::alignTrap;
}

// LDM, STM, PUSH and POP, and their FP forms: the base register, word aligned.
void markMultiple(const cs_insn& insn, Mark& mark, bool stack) {
  const cs_arm& arm = insn.detail->arm;
  mark.base =
      stack ? static_cast<std::int8_t>(UC_ARM_REG_SP) : unicornRegister(arm.operands[0].reg);
  mark.writeback = arm.writeback;
  // SP always is aligned: its low two bits are zero.
  if (mark.base == UC_ARM_REG_SP)
    return;
  mark.alignment = 4;
  mark.flags |= Mark::alignAlways;
}

bool writesPc(const cs_insn& insn) {
  const cs_arm& arm = insn.detail->arm;
  return arm.op_count > 0 && arm.operands[0].type == ARM_OP_REG &&
         arm.operands[0].reg == ARM_REG_PC && arm.operands[0].access != CS_AC_READ;
}

bool listsPc(const cs_insn& insn) {
  const cs_arm& arm = insn.detail->arm;
  for (std::uint8_t i = 0; i < arm.op_count; ++i) {
    if (arm.operands[i].type == ARM_OP_REG && arm.operands[i].reg == ARM_REG_PC)
      return true;
  }
  return false;
}

unsigned registerCount(const cs_insn& insn, bool skipFirst) {
  const cs_arm& arm = insn.detail->arm;
  unsigned count = 0;
  for (std::uint8_t i = skipFirst ? 1 : 0; i < arm.op_count; ++i)
    count += arm.operands[i].type == ARM_OP_REG ? 1u : 0u;
  return count;
}

// The part's instruction timing (part-notes: zero wait states, P counted as 1). Where the table
// gives a range, one figure: a divide takes its most, 12; IT takes 1; the barriers 2.
void markTiming(const cs_insn& insn, Mark& mark) {
  constexpr std::uint8_t kRefill = 1;
  const cs_arm& arm = insn.detail->arm;
  const bool conditional = arm.cc != ARM_CC_AL && arm.cc != ARM_CC_INVALID;
  // A branch of `base` clocks and the refill; a conditional one that does not branch takes 1.
  const auto branches = [&](std::uint8_t base) {
    if (conditional) {
      mark.clocks = 1;
      mark.branchClocks = static_cast<std::uint8_t>(base - 1 + kRefill);
      mark.branch = Mark::Branch::maybe;
    } else {
      mark.clocks = base;
      mark.branchClocks = kRefill;
      mark.branch = Mark::Branch::always;
    }
  };
  switch (insn.id) {
    case ARM_INS_B:
    case ARM_INS_BL:
    case ARM_INS_BX:
    case ARM_INS_BLX:
      branches(1);
      mark.call = insn.id == ARM_INS_BL || insn.id == ARM_INS_BLX;
      if (conditional && arm.op_count == 1 && arm.operands[0].type == ARM_OP_IMM) {
        mark.target = static_cast<std::uint32_t>(arm.operands[0].imm);
        mark.condition = static_cast<std::uint8_t>(arm.cc - ARM_CC_EQ);
      }
      return;
    case ARM_INS_CBZ:
    case ARM_INS_CBNZ:
      mark.clocks = 1;
      mark.branchClocks = kRefill;
      mark.branch = Mark::Branch::maybe;
      mark.tested = unicornRegister(arm.operands[0].reg);
      mark.branchesOnNonZero = insn.id == ARM_INS_CBNZ;
      mark.target = static_cast<std::uint32_t>(arm.operands[1].imm);
      return;
    case ARM_INS_TBB:
    case ARM_INS_TBH:
      branches(2);
      return;
    case ARM_INS_SDIV:
    case ARM_INS_UDIV:
      mark.clocks = 12;
      return;
    case ARM_INS_LDRD:
    case ARM_INS_STRD:
      mark.clocks = 3;
      return;
    case ARM_INS_LDM:
    case ARM_INS_LDMDB:
    case ARM_INS_POP:
    case ARM_INS_STM:
    case ARM_INS_STMDB:
    case ARM_INS_PUSH: {
      const bool stack = insn.id == ARM_INS_PUSH || insn.id == ARM_INS_POP;
      const auto n = static_cast<std::uint8_t>(registerCount(insn, !stack));
      if (listsPc(insn))
        branches(static_cast<std::uint8_t>(1 + n));
      else
        mark.clocks = static_cast<std::uint8_t>(1 + n);
      return;
    }
    case ARM_INS_VLDMIA:
    case ARM_INS_VLDMDB:
    case ARM_INS_VSTMIA:
    case ARM_INS_VSTMDB:
      mark.clocks = static_cast<std::uint8_t>(1 + registerCount(insn, true));
      return;
    case ARM_INS_VPUSH:
    case ARM_INS_VPOP:
      mark.clocks = static_cast<std::uint8_t>(1 + registerCount(insn, false));
      return;
    case ARM_INS_VLDR:
    case ARM_INS_VSTR:
      mark.clocks = 2;
      return;
    case ARM_INS_VDIV:
    case ARM_INS_VSQRT:
      mark.clocks = 14;
      return;
    case ARM_INS_VMLA:
    case ARM_INS_VMLS:
    case ARM_INS_VFMA:
    case ARM_INS_VFMS:
    case ARM_INS_VNMLA:
    case ARM_INS_VNMLS:
    case ARM_INS_VFNMA:
    case ARM_INS_VFNMS:
      mark.clocks = 3;
      return;
    case ARM_INS_ISB:
    case ARM_INS_DSB:
    case ARM_INS_DMB:
      mark.clocks = 2;
      return;
    case ARM_INS_LDR:
    case ARM_INS_LDRB:
    case ARM_INS_LDRH:
    case ARM_INS_LDRSB:
    case ARM_INS_LDRSH:
    case ARM_INS_LDRT:
    case ARM_INS_LDRBT:
    case ARM_INS_LDRHT:
    case ARM_INS_LDRSBT:
    case ARM_INS_LDRSHT:
    case ARM_INS_LDREX:
    case ARM_INS_LDREXB:
    case ARM_INS_LDREXH:
      if (writesPc(insn)) {
        branches(2);
        return;
      }
      mark.clocks = 2;
      mark.transfer = true;
      mark.loaded = unicornRegister(arm.operands[0].reg);
      mark.writeback = arm.writeback;
      return;
    case ARM_INS_STR:
    case ARM_INS_STRB:
    case ARM_INS_STRH:
    case ARM_INS_STRT:
    case ARM_INS_STRBT:
    case ARM_INS_STRHT:
    case ARM_INS_STREX:
    case ARM_INS_STREXB:
    case ARM_INS_STREXH:
      mark.clocks = 2;
      mark.transfer = true;
      mark.writeback = arm.writeback;
      return;
    default:
      // Data processing, multiplies, moves, compares, extends, the FP register operations, hints:
      // one clock, and a branch when the PC is written.
      if (writesPc(insn))
        branches(1);
      else
        mark.clocks = 1;
      return;
  }
}

// What memory the instruction reaches (Mark::span), for tracing an access back to it.
void markSite(const cs_insn& insn, Mark& mark) {
  const cs_arm& arm = insn.detail->arm;
  const bool doubleWidth = arm.op_count > 0 && arm.operands[0].type == ARM_OP_REG &&
                           arm.operands[0].reg >= ARM_REG_D0 && arm.operands[0].reg <= ARM_REG_D31;
  const auto single = [&](unsigned bytes, bool store) {
    memoryOperand(insn, mark);
    mark.span = static_cast<std::uint8_t>(bytes);
    mark.store = store;
  };
  // A multiple, off SP or off its first operand.
  const auto multiple = [&](bool stack, bool store, bool descending, unsigned width) {
    mark.base =
        stack ? static_cast<std::int8_t>(UC_ARM_REG_SP) : unicornRegister(arm.operands[0].reg);
    mark.index = -1;
    mark.offset = 0;
    mark.postIndexed = false;
    mark.span = static_cast<std::uint8_t>(width * registerCount(insn, !stack));
    mark.store = store;
    mark.descending = descending;
    mark.multiple = true;
    mark.writeback = stack || arm.writeback;
  };
  switch (insn.id) {
    case ARM_INS_LDRB:
    case ARM_INS_LDRSB:
    case ARM_INS_LDRBT:
    case ARM_INS_LDRSBT:
    case ARM_INS_LDREXB:
      single(1, false);
      break;
    case ARM_INS_STRB:
    case ARM_INS_STRBT:
    case ARM_INS_STREXB:
      single(1, true);
      break;
    case ARM_INS_LDRH:
    case ARM_INS_LDRSH:
    case ARM_INS_LDRHT:
    case ARM_INS_LDRSHT:
    case ARM_INS_LDREXH:
      single(2, false);
      break;
    case ARM_INS_STRH:
    case ARM_INS_STRHT:
    case ARM_INS_STREXH:
      single(2, true);
      break;
    case ARM_INS_LDR:
    case ARM_INS_LDRT:
    case ARM_INS_LDREX:
      single(4, false);
      break;
    case ARM_INS_STR:
    case ARM_INS_STRT:
    case ARM_INS_STREX:
      single(4, true);
      break;
    case ARM_INS_LDRD:
      single(8, false);
      break;
    case ARM_INS_STRD:
      single(8, true);
      break;
    case ARM_INS_VLDR:
      single(doubleWidth ? 8 : 4, false);
      break;
    case ARM_INS_VSTR:
      single(doubleWidth ? 8 : 4, true);
      break;
    case ARM_INS_LDM:
      multiple(false, false, false, 4);
      break;
    case ARM_INS_LDMDB:
      multiple(false, false, true, 4);
      break;
    case ARM_INS_STM:
      multiple(false, true, false, 4);
      break;
    case ARM_INS_STMDB:
      multiple(false, true, true, 4);
      break;
    case ARM_INS_POP:
      multiple(true, false, false, 4);
      break;
    case ARM_INS_PUSH:
      multiple(true, true, true, 4);
      break;
    default:
      break;
  }
  if (mark.span != 0 || arm.op_count < 2)
    return;
  // The FP multiples name the width by their registers.
  const bool fpDouble = arm.operands[1].type == ARM_OP_REG && arm.operands[1].reg >= ARM_REG_D0 &&
                        arm.operands[1].reg <= ARM_REG_D31;
  const bool stackDouble = doubleWidth;
  switch (insn.id) {
    case ARM_INS_VLDMIA:
      multiple(false, false, false, fpDouble ? 8 : 4);
      break;
    case ARM_INS_VLDMDB:
      multiple(false, false, true, fpDouble ? 8 : 4);
      break;
    case ARM_INS_VSTMIA:
      multiple(false, true, false, fpDouble ? 8 : 4);
      break;
    case ARM_INS_VSTMDB:
      multiple(false, true, true, fpDouble ? 8 : 4);
      break;
    case ARM_INS_VPOP:
      multiple(true, false, false, stackDouble ? 8 : 4);
      break;
    case ARM_INS_VPUSH:
      multiple(true, true, true, stackDouble ? 8 : 4);
      break;
    default:
      break;
  }
}

// A register as Mark::reads and Mark::writes number it; 0 for the PC, which a pass's head fixes,
// and every bit for one the masks have no place for.
std::uint32_t registerBit(unsigned reg) {
  if (reg >= ARM_REG_R0 && reg <= ARM_REG_R12)
    return 1u << (reg - ARM_REG_R0);
  if (reg == ARM_REG_SP)
    return Mark::writesSp;
  if (reg == ARM_REG_LR)
    return Mark::writesLr;
  if (reg == ARM_REG_PC)
    return 0;
  if (reg == ARM_REG_APSR || reg == ARM_REG_APSR_NZCV || reg == ARM_REG_CPSR ||
      reg == ARM_REG_ITSTATE)
    return Mark::writesXpsr;
  if ((reg >= ARM_REG_D0 && reg <= ARM_REG_D31) || (reg >= ARM_REG_S0 && reg <= ARM_REG_S31) ||
      (reg >= ARM_REG_Q0 && reg <= ARM_REG_Q15) || reg == ARM_REG_FPSCR ||
      reg == ARM_REG_FPSCR_NZCV)
    return Mark::writesFp;
  return Mark::writesAll;
}

// What `insn` may read and write, as Mark numbers registers; everything where Capstone cannot say.
void markRegisters(csh handle, const cs_insn& insn, Mark& mark) {
  cs_regs read{}, written{};
  std::uint8_t readCount = 0, writtenCount = 0;
  if (cs_regs_access(handle, &insn, read, &readCount, written, &writtenCount) != CS_ERR_OK) {
    mark.reads = mark.writes = Mark::writesAll;
    return;
  }
  mark.reads = mark.writes = 0;
  for (std::uint8_t i = 0; i < readCount; ++i)
    mark.reads |= registerBit(read[i]);
  for (std::uint8_t i = 0; i < writtenCount; ++i)
    mark.writes |= registerBit(written[i]);
  // A base written back is not always among them.
  const cs_arm& arm = insn.detail->arm;
  if (arm.writeback) {
    for (std::uint8_t i = 0; i < arm.op_count; ++i) {
      const cs_arm_op& op = arm.operands[i];
      if (op.type == ARM_OP_MEM)
        mark.writes |= registerBit(op.mem.base) & (Mark::writesXpsr - 1);
      else if (i == 0 && op.type == ARM_OP_REG)
        mark.writes |= registerBit(op.reg) & (Mark::writesXpsr - 1);
    }
  }
  // The flags and the IT state live in xPSR, which any instruction may move on.
  mark.writes |= Mark::writesXpsr;
}

Mark markOf(csh handle, const cs_insn& insn) {
  Mark mark;
  markRegisters(handle, insn, mark);
  markTiming(insn, mark);
  markSite(insn, mark);
  mark.size = static_cast<std::uint8_t>(insn.size);
  const std::uint16_t half = static_cast<std::uint16_t>(insn.bytes[0] | (insn.bytes[1] << 8));
  const cs_arm& arm = insn.detail->arm;
  switch (insn.id) {
    case ARM_INS_CPS:
      mark.flags |= Mark::maskChange;
      break;
    case ARM_INS_MSR:
      if (arm.op_count > 0 && arm.operands[0].type == ARM_OP_SYSREG) {
        const unsigned sysreg = static_cast<unsigned>(arm.operands[0].reg);
        if (sysreg == ARM_SYSREG_PRIMASK || sysreg == ARM_SYSREG_FAULTMASK ||
            sysreg == ARM_SYSREG_CONTROL || sysreg == ARM_SYSREG_BASEPRI ||
            sysreg == ARM_SYSREG_BASEPRI_MAX)
          mark.flags |= Mark::maskChange;
      }
      break;
    case ARM_INS_MRS:
      if (arm.op_count > 1 && arm.operands[1].type == ARM_OP_SYSREG &&
          static_cast<unsigned>(arm.operands[1].reg) == ARM_SYSREG_CONTROL) {
        mark.flags |= Mark::readsControl;
      }
      break;
    case ARM_INS_IT:
      mark.flags |= Mark::it;
      mark.itCount = static_cast<std::uint8_t>(itLengthOf(half));
      break;
    case ARM_INS_LDRD:
    case ARM_INS_STRD:
    case ARM_INS_LDREX:
    case ARM_INS_STREX:
      markAccess(insn, mark, 4, true);
      break;
    case ARM_INS_LDREXH:
    case ARM_INS_STREXH:
      markAccess(insn, mark, 2, true);
      break;
    case ARM_INS_LDR:
    case ARM_INS_STR:
    case ARM_INS_LDRT:
    case ARM_INS_STRT:
      markAccess(insn, mark, 4, false);
      break;
    case ARM_INS_LDRH:
    case ARM_INS_STRH:
    case ARM_INS_LDRSH:
    case ARM_INS_LDRHT:
    case ARM_INS_STRHT:
    case ARM_INS_LDRSHT:
      markAccess(insn, mark, 2, false);
      break;
    case ARM_INS_LDM:
    case ARM_INS_LDMDB:
    case ARM_INS_STM:
    case ARM_INS_STMDB:
      markMultiple(insn, mark, false);
      break;
    case ARM_INS_PUSH:
    case ARM_INS_POP:
      markMultiple(insn, mark, true);
      break;
    case ARM_INS_UDIV:
    case ARM_INS_SDIV:
      mark.flags |= Mark::divide;
      mark.divisor = unicornRegister(arm.operands[arm.op_count - 1].reg);
      break;
    case ARM_INS_WFI:
      mark.flags |= Mark::wfi;
      break;
    case ARM_INS_WFE:
      mark.flags |= Mark::wfe;
      break;
    case ARM_INS_YIELD:
      mark.flags |= Mark::yield;
      break;
    default:
      break;
  }
  switch (insn.id) {
    default:
      break;
  }
  // The core runs itself what it must act on right after (the masks, CONTROL, the event
  // register), what Unicorn gets wrong (the exclusive monitor across exceptions), and the integer
  // transfers that must be aligned (which Unicorn does not check).
  switch (insn.id) {
    case ARM_INS_CPS:
    case ARM_INS_SEV:
    case ARM_INS_LDREX:
    case ARM_INS_LDREXB:
    case ARM_INS_LDREXH:
    case ARM_INS_STREX:
    case ARM_INS_STREXB:
    case ARM_INS_STREXH:
    case ARM_INS_CLREX:
      mark.flags |= Mark::runByCore;
      break;
    case ARM_INS_MSR:
      if ((mark.flags & Mark::maskChange) != 0)
        mark.flags |= Mark::runByCore;
      break;
    case ARM_INS_MRS:
      if ((mark.flags & Mark::readsControl) != 0)
        mark.flags |= Mark::runByCore;
      break;
    case ARM_INS_LDRD:
    case ARM_INS_STRD:
    case ARM_INS_LDM:
    case ARM_INS_LDMDB:
    case ARM_INS_STM:
    case ARM_INS_STMDB:
      if ((mark.flags & Mark::alignAlways) != 0)
        mark.flags |= Mark::runByCore;
      break;
    default:
      break;
  }
  if (inGroup(insn, ARM_GRP_VFP2) || inGroup(insn, ARM_GRP_VFP3) || inGroup(insn, ARM_GRP_VFP4) ||
      inGroup(insn, ARM_GRP_FPARMV8)) {
    mark.flags |= Mark::fp;
    switch (insn.id) {
      case ARM_INS_VLDR:
      case ARM_INS_VSTR:
        markAccess(insn, mark, 4, true);
        break;
      case ARM_INS_VLDMIA:
      case ARM_INS_VLDMDB:
      case ARM_INS_VSTMIA:
      case ARM_INS_VSTMDB:
        markMultiple(insn, mark, false);
        break;
      case ARM_INS_VPUSH:
      case ARM_INS_VPOP:
        markMultiple(insn, mark, true);
        break;
      default:
        break;
    }
  }
  return mark;
}

}  // namespace

CodeMarks::CodeMarks() {
  csh handle = 0;
  if (cs_open(CS_ARCH_ARM, static_cast<cs_mode>(CS_MODE_THUMB | CS_MODE_MCLASS), &handle) !=
      CS_ERR_OK)
    throw std::runtime_error("emulated core: Capstone does not open for Thumb M-class");
  cs_option(handle, CS_OPT_DETAIL, CS_OPT_ON);
  capstone_ = static_cast<std::uintptr_t>(handle);
}

CodeMarks::~CodeMarks() {
  csh handle = handleOf(capstone_);
  cs_close(&handle);
}

Mark CodeMarks::decode(std::uint32_t pc, const std::uint8_t* bytes, std::uint32_t length) const {
  cs_insn* insn = nullptr;
  Mark mark;
  if (cs_disasm(handleOf(capstone_), bytes, length, pc, 1, &insn) == 1) {
    mark = markOf(handleOf(capstone_), *insn);
    cs_free(insn, 1);
  }
  return mark;
}

std::vector<std::uint64_t> CodeMarks::runByCore(bool inIt) const {
  std::vector<std::uint64_t> addresses;
  for (std::size_t i = 0; i < flash_.size(); ++i) {
    const std::uint32_t f = flash_[i].flags;
    if ((f & Mark::runByCore) != 0 && ((f & Mark::inIt) != 0) == inIt)
      addresses.push_back(i * 2);
  }
  return addresses;
}

Operands CodeMarks::operands(std::uint32_t pc, const std::uint8_t* bytes,
                             std::uint32_t length) const {
  cs_insn* insn = nullptr;
  Operands out;
  if (cs_disasm(handleOf(capstone_), bytes, length, pc, 1, &insn) != 1)
    return out;
  out.id = insn->id;
  out.size = static_cast<std::uint8_t>(insn->size);
  const cs_arm& arm = insn->detail->arm;
  out.writeback = arm.writeback;
  for (std::uint8_t i = 0; i < arm.op_count; ++i) {
    const cs_arm_op& op = arm.operands[i];
    switch (op.type) {
      case ARM_OP_REG:
        out.registers.push_back(int{unicornRegister(op.reg)});
        break;
      case ARM_OP_SYSREG:
        out.sysreg = static_cast<unsigned>(op.reg);
        break;
      case ARM_OP_MEM:
        out.base = int{unicornRegister(op.mem.base)};
        out.index = op.mem.index != ARM_REG_INVALID ? int{unicornRegister(op.mem.index)} : -1;
        out.offset = op.mem.disp;
        out.shift = op.shift.type == ARM_SFT_LSL ? static_cast<std::uint8_t>(op.shift.value) : 0;
        break;
      case ARM_OP_IMM:
        // After a memory operand: the post-index offset.
        if (out.base >= 0) {
          out.postIndexed = true;
          out.offset = op.imm;
        }
        break;
      default:
        break;
    }
  }
  cs_free(insn, 1);
  return out;
}

void CodeMarks::scan(std::uint32_t address, const std::uint8_t* bytes, std::uint32_t length) {
  const std::uint64_t end = std::uint64_t{address} + length;
  if (flash_.size() < end / 2 + 1)
    flash_.resize(end / 2 + 1);
  for (std::uint32_t at = (address + 1u) & ~1u; at + 2 <= end; at += 2) {
    const std::uint32_t available =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(4, end - at));
    flash_[at / 2] = decode(at, bytes + (at - address), available);
  }
  // An IT block ends after its instructions, whatever their sizes, and they are marked as its.
  // One that starts up to 16 bytes before the range (four 32-bit instructions) reaches into it;
  // data that happens to look like an IT instruction marks a few instructions too many, which
  // costs only speed.
  const std::uint32_t from = (address > 16 ? address - 16 : 0) & ~1u;
  for (std::uint32_t at = from; at + 2 <= end; at += 2) {
    Mark& mark = flash_[at / 2];
    if ((mark.flags & Mark::it) == 0)
      continue;
    std::uint32_t next = at + mark.size;
    for (std::uint32_t i = 0; i < mark.itCount && next / 2 < flash_.size(); ++i) {
      Mark& inside = flash_[next / 2];
      inside.flags |= Mark::inIt;
      next += inside.size != 0 ? inside.size : 2;
    }
    mark.itEnd = next;
  }
}

}  // namespace sim::emulated
