// The emulated core: the exact image for the part, run on Unicorn's Cortex-M4 model a translated
// block at a time, with every access to the peripheral and system ranges handed to the chip model.
//
// Unicorn executes instructions; the rest of the core is ours, after the ARMv7-M architecture:
// the exception model (which exception, decided by the chip from every mask; stacking on the
// stack in use with the alignment word and the floating-point frame, lazily filled; EXC_RETURN
// and its integrity checks; late arrival and tail-chaining), the faults the core raises (usage,
// bus and memory-management faults, escalated or taken as themselves, lockup), sleep (WFI, WFE,
// sleep-on-exit), the local exclusive monitor, and time: each instruction's clocks from the
// part's instruction timing and its figures for exception entry and return, so that a run gives
// the same bytes whatever the host is doing. A loop that changes nothing (the idle loop, a wait
// on a status bit) skips to the next event; one that can never end ends the run.
#pragma once

#include <unicorn/unicorn.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "blocks.h"
#include "code_marks.h"
#include "cores/progress.h"
#include "gdb/gdb_stub.h"
#include "image.h"
#include "observer.h"
#include "session/board.h"

namespace sim::emulated {

// xPSR's Thumb bit.
inline constexpr std::uint32_t kThumbState = 1u << 24;
// xPSR's IPSR: the exception number, 0 in thread mode.
inline constexpr std::uint32_t kIpsr = 0x1FFu;
// CONTROL's bits: unprivileged thread mode, the process stack, an active floating-point context.
inline constexpr std::uint32_t kNPriv = 1u << 0, kSpsel = 1u << 1, kFpca = 1u << 2;
// SRAM's bit-band alias: a word per bit of its 32 KiB.
inline constexpr std::uint32_t kSramAliasSize = kSramSize * 32;

class Cortex : public gdb::Debuggee {
 public:
  Cortex(session::Board& board, const Image& image);
  ~Cortex() override;
  Cortex(const Cortex&) = delete;
  Cortex& operator=(const Cortex&) = delete;

  // Resets the core from the image's vector table and runs it inside the board's session.
  [[noreturn]] void run();
  // From now on gdb drives the core: it starts halted at the reset vector.
  void attach(std::unique_ptr<gdb::GdbStub> debugger);
  gdb::GdbStub* debugger() { return debugger_.get(); }

  // What gdb sees (debugging.cpp).
  unsigned registerCount() const override;
  unsigned registerBytes(unsigned number) const override;
  std::uint64_t readRegister(unsigned number) override;
  void writeRegister(unsigned number, std::uint64_t value) override;
  bool readMemory(std::uint32_t address, std::uint8_t* into, std::uint32_t length) override;
  bool writeMemory(std::uint32_t address, const std::uint8_t* from, std::uint32_t length) override;
  bool insertPoint(Point kind, std::uint32_t address, std::uint32_t length) override;
  bool removePoint(Point kind, std::uint32_t address, std::uint32_t length) override;
  void resetTarget() override;

  // From now on `observer` sees the run (a profile, a coverage report).
  void observe(Observer* observer) { observers_.push_back(observer); }

  // The deepest the stack has been (from the paint below it) and the deepest exception nesting.
  std::string stackReport() const;
  // Instructions executed so far, the clocks that passed without any (idle loops skipped), and
  // the time asleep.
  std::string statistics() const;
  // The system clock's cycles from power-on (or a debugger's reset) to `at`, at each rate the
  // clock ran at: what observers count in.
  std::uint64_t clocksAt(Picos at) const;

 private:
  std::optional<std::uint32_t> stackHighWater() const;
  static void codeHook(uc_engine*, std::uint64_t address, std::uint32_t size, void* self);
  static void blockHook(uc_engine*, std::uint64_t address, std::uint32_t size, void* self);
  static void stopHook(uc_engine*, std::uint64_t address, std::uint32_t size, void* self);
  static bool invalidHook(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                          std::int64_t value, void* self);
  static void ramWriteHook(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                           std::int64_t value, void* self);
  static void ramReadHook(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                          std::int64_t value, void* self);
  static void interruptHook(uc_engine*, std::uint32_t number, void* self);
  static std::uint64_t peripheralRead(uc_engine*, std::uint64_t offset, unsigned size, void* self);
  static void peripheralWrite(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value,
                              void* self);
  static std::uint64_t peripheralAliasRead(uc_engine*, std::uint64_t offset, unsigned size,
                                           void* self);
  static void peripheralAliasWrite(uc_engine*, std::uint64_t offset, unsigned size,
                                   std::uint64_t value, void* self);
  static std::uint64_t sramAliasRead(uc_engine*, std::uint64_t offset, unsigned size, void* self);
  static void sramAliasWrite(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value,
                             void* self);
  static std::uint64_t systemRead(uc_engine*, std::uint64_t offset, unsigned size, void* self);
  static void systemWrite(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value,
                          void* self);

  // Reset (engine.cpp): a power-on reset gives SRAM its pattern; a system reset (SYSRESETREQ)
  // leaves it as it was, as on the part.
  void reset(bool powerOn);
  void loadFlash();
  std::uint32_t busRead(std::uint32_t address, unsigned size);
  bool unprivilegedSystemAccess(std::uint32_t address);
  void busWrite(std::uint32_t address, unsigned size, std::uint32_t value);
  // A read (the bit) or write of SRAM's bit-band alias at `offset` from its start (bitband.cpp).
  std::uint32_t sramBitBand(std::uint32_t offset, bool write, std::uint32_t value);

  // Time (time.cpp).
  Picos coreTime() const;
  void syncChip();
  void rebase();
  void scheduleCheck();
  // The clock count at which `at` has come (the current one for a time past).
  std::uint64_t clockOf(Picos at) const;
  // Looks again at what is due before the next instruction.
  void checkSoon() { checkAt_ = std::min(checkAt_, cycles_); }
  bool lookAgainIfChanged();
  // True when it entered an exception: the instruction at `pc` then runs later.
  bool check(std::uint32_t pc);
  void systemReset(std::uint32_t pc);
  bool resetDue_ = false;
  // The hint the last block that ran to its end ended in (Mark's wfi, wfe, yield), if any.
  std::uint32_t lastHint_ = 0;
  // A chip event that may interrupt falls inside the block about to run: an exit stops it at the
  // instruction where the event is due (hooks.cpp), and goes again once reached.
  bool stopInsideBlock();
  void clearTemporaryExit();
  void stopBefore(std::uint32_t pc);
  std::uint32_t tempExit_ = 0, tempExitBlock_ = 0;

  // The instruction the core is about to run (hooks.cpp): true when it must not run now (an
  // exception was taken instead, or the core ran it itself).
  bool beforeInstruction(std::uint32_t pc, const Mark& mark);
  // Blocks (hooks.cpp): time is counted per block Unicorn runs.
  void openBlock(std::uint32_t address, std::uint32_t size);
  void closeBlock(std::uint32_t next, bool ranToEnd);
  void closeBlockInline(std::uint32_t next, bool ranToEnd);
  void clockTo(std::uint32_t pc);
  void forgetBlocks();
  bool branchedToNext();
  // The instruction of the block under way that made an access (access_site.cpp), its clocks
  // before it counted.
  std::uint32_t accessSite(std::uint32_t address, unsigned size, bool write);
  bool siteMissed_ = false;  // the last access matched no instruction of the block
  // Leaving the block from inside an access (leave_block.cpp): a precise fault at the accessing
  // instruction, or an exception a store made due after it.
  std::uint32_t itStateInBlock(std::uint32_t pc);
  void faultAtAccess(std::uint32_t pc);
  void leaveAfterStore();
  // From now on the core looks before every instruction (engine.cpp): a debugger, the FPU's
  // checks, CCR's traps need it.
  void lookAtEveryInstruction();
  void setExits();
  void setStops();
  std::vector<uc_hook> stops_;
  // The instructions the core runs itself (run_by_core.cpp); false for one it does not.
  bool runByCore(std::uint32_t pc, const Mark& mark);
  // A load or store of the core's own, routed as the part's bus would; false when a precise fault
  // ended it.
  bool transfer(std::uint32_t address, unsigned size, bool write, std::uint32_t& value);
  // The IT state of the instruction at `pc` in the block of the IT instruction at `it`.
  std::uint32_t itStateAt(std::uint32_t it, std::uint32_t pc) const;
  std::uint32_t itStateNow(std::uint32_t pc) const;
  const Mark& markAt(std::uint32_t pc);
  Mark outsideFlash_;  // the last mark decoded outside flash
  bool insideItBlock(std::uint32_t pc) const { return pc > itStart_ && pc < itEnd_; }

  // Special registers (special.cpp), read and written as the privileged core, whatever the
  // privilege of the code that runs (Unicorn answers unprivileged code's reads of them with 0).
  std::uint32_t special(int id);
  void setSpecial(int id, std::uint32_t value);
  // The masks, kept until something may have changed them.
  Masks masks();
  void invalidateMasks() { masksKnown_ = false; }
  bool inHandler() const { return (reg(UC_ARM_REG_XPSR) & kIpsr) != 0; }
  // CONTROL as the part has it: nPRIV, SPSEL and FPCA only.
  std::uint32_t control();
  void setControl(std::uint32_t value);
  bool privileged() { return inHandler() || (control() & kNPriv) == 0; }
  bool fpca_ = false;  // CONTROL.FPCA as the architecture has it

  // Exceptions (exceptions.cpp).
  void enterException(unsigned exception, std::uint32_t returnAddress);
  // What entry and the faults of a return share: the handler starts (ExceptionTaken).
  void takeException(unsigned exception, std::uint32_t excReturn);
  void exceptionReturn(std::uint32_t excReturn);
  // The vector of `exception`; nothing when it cannot be fetched.
  std::optional<std::uint32_t> vectorOf(unsigned exception);
  bool pushFrame(std::uint32_t returnAddress, std::uint32_t& excReturn, std::uint32_t& frame);
  bool popFrame(std::uint32_t excReturn);
  // What entry and return do to the rest of the core: the local monitor cleared, the event set.
  void exceptionBoundary();

  // Faults (faults.cpp): a synchronous fault of the instruction at `pc`, with its status bits and
  // the address it concerns (for BFAR or MMFAR) if any; taken before that instruction runs.
  void raiseFault(unsigned fault, std::uint32_t status, std::optional<std::uint32_t> address,
                  const std::string& what, std::uint32_t pc);
  // A bus error on an access the core made: precise for loads and instruction fetches, imprecise
  // for stores the write buffer held.
  void busError(const std::string& what, std::uint32_t address, Chip::BusAccess access);
  bool busFaultIgnored();
  [[noreturn]] void lockup(const std::string& what);
  [[noreturn]] void stop(StopKind kind, const std::string& message);
  [[noreturn]] void faultInsideItBlock(const std::string& what, std::uint32_t pc);
  std::string where(std::uint32_t pc) const;
  // The fault dump of the exception frame at `frame`: stacked registers and fault status.
  std::string faultDump(std::uint32_t frame);

  // Floating point (fpu.cpp): before an FP instruction, true when it faulted instead.
  bool beforeFpInstruction(std::uint32_t pc);
  void afterFpInstruction();
  void preserveFpState();

  // Sleep (sleep.cpp): WFI, WFE and sleep-on-exit wait here until what wakes them.
  void sleep(bool forEvent);

  // Debugging (debugging.cpp).
  bool debugStop(std::uint32_t pc);
  void halt(const std::string& reason, bool announce);
  void watchAccess(std::uint32_t address, int size, bool isWrite);

  // Progress (progress.cpp).
  // True when the loop stood still and time skipped to the next event.
  bool watchBlock(std::uint32_t address);
  bool noProgress(std::uint32_t address, bool polling);
  void forgetWatch();

  std::uint32_t reg(int id) const;
  void setReg(int id, std::uint32_t value);

  session::Board& board_;
  Chip& chip_;
  const Image& image_;
  uc_engine* uc_ = nullptr;
  std::uint32_t stackPaint_ = 0;

  // Time: clocks since reset (at the start of the block under way, or where it has got to), and
  // the instant the clock count last matched the chip's time.
  std::uint64_t cycles_ = 0;
  const BlockClocks* block_ = nullptr;
  std::uint64_t blockStart_ = 0;
  // The block's memory instruction its last access came from, and the bytes that one has made.
  std::size_t siteCursor_ = 0;
  unsigned siteUsed_ = 0;
  BlockCache blocks_;
  BlockClocks outsideBlock_;
  bool precise_ = false;  // a code hook looks at every instruction
  Masks masks_{};
  bool masksKnown_ = false;
  std::uint64_t instructions_ = 0;
  std::uint64_t checkAt_ = 0;
  std::uint64_t syncedCycles_ = 0;
  Picos syncedTime_ = 0;
  Picos asleep_ = 0;
  std::uint32_t hz_ = 0;
  std::uint64_t picosPerClock_ = 0;  // 0: not a whole number
  // For observers: the clocks counted up to the last change of rate (a system reset included),
  // which began at `rateSince_`, so that their count goes on across it.
  std::uint64_t clocksBefore_ = 0;
  Picos rateSince_ = 0;
  std::uint32_t lastPc_ = 0;
  CodeMarks marks_;
  // The IT block under way: its instruction and the address after it.
  std::uint32_t itStart_ = 0, itEnd_ = 0;

  // What the last instruction left for the core to settle at the next boundary.
  bool settleFp_ = false;
  void settle();
  // Sleep's event register.
  bool eventRegister_ = false;
  // The local exclusive monitor as the architecture keeps it: Unicorn's own is not cleared by an
  // exception, so a STREX after one is failed here.
  bool monitorOpen_ = false;

  // The last fault taken (for the report when the run ends in its handler).
  struct Fault {
    StopKind kind;
    std::string message;
  };
  std::optional<Fault> takenFault_;
  // A synchronous fault's return address (the faulting instruction) until it is taken, and the
  // frame the last fault handler was entered with.
  std::optional<std::uint32_t> faultReturn_;
  std::optional<std::uint32_t> faultFrame_;
  bool storeAbandoned_ = false;

  // The loop watch: a loop head, the state at its last pass, and what the pass did.
  std::uint32_t lastBlock_ = 0;
  std::uint32_t head_ = 0;
  unsigned passes_ = 0;
  static constexpr int kWatchedCount = KnownStandstill::kRegisters;  // see progress.cpp
  using WatchedRegisters = std::array<std::uint64_t, kWatchedCount>;
  WatchedRegisters headRegisters_{};
  // The registers (Mark::writes) whose value at the head's last visit headRegisters_ holds, and
  // those the blocks since may have written.
  std::uint32_t headKnown_ = 0;
  std::uint32_t passWritten_ = Mark::writesAll;
  bool compareWatched(std::uint32_t which, WatchedRegisters& against, bool update);
  void startPass();
  void rememberStandstill();
  bool onlyBusMemory() const;
  std::uint32_t storesDone() const;
  // The pass under way and the one before it ran with the write hook on: passWrites_ is theirs.
  bool passSawWrites_ = false, lastPassSawWrites_ = false;
  bool matchesStandstill(KnownStandstill& known);
  bool predictsStandstill(KnownStandstill& known);
  // What the pass under way read (registers, by Mark::reads), its loads and stores off registers
  // as its blocks have them, its reads of the bus, and whether the core itself changed registers
  // in it (an exception, an instruction it ran itself).
  std::uint32_t passReadRegisters_ = Mark::writesAll;
  std::uint32_t passLoads_ = 0, passStores_ = 0, passBusReads_ = 0;
  bool passForeign_ = true;
  // The head was entered as a loop that once stood still; the chip's next event at the last visit.
  bool armed_ = false;
  Picos headEvent_ = 0;
  std::uint64_t passReads_ = 0, lastPassReads_ = 0, passWrites_ = 0, lastPassWrites_ = 0;
  bool passImpure_ = false;
  bool passPolled_ = false;
  bool passUnmasked_ = false;  // the pass opened the masks somewhere (cpsie i; ...; cpsid i)
  // The pass's word reads from the bus (address, value) while they are few; and its first clock.
  std::array<std::pair<std::uint32_t, std::uint32_t>, KnownStandstill::kReads> passReadList_{};
  unsigned passReadCount_ = 0;
  std::uint64_t passStart_ = 0;
  cores::ProgressWatch watch_;

  unsigned deepestNesting_ = 0;

  // What observers see (observe.cpp): the block under way's start, and the exception entry and
  // return that the next block's start completes.
  std::vector<Observer*> observers_;
  std::uint64_t blockStartClock_ = 0;
  unsigned enteredPending_ = 0, returnedPending_ = 0;
  std::uint64_t clockCount() const;
  void observeBlockStart();
  void observeBlockEnd(std::size_t ran, bool ranToEnd);
  // An instruction the core ran itself (run_by_core.cpp), from `start`: a block of its own.
  void observeByCore(std::uint32_t pc, std::uint64_t start);
  void observeIdle(std::uint64_t from);

  // The debugger, its breakpoints and watchpoints, and why the core halts next.
  struct Watchpoint {
    Point kind;
    std::uint32_t address;
    std::uint32_t length;
  };
  std::unique_ptr<gdb::GdbStub> debugger_;
  std::unordered_set<std::uint32_t> breakpoints_;
  std::vector<Watchpoint> watchpoints_;
  uc_hook readWatchHook_ = 0;
  uc_hook writeHook_ = 0;
  bool loopSeesWrites_ = false;  // the loop watch hashes SRAM's writes (progress.cpp)
  void updateWriteHook();
  std::uint32_t skipBreakAt_ = 1;  // an odd address: no instruction is there
  bool stepping_ = false;
  unsigned stepBudget_ = 0;
  std::optional<std::string> haltFor_, haltNext_;
};

}  // namespace sim::emulated
