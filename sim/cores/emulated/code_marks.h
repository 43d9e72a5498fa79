// The instructions of flash and SRAM the emulated core must notice as it reaches them, decoded
// with Capstone from the bytes themselves, so that an image loaded by a debugger is seen as it is.
// Unicorn runs the instructions; the core looks before it runs one of these:
// - what it runs itself (run_by_core.cpp): a change of the masks (cps, msr to PRIMASK, BASEPRI,
//   BASEPRI_MAX, FAULTMASK, CONTROL), an mrs of CONTROL, SEV, the exclusives (the local monitor),
//   and LDRD, STRD, LDM and STM off a register other than SP (the alignment they always need);
// - IT: the instructions up to the block's end are one step (no exception, no halt between them,
//   since Unicorn keeps the IT state only within its own translation);
// - floating point: the coprocessor access check, lazy state preservation, a new context's FPSCR;
// - LDR and STR of halfwords and words with CCR.UNALIGN_TRP, and a divide with CCR.DIV_0_TRP;
// - the hints WFI, WFE and YIELD, which end their block.
// Every halfword is decoded, as data and code are not told apart: an address that is not where an
// instruction starts is never run, so what decodes there does no harm (a stop or an exit placed
// there costs nothing).
#pragma once

#include <cstdint>
#include <vector>

namespace sim::emulated {

struct Mark {
  enum Flag : std::uint32_t {
    maskChange = 1u << 0,    // cps or msr to a mask or CONTROL
    readsControl = 1u << 1,  // mrs of CONTROL
    runByCore = 1u << 2,     // the core runs it itself (run_by_core.cpp)
    inIt = 1u << 3,          // one of an IT block's instructions (flash only)
    it = 1u << 4,
    fp = 1u << 5,  // an instruction of the floating-point unit
    alignAlways = 1u << 6,
    alignTrap = 1u << 7,  // halfword or word access, aligned only with UNALIGN_TRP
    divide = 1u << 8,
    wfi = 1u << 9,
    wfe = 1u << 10,
    yield = 1u << 11,
  };
  std::uint32_t flags = 0;
  std::uint8_t size = 0;  // 2 or 4; 0 where nothing was decoded
  // Registers as Unicorn numbers them, -1 for none.
  std::int8_t base = -1;       // an access's base register
  std::int8_t index = -1;      // its offset register
  std::int8_t divisor = -1;    // a divide's divisor
  std::uint8_t shift = 0;      // the offset register's left shift
  bool postIndexed = false;    // the access is at the base itself
  std::uint8_t alignment = 0;  // the bytes the access must be aligned to
  std::int32_t offset = 0;     // an immediate offset
  std::uint8_t itCount = 0;    // IT: how many instructions it makes conditional
  std::uint32_t itEnd = 0;     // IT: the address after the block

  // The memory the instruction reaches, so that an access can be traced to the instruction of a
  // block that made it: `span` bytes from the effective address (below the base for a
  // decrementing multiple), 0 for an instruction that reaches none.
  std::uint8_t span = 0;
  bool store = false;
  bool descending = false;
  bool multiple = false;  // LDM, STM, PUSH, POP and their FP forms

  // The registers the instruction may read and write, for the loop watch: r0-r12, SP and LR by
  // their numbers, then the flags (xPSR) and the FP registers with their status.
  enum Written : std::uint32_t {
    writesSp = 1u << 13,
    writesLr = 1u << 14,
    writesXpsr = 1u << 15,
    writesFp = 1u << 16,
    writesAll = (1u << 17) - 1,
  };
  std::uint32_t reads = writesAll;
  std::uint32_t writes = writesAll;

  // Timing, in the part's clocks with zero wait states: what the instruction takes when it does not
  // branch, and what a branch adds (the pipeline refill, counted as one clock).
  enum class Branch : std::uint8_t { none, always, maybe };
  std::uint8_t clocks = 1;
  std::uint8_t branchClocks = 0;
  Branch branch = Branch::none;
  bool call = false;  // BL or BLX: the branch leaves a return address in LR
  // A direct branch that may not be taken: where it goes, and what decides (an ARM condition, 0
  // for EQ, on the flags; or, for CBZ and CBNZ, the register and whether non-zero branches). Only
  // for telling a taken branch to the next instruction from one not taken.
  std::uint32_t target = 0;
  std::uint8_t condition = 14;
  std::int8_t tested = -1;
  bool branchesOnNonZero = false;
  // A single load or store takes a clock less right after another that it does not depend on: the
  // register a single load writes, and whether one writes its base back.
  bool transfer = false;
  std::int8_t loaded = -1;
  bool writeback = false;
};

// What the core needs to run an instruction itself (run_by_core.cpp): its operands as Unicorn
// numbers registers.
struct Operands {
  unsigned id = 0;  // Capstone's instruction id
  std::uint8_t size = 0;
  std::vector<int> registers;  // the register operands, in order
  int base = -1, index = -1;   // the memory operand's registers
  std::int32_t offset = 0;     // its immediate offset (pre-indexed), or the post-index one
  std::uint8_t shift = 0;
  bool postIndexed = false;
  bool writeback = false;
  unsigned sysreg = 0;  // MSR's and MRS's special register (Capstone's number)
};

class CodeMarks {
 public:
  CodeMarks();
  ~CodeMarks();
  CodeMarks(const CodeMarks&) = delete;
  CodeMarks& operator=(const CodeMarks&) = delete;

  // Decodes `length` bytes of flash at `address` (the image, or what a debugger loads).
  void scan(std::uint32_t address, const std::uint8_t* bytes, std::uint32_t length);

  // Where the core runs instructions itself, Unicorn stops: outside IT blocks, and in them.
  std::vector<std::uint64_t> runByCore(bool inIt) const;

  // The mark of an instruction at `pc` in flash; flags 0 for one the core need not look at.
  const Mark& at(std::uint32_t pc) const { return pc / 2 < flash_.size() ? flash_[pc / 2] : none_; }
  // The mark of the instruction in `bytes` (up to 4), decoded now: for code outside flash, which
  // may change under the core.
  Mark decode(std::uint32_t pc, const std::uint8_t* bytes, std::uint32_t length) const;
  Operands operands(std::uint32_t pc, const std::uint8_t* bytes, std::uint32_t length) const;

 private:
  std::uintptr_t capstone_ = 0;
  std::vector<Mark> flash_;  // per halfword
  Mark none_{};
};

}  // namespace sim::emulated
