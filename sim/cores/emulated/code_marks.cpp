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

// The memory operand of an access, and the alignment it needs.
void markAccess(const cs_insn& insn, Mark& mark, std::uint8_t alignment, bool always) {
  const cs_arm& arm = insn.detail->arm;
  for (std::uint8_t i = 0; i < arm.op_count; ++i) {
    const cs_arm_op& op = arm.operands[i];
    if (op.type != ARM_OP_MEM)
      continue;
    mark.base = unicornRegister(op.mem.base);
    mark.index = op.mem.index != ARM_REG_INVALID ? unicornRegister(op.mem.index) : -1;
    mark.shift = op.shift.type == ARM_SFT_LSL ? static_cast<std::uint8_t>(op.shift.value) : 0;
    mark.offset = op.mem.disp;
    // A post-indexed access carries its offset as an operand after the memory one.
    mark.postIndexed = i + 1 < arm.op_count && arm.operands[i + 1].type == ARM_OP_IMM;
  }
  // A literal load is aligned by its encoding.
  if (mark.base < 0 || mark.base == UC_ARM_REG_PC)
    return;
  mark.alignment = alignment;
  mark.flags |= always ? Mark::alignAlways : Mark::alignTrap;
}

// LDM, STM, PUSH and POP, and their FP forms: the base register, word aligned.
void markMultiple(const cs_insn& insn, Mark& mark, bool stack) {
  const cs_arm& arm = insn.detail->arm;
  mark.base =
      stack ? static_cast<std::int8_t>(UC_ARM_REG_SP) : unicornRegister(arm.operands[0].reg);
  mark.alignment = 4;
  mark.flags |= Mark::alignAlways;
}

Mark markOf(const cs_insn& insn) {
  Mark mark;
  mark.size = static_cast<std::uint8_t>(insn.size);
  const std::uint16_t half = static_cast<std::uint16_t>(insn.bytes[0] | (insn.bytes[1] << 8));
  const cs_arm& arm = insn.detail->arm;
  switch (insn.id) {
    case ARM_INS_CPS:
      mark.flags |= Mark::maskChange;
      if (half == 0xB662u)
        mark.flags |= Mark::cpsie;
      else if (half == 0xB672u)
        mark.flags |= Mark::cpsid;
      break;
    case ARM_INS_MSR:
      if (arm.op_count > 0 && arm.operands[0].type == ARM_OP_SYSREG) {
        const unsigned sysreg = static_cast<unsigned>(arm.operands[0].reg);
        if (sysreg == ARM_SYSREG_PRIMASK || sysreg == ARM_SYSREG_FAULTMASK ||
            sysreg == ARM_SYSREG_CONTROL || sysreg == ARM_SYSREG_BASEPRI ||
            sysreg == ARM_SYSREG_BASEPRI_MAX)
          mark.flags |= Mark::maskChange;
        if (sysreg == ARM_SYSREG_BASEPRI || sysreg == ARM_SYSREG_BASEPRI_MAX)
          mark.flags |= Mark::basepri;
        if (sysreg == ARM_SYSREG_CONTROL)
          mark.flags |= Mark::control;
      }
      break;
    case ARM_INS_MRS:
      if (arm.op_count > 1 && arm.operands[1].type == ARM_OP_SYSREG &&
          static_cast<unsigned>(arm.operands[1].reg) == ARM_SYSREG_CONTROL) {
        mark.flags |= Mark::readsControl;
        mark.status = unicornRegister(arm.operands[0].reg);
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
    case ARM_INS_CLREX:
      mark.flags |= Mark::clrex;
      break;
    case ARM_INS_WFI:
      mark.flags |= Mark::wfi;
      break;
    case ARM_INS_WFE:
      mark.flags |= Mark::wfe;
      break;
    case ARM_INS_SEV:
      mark.flags |= Mark::sev;
      break;
    case ARM_INS_YIELD:
      mark.flags |= Mark::yield;
      break;
    case ARM_INS_UDF:
      mark.flags |= Mark::udf;
      break;
    case ARM_INS_BKPT:
      mark.flags |= Mark::bkpt;
      break;
    case ARM_INS_SVC:
      mark.flags |= Mark::svc;
      break;
    default:
      break;
  }
  switch (insn.id) {
    case ARM_INS_LDREX:
    case ARM_INS_LDREXB:
    case ARM_INS_LDREXH:
      mark.flags |= Mark::ldrex;
      break;
    case ARM_INS_STREX:
    case ARM_INS_STREXB:
    case ARM_INS_STREXH:
      mark.flags |= Mark::strex;
      mark.status = unicornRegister(arm.operands[0].reg);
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
    mark = markOf(*insn);
    cs_free(insn, 1);
  }
  return mark;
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
  // An IT block ends after its instructions, whatever their sizes.
  for (std::uint32_t at = (address + 1u) & ~1u; at + 2 <= end; at += 2) {
    Mark& mark = flash_[at / 2];
    if ((mark.flags & Mark::it) == 0)
      continue;
    std::uint32_t next = at + mark.size;
    for (std::uint32_t i = 0; i < mark.itCount && next / 2 < flash_.size(); ++i)
      next += flash_[next / 2].size != 0 ? flash_[next / 2].size : 2;
    mark.itEnd = next;
  }
}

}  // namespace sim::emulated
