// Loops that make no progress. A pass of a loop that leaves every register as it found it, writes
// nothing (or the same as the pass before) and reads the same values from the bus will repeat
// exactly until an interrupt comes or the chip changes by itself: the core can skip to the next
// event instead of running it. Where neither can happen, the run is over.
#include "cores/progress.h"
#include "cortex.h"

namespace sim::emulated {

namespace {

// The registers whose sameness says a pass changed nothing: r0-r12, sp, lr, the flags, and the
// floating-point registers with their status.
constexpr int kWatched[] = {
    UC_ARM_REG_R0,   UC_ARM_REG_R1,    UC_ARM_REG_R2,  UC_ARM_REG_R3,  UC_ARM_REG_R4,
    UC_ARM_REG_R5,   UC_ARM_REG_R6,    UC_ARM_REG_R7,  UC_ARM_REG_R8,  UC_ARM_REG_R9,
    UC_ARM_REG_R10,  UC_ARM_REG_R11,   UC_ARM_REG_R12, UC_ARM_REG_SP,  UC_ARM_REG_LR,
    UC_ARM_REG_XPSR, UC_ARM_REG_FPSCR, UC_ARM_REG_D0,  UC_ARM_REG_D1,  UC_ARM_REG_D2,
    UC_ARM_REG_D3,   UC_ARM_REG_D4,    UC_ARM_REG_D5,  UC_ARM_REG_D6,  UC_ARM_REG_D7,
    UC_ARM_REG_D8,   UC_ARM_REG_D9,    UC_ARM_REG_D10, UC_ARM_REG_D11, UC_ARM_REG_D12,
    UC_ARM_REG_D13,  UC_ARM_REG_D14,   UC_ARM_REG_D15};
static_assert(sizeof kWatched / sizeof kWatched[0] == 33);
// Mark::writes numbers the first 16 one by one and the FP ones as one.
constexpr int kFpFirst = 16;
static_assert(Mark::writesFp == 1u << kFpFirst);

}  // namespace

void Cortex::forgetWatch() {
  head_ = 0;
  passes_ = 0;
  headKnown_ = 0;
  armed_ = false;
  passWritten_ = Mark::writesAll;
  passForeign_ = true;
  watch_.progressed();
}

// Reads the watched registers among `which` (Mark::writes) and compares each with its slot of
// `against`; with `update`, the slot takes the value read. True when none differed.
bool Cortex::compareWatched(std::uint32_t which, WatchedRegisters& against, bool update) {
  int ids[kWatchedCount];
  int slots[kWatchedCount];
  std::uint64_t now[kWatchedCount];
  void* values[kWatchedCount];
  int count = 0;
  const auto add = [&](int i) {
    now[count] = 0;  // a 32-bit register fills only half of it
    slots[count] = i;
    ids[count] = kWatched[i];
    values[count] = &now[count];
    ++count;
  };
  for (std::uint32_t rest = which & (Mark::writesFp - 1); rest != 0; rest &= rest - 1)
    add(__builtin_ctz(rest));
  if ((which & Mark::writesFp) != 0) {
    for (int i = kFpFirst; i < kWatchedCount; ++i)
      add(i);
  }
  if (count == 0)
    return true;
  uc_reg_read_batch(uc_, ids, values, count);
  bool same = true;
  for (int k = 0; k < count; ++k) {
    std::uint64_t& slot = against[static_cast<std::size_t>(slots[k])];
    same = same && slot == now[k];
    if (update)
      slot = now[k];
  }
  return same;
}

void Cortex::startPass() {
  lastPassReads_ = passReads_;
  lastPassWrites_ = passWrites_;
  lastPassSawWrites_ = passSawWrites_;
  passSawWrites_ = writeHook_ != 0;
  passReads_ = passWrites_ = 0;
  passImpure_ = passPolled_ = passUnmasked_ = passForeign_ = false;
  passReadRegisters_ = block_ != nullptr ? block_->reads : Mark::writesAll;
  passWritten_ = block_ != nullptr ? block_->writes : Mark::writesAll;
  passLoads_ = block_ != nullptr ? block_->loads : 1;
  passStores_ = block_ != nullptr ? block_->stores : 1;
  passBusReads_ = 0;
  passReadCount_ = 0;
  passStart_ = cycles_;
}

bool Cortex::watchBlock(std::uint32_t address) {
  const std::uint32_t previous = lastBlock_;
  lastBlock_ = address;
  if (address != head_) {
    // The head of a loop that once stood still: its next pass may be the same standstill.
    if (block_ != nullptr && block_->standstill) {
      head_ = address;
      passes_ = 0;
      headKnown_ = 0;
      armed_ = true;
      headEvent_ = chip_.nextEvent();
      watch_.progressed();
      startPass();
      if (predictsStandstill(*block_->standstill))
        return noProgress(address, block_->standstill->polled);
      return false;
    }
    // A jump back is where a loop closes: watch its head.
    if (address > previous)
      return false;
    head_ = address;
    passes_ = 0;
    headKnown_ = 0;
    armed_ = false;
    watch_.progressed();
    if (loopSeesWrites_) {
      loopSeesWrites_ = false;
      updateWriteHook();
    }
  }
  // No event of the chip may have come during the pass (what it read may have changed since),
  // nor be due now.
  const Picos event = chip_.nextEvent();
  const bool quiet = event == headEvent_ && event > coreTime();
  headEvent_ = event;
  if (armed_) {
    armed_ = false;
    if (quiet && matchesStandstill(*block_->standstill)) {
      return noProgress(address, block_->standstill->polled || passPolled_);
    }
  }
  // Only the registers the pass's blocks may write can differ from what they were at the head's
  // last visit, and a pass that had an effect (a FIFO popped, a register written) cannot be
  // followed by one that changes nothing: those registers alone are read, and not after such a
  // pass (a loop that does something costs nothing here).
  const std::uint32_t changed = passWritten_;
  const std::uint32_t known = headKnown_ & ~changed;
  bool same = false;
  if (passes_ > 0 && !passImpure_) {
    same = compareWatched(changed, headRegisters_, true) && quiet && (changed & ~headKnown_) == 0 &&
           passReads_ == lastPassReads_;
    headKnown_ = known | changed;
    // A pass that stored wrote the same as the one before it, or it made progress. Which it
    // wrote is seen only while the write hook is on, which slows every access: it goes on for a
    // loop that would otherwise stand still.
    if (same && storesDone() != 0) {
      const bool seen = passSawWrites_ && lastPassSawWrites_;
      same = seen && passWrites_ == lastPassWrites_;
      if (!seen && !loopSeesWrites_) {
        loopSeesWrites_ = true;
        updateWriteHook();
      }
    }
  } else {
    headKnown_ = known;
  }
  if (same && passes_ > 1) {
    rememberStandstill();
    const bool skipped = noProgress(address, passPolled_);
    passUnmasked_ = false;
    return skipped;
  }
  startPass();
  ++passes_;
  return false;
}

// The stores of the pass just done: its count already holds the head block that starts the next.
std::uint32_t Cortex::storesDone() const {
  return passStores_ - (block_ != nullptr ? block_->stores : 0u);
}

// The pass stored nothing and loaded only from the bus's registers.
bool Cortex::onlyBusMemory() const {
  return block_ != nullptr && storesDone() == 0 && passLoads_ - block_->loads == passBusReads_;
}

// A loop's pass that touched no memory but the bus's registers (no stores, every load one of
// them) and that the core did not step into depends on nothing but its registers and what it
// read: from the same registers, reading the same, it stands still again.
void Cortex::rememberStandstill() {
  if (passForeign_ || !onlyBusMemory())
    return;
  auto known = std::make_shared<KnownStandstill>();
  known->relevant = passReadRegisters_ | passWritten_ | Mark::writesXpsr;
  (void)compareWatched(known->relevant, known->values, true);
  known->reads = passReads_;
  known->polled = passPolled_;
  known->unmasked = passUnmasked_;
  if (passReadCount_ <= KnownStandstill::kReads && passReadCount_ == passBusReads_) {
    known->read = passReadList_;
    known->readCount = passReadCount_;
    known->clocks = cycles_ - passStart_;
  }
  block_->standstill = std::move(known);
}

// The pass since the head was entered was the remembered one's: the same reads from the bus, no
// other memory, and the registers it depends on as they were then.
bool Cortex::matchesStandstill(KnownStandstill& known) {
  if (passImpure_ || passForeign_ || !onlyBusMemory() || passReads_ != known.reads ||
      ((passReadRegisters_ | passWritten_) & ~known.relevant) != 0)
    return false;
  if (!compareWatched(known.relevant, known.values, false))
    return false;
  passUnmasked_ = known.unmasked;
  return true;
}

// Arriving at a loop's head that once stood still: from the registers it stood still with, its
// next pass reads what it read then if each of its reads (all of them pure) would give the same
// now and nothing happens before the pass is over, so it stands still again without being run.
bool Cortex::predictsStandstill(KnownStandstill& known) {
  if (known.readCount > KnownStandstill::kReads ||
      clockOf(chip_.nextEvent()) <= cycles_ + known.clocks)
    return false;
  for (unsigned i = 0; i < known.readCount; ++i) {
    if (!chip_.wouldRead(known.read[i].first, known.read[i].second))
      return false;
  }
  if (!compareWatched(known.relevant, known.values, false))
    return false;
  passUnmasked_ = known.unmasked;
  return true;
}

bool Cortex::noProgress(std::uint32_t address, bool polling) {
  syncChip();
  const Masks m = masks();
  const unsigned active = chip_.exceptions.active();
  const bool masked = m.primask || m.faultmask || m.basepri != 0;
  cores::Standstill standstill{active, masked, false, polling, true};
  standstill.preemptible =
      (active == 0 && !masked) || passUnmasked_ || chip_.exceptions.couldBePreempted(m);
  const Picos next = chip_.nextEvent();
  if (!standstill.preemptible) {
    // A fault handler that parks is the end of the fault taken before it.
    if (!polling && takenFault_ && active >= kHardFault && active <= kUsageFault) {
      stop(takenFault_->kind, takenFault_->message + "; the core stays in the " +
                                  (active == kHardFault ? std::string("hard fault")
                                                        : "exception " + std::to_string(active)) +
                                  " handler" + (faultFrame_ ? faultDump(*faultFrame_) : ""));
    }
    if (const auto verdict = watch_.judge(standstill, chip_.now(), next)) {
      const Stop why =
          cores::ProgressWatch::stop(*verdict, standstill, image_.describe(address), "");
      stop(why.kind(), why.what());
    }
  }
  const std::uint64_t from = observers_.empty() ? 0 : clockCount();
  board_.idleUntil(next);
  rebase();
  if (!observers_.empty())
    observeIdle(from);
  // The event may have made an exception due; the session may have reached its next sync.
  if (coreTime() >= board_.syncAt())
    checkSoon();
  else
    lookAgainIfChanged();
  // Checked again from scratch: the event may have changed what the loop reads.
  passes_ = 0;
  return true;
}

}  // namespace sim::emulated
