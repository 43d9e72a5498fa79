// The emulated core as gdb sees it through the stub: registers, memory, breakpoints, watchpoints,
// stepping, halts and reset.
#include <algorithm>
#include <cstring>

#include "cortex.h"

namespace sim::emulated {

namespace {

// Register numbers of the stub's target description, in its order.
constexpr unsigned kXpsr = 16, kFirstDouble = 17, kFpscr = 33, kMsp = 34, kRegisterCount = 40;
constexpr int kCoreRegisters[16] = {UC_ARM_REG_R0,  UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,
                                    UC_ARM_REG_R4,  UC_ARM_REG_R5, UC_ARM_REG_R6,  UC_ARM_REG_R7,
                                    UC_ARM_REG_R8,  UC_ARM_REG_R9, UC_ARM_REG_R10, UC_ARM_REG_R11,
                                    UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR,  UC_ARM_REG_PC};
constexpr int kSystemRegisters[6] = {UC_ARM_REG_MSP,     UC_ARM_REG_PSP,       UC_ARM_REG_PRIMASK,
                                     UC_ARM_REG_BASEPRI, UC_ARM_REG_FAULTMASK, UC_ARM_REG_CONTROL};

int unicornOf(unsigned number) {
  if (number < 16)
    return kCoreRegisters[number];
  if (number == kXpsr)
    return UC_ARM_REG_XPSR;
  if (number < kFpscr)
    return UC_ARM_REG_D0 + static_cast<int>(number - kFirstDouble);
  if (number == kFpscr)
    return UC_ARM_REG_FPSCR;
  return kSystemRegisters[number - kMsp];
}

bool within(std::uint32_t address, std::uint32_t length, std::uint32_t start, std::uint32_t size) {
  return address >= start && address - start <= size && length <= size - (address - start);
}

bool inSystemRanges(std::uint32_t address) {
  return (address >= kPeripheralStart && address < kPeripheralEnd) ||
         (address >= kSystemStart && address < kSystemEnd);
}

}  // namespace

void Cortex::attach(std::unique_ptr<gdb::GdbStub> debugger) {
  debugger_ = std::move(debugger);
  // Breakpoints and single steps need a look before every instruction.
  lookAtEveryInstruction();
}

unsigned Cortex::registerCount() const {
  return kRegisterCount;
}

unsigned Cortex::registerBytes(unsigned number) const {
  return number >= kFirstDouble && number < kFpscr ? 8 : 4;
}

// A debugger sees the special registers as the privileged core does, and CONTROL with its
// defined bits only.
std::uint64_t Cortex::readRegister(unsigned number) {
  if (number >= kMsp) {
    const int id = unicornOf(number);
    return id == UC_ARM_REG_CONTROL ? control() : special(id);
  }
  std::uint64_t value = 0;
  uc_reg_read(uc_, unicornOf(number), &value);
  return registerBytes(number) == 8 ? value : value & 0xFFFFFFFFu;
}

void Cortex::writeRegister(unsigned number, std::uint64_t value) {
  if (number >= kMsp) {
    setSpecial(unicornOf(number), static_cast<std::uint32_t>(value));
    return;
  }
  // The PC keeps the Thumb state the core has: Unicorn would take it from bit 0.
  if (number == 15)
    value = (value & ~1ull) | ((reg(UC_ARM_REG_XPSR) & kThumbState) != 0 ? 1u : 0u);
  passWritten_ = Mark::writesAll;
  passForeign_ = true;
  uc_reg_write(uc_, unicornOf(number), &value);
}

bool Cortex::readMemory(std::uint32_t address, std::uint8_t* into, std::uint32_t length) {
  if (within(address, length, kFlashStart, kFlashSize) ||
      within(address, length, kSramStart, kSramSize)) {
    return uc_mem_read(uc_, address, into, length) == UC_ERR_OK;
  }
  // The peripherals as a debugger sees them: the value a read would give, without its effects.
  for (std::uint32_t i = 0; i < length; ++i) {
    const std::uint32_t at = address + i;
    if (!inSystemRanges(at))
      return false;
    try {
      into[i] = static_cast<std::uint8_t>(chip_.peek(at & ~3u) >> (8 * (at & 3u)));
    } catch (const Stop&) {
      return false;
    }
  }
  return true;
}

bool Cortex::writeMemory(std::uint32_t address, const std::uint8_t* from, std::uint32_t length) {
  if (within(address, length, kFlashStart, kFlashSize)) {
    // Programming flash, as a probe does for `load`: the translated code of what changed goes.
    if (uc_mem_write(uc_, address, from, length) != UC_ERR_OK)
      return false;
    uc_ctl_remove_cache(uc_, address, address + length);
    marks_.scan(address, from, length);
    forgetBlocks();
    setStops();
    setExits();
    return true;
  }
  if (within(address, length, kSramStart, kSramSize))
    return uc_mem_write(uc_, address, from, length) == UC_ERR_OK;
  if (length != 4 || (address & 3u) != 0 || !inSystemRanges(address))
    return false;
  std::uint32_t value = 0;
  std::memcpy(&value, from, 4);
  try {
    syncChip();
    chip_.write(address, value);
  } catch (const Stop&) {
    return false;
  }
  return true;
}

bool Cortex::insertPoint(Point kind, std::uint32_t address, std::uint32_t length) {
  if (kind == Point::software || kind == Point::hardware) {
    breakpoints_.insert(address & ~1u);
    return true;
  }
  if (!within(address, std::max<std::uint32_t>(length, 1), kSramStart, kSramSize))
    return false;  // watchpoints on SRAM words only
  if (kind != Point::write && readWatchHook_ == 0) {
    uc_hook_add(uc_, &readWatchHook_, UC_HOOK_MEM_READ, reinterpret_cast<void*>(ramReadHook), this,
                kSramStart, kSramStart + kSramSize - 1);
  }
  watchpoints_.push_back(Watchpoint{kind, address, std::max<std::uint32_t>(length, 1)});
  updateWriteHook();
  return true;
}

bool Cortex::removePoint(Point kind, std::uint32_t address, std::uint32_t length) {
  if (kind == Point::software || kind == Point::hardware)
    return breakpoints_.erase(address & ~1u) != 0;
  const auto found =
      std::find_if(watchpoints_.begin(), watchpoints_.end(), [&](const Watchpoint& w) {
        return w.kind == kind && w.address == address &&
               w.length == std::max<std::uint32_t>(length, 1);
      });
  if (found == watchpoints_.end())
    return false;
  watchpoints_.erase(found);
  const bool readsWatched = std::any_of(watchpoints_.begin(), watchpoints_.end(),
                                        [](const Watchpoint& w) { return w.kind != Point::write; });
  if (!readsWatched && readWatchHook_ != 0) {
    uc_hook_del(uc_, readWatchHook_);
    readWatchHook_ = 0;
  }
  updateWriteHook();
  return true;
}

void Cortex::resetTarget() {
  board_.reset();
  deepestNesting_ = 0;
  reset(true);
}

void Cortex::ramReadHook(uc_engine*, uc_mem_type, std::uint64_t address, int size, std::int64_t,
                         void* self) {
  static_cast<Cortex*>(self)->watchAccess(static_cast<std::uint32_t>(address), size, false);
}

void Cortex::watchAccess(std::uint32_t address, int size, bool isWrite) {
  for (const Watchpoint& w : watchpoints_) {
    const bool kindMatches = w.kind == Point::access || (w.kind == Point::write) == isWrite;
    const bool overlaps =
        address < w.address + w.length && w.address < address + static_cast<std::uint32_t>(size);
    if (kindMatches && overlaps) {
      // gdb is told once the instruction has finished, as the part's watchpoints do.
      const char* what = w.kind == Point::write  ? "watch"
                         : w.kind == Point::read ? "rwatch"
                                                 : "awatch";
      char reply[48];
      (void)std::snprintf(reply, sizeof reply, "T05%s:%x;", what, w.address);
      haltNext_ = reply;
      checkAt_ = cycles_;
      return;
    }
  }
}

// Before each instruction while gdb is attached: a halt that is due, the end of a single step, or
// a breakpoint. The instruction at `pc` is then not executed.
bool Cortex::debugStop(std::uint32_t pc) {
  const auto stopHere = [&](const std::string& reason) {
    haltFor_ = reason;
    uc_emu_stop(uc_);
    return true;
  };
  if (haltNext_) {
    const std::string reason = *haltNext_;
    haltNext_.reset();
    return stopHere(reason);
  }
  if (stepping_) {
    if (stepBudget_ == 0)
      return stopHere("S05");
    --stepBudget_;
  } else if (pc != skipBreakAt_ && !breakpoints_.empty() && breakpoints_.count(pc) != 0) {
    return stopHere("S05");
  }
  skipBreakAt_ = 1;
  return false;
}

void Cortex::halt(const std::string& reason, bool announce) {
  board_.holdClock();
  const gdb::GdbStub::Resume resume = debugger_->serve(*this, reason, announce);
  board_.releaseClock();
  switch (resume) {
    case gdb::GdbStub::Resume::run:
      stepping_ = false;
      break;
    case gdb::GdbStub::Resume::step:
      stepping_ = true;
      stepBudget_ = 1;
      break;
    case gdb::GdbStub::Resume::detach:
      board_.watch(-1);  // the connection is closed: nothing to wait for there any more
      debugger_.reset();
      breakpoints_.clear();
      watchpoints_.clear();
      updateWriteHook();
      stepping_ = false;
      break;
    case gdb::GdbStub::Resume::kill:
      board_.end(0, "");
  }
  // Resuming from a breakpoint executes the instruction under it first.
  skipBreakAt_ = reg(UC_ARM_REG_PC) & ~1u;
  rebase();
  scheduleCheck();
}

}  // namespace sim::emulated
