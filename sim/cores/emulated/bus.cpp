// The bus bridge: Unicorn's accesses to the peripheral and system ranges and to the peripherals'
// bit-band alias go to the chip model, at their size (a word, a halfword or a byte). A
// bus error on a load is precise; on a store it is precise in the system range (strongly
// ordered) and imprecise elsewhere (the write buffer took the store). Unprivileged code reaches
// nothing of the system control space but the software trigger register, and only when CCR allows
// it.
#include "cortex.h"
#include "fault_status.h"

namespace sim::emulated {

namespace {

constexpr std::uint32_t kSoftwareTrigger = 0xE000EF00u;  // STIR

}  // namespace

bool Cortex::unprivilegedSystemAccess(std::uint32_t address) {
  if (address < kSystemStart || privileged())
    return false;
  return !(address == kSoftwareTrigger && chip_.core.userSetPending());
}

std::uint32_t Cortex::busRead(std::uint32_t address, unsigned size) {
  // The clocks of the block before the accessing instruction have passed (accessSite).
  siteMissed_ = false;
  const std::uint32_t site = accessSite(address, size, false);
  // Unicorn fetching an instruction from the chip's ranges, which no instruction's operand
  // covers: the block hook makes it the fault it is on the part, before anything of it runs.
  if (executeNever(siteMissed_ ? reg(UC_ARM_REG_PC) : site))
    return 0;
  lastPc_ = site;
  syncChip();
  passPolled_ = true;
  ++passBusReads_;
  // A load's bus error is precise: taken before anything after the load runs.
  const auto refused = [&](const std::string& what) {
    busError(what, address, Chip::BusAccess::read);
    if (faultReturn_)
      faultAtAccess(lastPc_);
    return 0u;
  };
  if (unprivilegedSystemAccess(address))
    return refused("an unprivileged read of " + chip_.registerName(address));
  std::uint32_t value = 0;
  try {
    value = chip_.read(address, size);
  } catch (const Stop& s) {
    if (s.kind() != StopKind::busFault)
      stop(s.kind(), s.what());
    return refused(s.what());
  }
  passReads_ = passReads_ * 1000003u + (address ^ (std::uint64_t{value} << 32));
  if (passReadCount_ < passReadList_.size() && size == 4)
    passReadList_[passReadCount_] = {address, value};
  passReadCount_ = size == 4 ? passReadCount_ + 1 : KnownStandstill::kReads + 1;
  // A read with effects (a FIFO popped) can change what is due; a status read cannot.
  if (!chip_.readIsPure(address)) {
    passImpure_ = true;
    lookAgainIfChanged();
  }
  return value;
}

void Cortex::busWrite(std::uint32_t address, unsigned size, std::uint32_t value) {
  lastPc_ = accessSite(address, size, true);
  syncChip();
  passImpure_ = true;
  const auto refused = [&](const std::string& what) {
    if (address >= kSystemStart && !busFaultIgnored()) {
      raiseFault(kBusFault, kPreciserr, address, what, lastPc_);
      faultAtAccess(lastPc_);
    } else {
      // Imprecise: taken when its priority lets it in, at the earliest right after the store.
      busError(what, address, Chip::BusAccess::write);
      if (chip_.exceptions.next(masks()) != 0)
        leaveAfterStore();
    }
  };
  if (unprivilegedSystemAccess(address)) {
    refused("an unprivileged write to " + chip_.registerName(address));
    return;
  }
  try {
    chip_.write(address, value, size);
  } catch (const Stop& s) {
    if (s.kind() != StopKind::busFault)
      stop(s.kind(), s.what());
    refused(s.what());
    return;
  }
  if (chip_.clockHz() != hz_)
    rebase();  // the clocks so far at the old rate, the ones to come at the new
  if (chip_.scb.takeResetRequest()) {
    // The reset comes at the next instruction boundary the core looks at, as on the part, where
    // it is asserted a little after the store.
    resetDue_ = true;
    checkSoon();
    return;
  }
  // CCR's traps need a look before every load, store or divide.
  if (!precise_ && (chip_.core.unalignTrap() || chip_.core.divideTrap()))
    lookAtEveryInstruction();
  const bool due = lookAgainIfChanged();
  if (!precise_ && block_ != nullptr &&
      (due || (checkAt_ < blockStart_ + block_->total && chip_.nextEventMayInterrupt(masks()))))
    leaveAfterStore();
}

// After an access with effects: an exception it made due is taken before the next instruction
// (true); otherwise only the schedule may have moved (a transfer started, a timer armed).
bool Cortex::lookAgainIfChanged() {
  if (chip_.exceptions.next(masks()) != 0) {
    checkSoon();
    return true;
  }
  const std::uint64_t before = checkAt_;
  scheduleCheck();
  checkAt_ = std::min(checkAt_, before);
  return false;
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

std::uint64_t Cortex::peripheralAliasRead(uc_engine*, std::uint64_t offset, unsigned size,
                                          void* self) {
  return static_cast<Cortex*>(self)->busRead(
      kPeripheralAliasStart + static_cast<std::uint32_t>(offset), size);
}

void Cortex::peripheralAliasWrite(uc_engine*, std::uint64_t offset, unsigned size,
                                  std::uint64_t value, void* self) {
  static_cast<Cortex*>(self)->busWrite(kPeripheralAliasStart + static_cast<std::uint32_t>(offset),
                                       size, static_cast<std::uint32_t>(value));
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

}  // namespace sim::emulated
