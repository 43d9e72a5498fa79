#include "cortex.h"

#include "chip/text.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <vector>

namespace sim::emulated {

namespace {

// SRAM is not cleared at reset on the part: it holds whatever it held. A fixed pattern stands
// for that, so a start-up that forgets .data or .bss shows in the very first run.
constexpr std::uint8_t kSramAtReset = 0xA5;
// The address emulation never stops at (no Thumb instruction sits at an odd address).
constexpr std::uint64_t kNowhere = 0xFFFFFFFFu;

void require(uc_err err, const char* what) {
  if (err != UC_ERR_OK)
    throw std::runtime_error(std::string("emulated core: ") + what + ": " + uc_strerror(err));
}

}  // namespace

Cortex::Cortex(session::Board& board, const Image& image)
    : board_(board), chip_(board.chip), image_(image) {
  require(uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &uc_), "open");
  require(uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M4), "Cortex-M4 model");
  require(uc_mem_map(uc_, kFlashStart, kFlashSize, UC_PROT_READ | UC_PROT_EXEC), "flash");
  require(uc_mem_map(uc_, kSramStart, kSramSize, UC_PROT_ALL), "SRAM");
  require(uc_mmio_map(uc_, kPeripheralStart, kPeripheralEnd - kPeripheralStart, peripheralRead,
                      this, peripheralWrite, this),
          "peripheral range");
  require(uc_mmio_map(uc_, kSystemStart, kSystemEnd - kSystemStart, systemRead, this, systemWrite,
                      this),
          "system range");
  uc_hook hook{};
  require(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(codeHook), this, 1, 0),
          "code hook");
  require(uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(blockHook), this, 1, 0),
          "block hook");
  require(uc_hook_add(uc_, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(invalidHook), this,
                      1, 0),
          "fault hook");
  require(uc_hook_add(uc_, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(ramWriteHook), this,
                      kSramStart, kSramStart + kSramSize - 1),
          "SRAM write hook");
  require(uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(interruptHook), this, 1, 0),
          "exception hook");
  stackPaint_ = image_.stackPaint().value_or(0);
  loadFlash();
  // A caution names the instruction that made the access.
  chip_.findings.setLocator([this] { return where(lastPc_); });
}

Cortex::~Cortex() {
  if (uc_ != nullptr)
    uc_close(uc_);
}

std::uint32_t Cortex::reg(int id) const {
  std::uint32_t value = 0;
  uc_reg_read(uc_, id, &value);
  return value;
}

void Cortex::setReg(int id, std::uint32_t value) {
  uc_reg_write(uc_, id, &value);
}

bool Cortex::primask() const {
  return (reg(UC_ARM_REG_PRIMASK) & 1u) != 0;
}

std::string Cortex::where(std::uint32_t pc) const {
  return "PC " + hex8(pc) + ", " + image_.describe(pc);
}

void Cortex::stop(StopKind kind, const std::string& message) {
  board_.end(Stop(kind, message + " (at " + where(lastPc_) + ")"));
}

// ---- reset and the run ------------------------------------------------------------------------

void Cortex::loadFlash() {
  require(uc_mem_write(uc_, kFlashStart, image_.flash().data(), image_.flash().size()), "load");
  marks_.scan(kFlashStart, image_.flash().data(),
              static_cast<std::uint32_t>(image_.flash().size()));
}

// What a reset does to the core: SRAM keeps (here: gets) its pattern, flash keeps whatever was
// programmed, and the core starts from the vector table.
void Cortex::reset() {
  const std::vector<std::uint8_t> sram(kSramSize, kSramAtReset);
  require(uc_mem_write(uc_, kSramStart, sram.data(), sram.size()), "SRAM");
  cycles_ = syncedCycles_ = 0;
  checkAt_ = 0;
  itRemaining_ = 0;
  syncedTime_ = chip_.now();
  hz_ = chip_.clockHz();
  forgetWatch();

  const std::uint32_t stackPointer = handlerOf(0);
  const std::uint32_t entry = handlerOf(1);
  if ((entry & 1u) == 0) {
    stop(StopKind::violation,
         "the reset vector " + hex8(entry) + " lacks the Thumb bit: the part locks up at reset");
  }
  setReg(UC_ARM_REG_MSP, stackPointer);
  setReg(UC_ARM_REG_XPSR, kThumbState);
  setReg(UC_ARM_REG_PRIMASK, 0);
  setReg(UC_ARM_REG_CONTROL, 0);
  setReg(UC_ARM_REG_LR, 0xFFFFFFFFu);
  setReg(UC_ARM_REG_PC, entry);
  lastPc_ = entry & ~1u;
}

void Cortex::run() {
  reset();
  board_.restart();  // the session's clock starts with the core, whatever came before
  if (debugger_)
    halt("S05", false);  // gdb asks why when it connects
  for (;;) {
    const std::uint32_t pc = reg(UC_ARM_REG_PC);
    const uc_err err = uc_emu_start(uc_, pc | 1u, kNowhere, 0, 0);
    if (haltFor_) {
      const std::string reason = *haltFor_;
      haltFor_.reset();
      halt(reason, true);
      continue;
    }
    if (err != UC_ERR_OK && !pendingFault_) {
      stop(StopKind::notModelled,
           std::string("the emulated core cannot go on: ") + uc_strerror(err));
    }
    // A fault stopped the emulation where it happened: its hard fault entry comes now.
    check(reg(UC_ARM_REG_PC));
  }
}

// ---- time -------------------------------------------------------------------------------------

Picos Cortex::coreTime() const {
  return syncedTime_ + clocksToPicos(cycles_ - syncedCycles_, hz_);
}

void Cortex::syncChip() {
  const Picos now = coreTime();
  if (now > chip_.now())
    chip_.advanceTo(now);
}

// After the chip's time has jumped ahead (an idle skip) or its clock changed rate, the clock count
// starts afresh from the chip's time.
void Cortex::rebase() {
  syncedTime_ = std::max(chip_.now(), coreTime());
  syncedCycles_ = cycles_;
  hz_ = chip_.clockHz();
}

void Cortex::scheduleCheck() {
  const Picos next = std::min(chip_.nextEvent(), board_.syncAt());
  if (next == kNever) {
    checkAt_ = std::numeric_limits<std::uint64_t>::max();
    return;
  }
  const Picos now = coreTime();
  const std::uint64_t clocks = next <= now ? 1 : picosToClocks(next - now - 1, hz_) + 1;
  checkAt_ = cycles_ + clocks;
}

// Between two instructions: the chip catches up, the session gets its turn, and whatever
// exception can preempt now is taken before the instruction at `pc`.
bool Cortex::check(std::uint32_t pc) {
  syncChip();
  // gdb's Ctrl-C: the core halts before its next instruction.
  if (debugger_ && board_.attention() && debugger_->interruptRequested()) {
    haltNext_ = "S02";
    checkAt_ = cycles_;
  }
  if (coreTime() >= board_.syncAt()) {
    board_.sync();
    rebase();
  }
  const bool masked = primask();
  if (board_.over(masked))
    board_.end(0, "");
  bool entered = false;
  if (const unsigned exception = chip_.exceptions.next(masked); exception != 0) {
    const bool faulted = exception == kHardFault && pendingFault_;
    enterException(exception, faulted ? pendingFault_->pc : pc);
    if (faulted) {
      takenFault_ = pendingFault_;
      pendingFault_.reset();
    }
    entered = true;
  }
  scheduleCheck();
  return entered;
}

// ---- hooks ------------------------------------------------------------------------------------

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

// ---- the bus ----------------------------------------------------------------------------------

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

// ---- faults -----------------------------------------------------------------------------------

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

// ---- the stack --------------------------------------------------------------------------------

std::optional<std::uint32_t> Cortex::stackHighWater() const {
  const auto bottom = image_.stackBottom();
  const auto top = image_.stackTop();
  if (!bottom || !top || !image_.stackPaint() || *top <= *bottom)
    return std::nullopt;
  std::vector<std::uint32_t> words((*top - *bottom) / 4);
  if (uc_mem_read(uc_, *bottom, words.data(), words.size() * 4) != UC_ERR_OK)
    return std::nullopt;
  const auto used =
      std::find_if(words.begin(), words.end(), [&](std::uint32_t w) { return w != stackPaint_; });
  return static_cast<std::uint32_t>(words.end() - used) * 4;
}

std::string Cortex::statistics() const {
  char text[160];
  (void)std::snprintf(
      text, sizeof text, "core: %llu instructions executed in %s simulated seconds (%llu clocks)",
      static_cast<unsigned long long>(instructions_), formatSeconds(chip_.now()).c_str(),
      static_cast<unsigned long long>(picosToClocks(chip_.now(), hz_)));
  return text;
}

std::string Cortex::stackReport() const {
  std::string report = "stack: ";
  if (const auto used = stackHighWater()) {
    report += std::to_string(*used) + " of " +
              std::to_string(*image_.stackTop() - *image_.stackBottom()) +
              " bytes used at the deepest (high-water mark of the paint below " +
              hex8(*image_.stackTop()) + ")";
  } else {
    report += "no painted stack to measure (the image defines no __stack_paint)";
  }
  return report + "; deepest exception nesting " + std::to_string(deepestNesting_);
}

}  // namespace sim::emulated
