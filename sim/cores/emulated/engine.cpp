// The emulated core's engine: Unicorn opened as an M-class Cortex-M4 with flash, SRAM and the
// chip model's ranges mapped, the hooks through which the core sees what it runs, and reset.
#include "cortex.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "chip/text.h"

namespace sim::emulated {

namespace {

// SRAM is not cleared at reset on the part: it holds whatever it held. A fixed pattern stands
// for that, so a start-up that forgets .data or .bss shows in the very first run.
constexpr std::uint8_t kSramAtReset = 0xA5;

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
  // The bit-band aliases: SRAM's (of its 32 KiB; the rest of the alias answers nothing) and the
  // peripherals'.
  require(
      uc_mmio_map(uc_, kSramAliasStart, kSramAliasSize, sramAliasRead, this, sramAliasWrite, this),
      "SRAM bit-band alias");
  require(uc_mmio_map(uc_, kPeripheralAliasStart, kPeripheralAliasEnd - kPeripheralAliasStart,
                      peripheralAliasRead, this, peripheralAliasWrite, this),
          "peripheral bit-band alias");
  uc_hook hook{};
  require(uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(blockHook), this, 1, 0),
          "block hook");
  require(uc_hook_add(uc_, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(invalidHook), this,
                      1, 0),
          "fault hook");
  require(uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(interruptHook), this, 1, 0),
          "exception hook");
  stackPaint_ = image_.stackPaint().value_or(0);
  require(uc_ctl_exits_enable(uc_), "exits");
  loadFlash();
  // A caution names the instruction that made the access.
  chip_.findings.setLocator([this] { return where(lastPc_); });
}

// A code hook over all of memory is called before every instruction, so the core installs one only
// when it must: then it looks at every instruction, and needs no stops of its own (setStops).
void Cortex::lookAtEveryInstruction() {
  if (precise_)
    return;
  precise_ = true;
  uc_hook hook{};
  require(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(codeHook), this, 1, 0),
          "code hook");
  setStops();
  // Blocks are counted to their end now, the instructions the core runs itself included.
  forgetBlocks();
  // Code translated without the hook is translated again.
  uc_ctl_remove_cache(uc_, kFlashStart, kFlashStart + kFlashSize);
  uc_ctl_remove_cache(uc_, kSramStart, kSramStart + kSramSize);
  uc_emu_stop(uc_);
}

// Unicorn takes every load and store off its fast path while any memory write hook is installed:
// the core has one only while something must see SRAM's writes (the loop watch, a watchpoint).
void Cortex::updateWriteHook() {
  const bool wanted =
      loopSeesWrites_ || std::any_of(watchpoints_.begin(), watchpoints_.end(),
                                     [](const Watchpoint& w) { return w.kind != Point::read; });
  if (wanted && writeHook_ == 0) {
    require(uc_hook_add(uc_, &writeHook_, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(ramWriteHook),
                        this, kSramStart, kSramStart + kSramSize - 1),
            "SRAM write hook");
  } else if (!wanted && writeHook_ != 0) {
    uc_hook_del(uc_, writeHook_);
    writeHook_ = 0;
  }
}

// Unicorn stops before each instruction the core runs itself through a code hook bound to that
// one address rather than an exit where it can: at the end of every run Unicorn throws away the
// translation of the code before each exit, and translates it anew into fresh memory the next
// time it runs (a critical section's `cpsie i` once a tick would grow the process without end).
// Inside an IT block it cannot: there Unicorn calls a code hook only before an instruction whose
// condition passes, and runs the instruction even when the hook moved the PC on, so those keep
// their exits (setExits), with the core looking at every instruction too. Outside IT blocks,
// that look needs no stops.
void Cortex::setStops() {
  for (const uc_hook hook : stops_)
    uc_hook_del(uc_, hook);
  stops_.clear();
  if (precise_)
    return;
  for (const std::uint64_t address : marks_.runByCore(false)) {
    uc_hook hook{};
    require(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(stopHook), this, address,
                        address),
            "stop before an instruction the core runs");
    stops_.push_back(hook);
  }
}

// Exits: the instructions the core runs itself inside IT blocks (setStops), and where a block is
// to stop for a chip event that is due (hooks.cpp).
void Cortex::setExits() {
  std::vector<std::uint64_t> exits = marks_.runByCore(true);
  if (tempExit_ != 0)
    exits.push_back(tempExit_);
  // An address no Thumb instruction is at, so that the list is never empty.
  exits.push_back(0xFFFFFFFFu);
  require(uc_ctl_set_exits(uc_, exits.data(), exits.size()), "exits");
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
  // The loop watch trusts no pass the core changed itself.
  passWritten_ = Mark::writesAll;
  passForeign_ = true;
  uc_reg_write(uc_, id, &value);
}

void Cortex::loadFlash() {
  const std::vector<std::uint8_t>& flash = image_.flash();
  require(uc_mem_write(uc_, kFlashStart, flash.data(), flash.size()), "load");
  // Erased flash holds no code worth decoding: up to the last programmed byte, and an
  // instruction's length past it.
  std::size_t used = flash.size();
  while (used > 0 && flash[used - 1] == 0xFF)
    --used;
  marks_.scan(kFlashStart, flash.data(),
              static_cast<std::uint32_t>(std::min(flash.size(), used + 4)));
  forgetBlocks();
  setStops();
  setExits();
}

// What a reset does to the core: flash keeps whatever was programmed; at power-on SRAM gets its
// pattern, while a system reset leaves it as it was; the core starts from the vector table, in
// thread mode on the main stack, with no mask set.
void Cortex::reset(bool powerOn) {
  if (powerOn) {
    const std::vector<std::uint8_t> sram(kSramSize, kSramAtReset);
    require(uc_mem_write(uc_, kSramStart, sram.data(), sram.size()), "SRAM");
    asleep_ = 0;
    clocksBefore_ = 0;
    hz_ = 0;  // the chip's time starts again: so does the count
  }
  cycles_ = syncedCycles_ = 0;
  block_ = nullptr;
  blockStart_ = 0;
  masksKnown_ = false;
  checkAt_ = 0;
  itStart_ = itEnd_ = 0;
  settleFp_ = false;
  eventRegister_ = monitorOpen_ = storeAbandoned_ = resetDue_ = false;
  faultReturn_.reset();
  faultFrame_.reset();
  takenFault_.reset();
  syncedTime_ = chip_.now();
  rebase();
  forgetWatch();

  setReg(UC_ARM_REG_XPSR, kThumbState | 1u);  // handler mode for a moment: privileged
  setControl(0);
  setReg(UC_ARM_REG_PRIMASK, 0);
  setReg(UC_ARM_REG_FAULTMASK, 0);
  setReg(UC_ARM_REG_BASEPRI, 0);
  const std::uint32_t stackPointer = vectorOf(0).value_or(0);
  const std::uint32_t entry = vectorOf(kReset).value_or(0);
  // The stack pointer's low two bits are not kept; the entry's bit 0 is the Thumb state the core
  // starts in (without it the first instruction faults).
  setReg(UC_ARM_REG_MSP, stackPointer & ~3u);
  setReg(UC_ARM_REG_XPSR, (entry & 1u) != 0 ? kThumbState : 0u);
  setReg(UC_ARM_REG_LR, 0xFFFFFFFFu);
  // Unicorn takes the Thumb state from bit 0 of what is written to the PC.
  setReg(UC_ARM_REG_PC, entry);
  lastPc_ = entry & ~1u;
}

}  // namespace sim::emulated
