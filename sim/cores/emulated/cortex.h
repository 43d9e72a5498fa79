// The emulated core: the exact image for the part, run instruction by instruction on Unicorn's
// Cortex-M4 model, with every access to the peripheral and system ranges handed to the chip model.
//
// Unicorn executes instructions; the rest of the core is ours: the exception model of ARMv7-M
// (stacking with the alignment word and the floating-point frame, EXC_RETURN, priorities through
// the chip's interrupt controller, tail-chaining), faults vectored into the image's own handler,
// and time: one system clock per instruction, twelve for an exception entry and ten for a return,
// so that a run gives the same bytes whatever the host is doing. A loop that changes nothing (the
// idle loop, a wait on a status bit) skips to the next event; one that can never end ends the run.
#pragma once

#include <unicorn/unicorn.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "code_marks.h"
#include "cores/progress.h"
#include "gdb/gdb_stub.h"
#include "image.h"
#include "session/board.h"

namespace sim::emulated {

// xPSR's Thumb bit, which must stay set on a Cortex-M core.
inline constexpr std::uint32_t kThumbState = 1u << 24;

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

  // The deepest the stack has been (from the paint below it) and the deepest exception nesting.
  std::string stackReport() const;
  // Instructions executed so far, and the clocks that passed without any (idle loops skipped).
  std::string statistics() const;

 private:
  std::optional<std::uint32_t> stackHighWater() const;
  static void codeHook(uc_engine*, std::uint64_t address, std::uint32_t size, void* self);
  static void blockHook(uc_engine*, std::uint64_t address, std::uint32_t size, void* self);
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
  static std::uint64_t systemRead(uc_engine*, std::uint64_t offset, unsigned size, void* self);
  static void systemWrite(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value,
                          void* self);

  void reset();
  void loadFlash();
  std::uint32_t busRead(std::uint32_t address, unsigned size);
  void busWrite(std::uint32_t address, unsigned size, std::uint32_t value);

  // Time (cortex.cpp).
  Picos coreTime() const;
  void syncChip();
  void rebase();
  void scheduleCheck();
  // True when it entered an exception: the instruction at `pc` then runs later.
  bool check(std::uint32_t pc);

  // Exceptions (exception_model.cpp).
  void enterException(unsigned exception, std::uint32_t returnAddress);
  void exceptionReturn(std::uint32_t excReturn);
  std::uint32_t handlerOf(unsigned exception);

  // Faults and stops.
  void busFault(const std::string& what, std::uint32_t address, Chip::BusAccess access);
  void coreFault(const std::string& what);
  [[noreturn]] void stop(StopKind kind, const std::string& message);
  std::string where(std::uint32_t pc) const;

  // Debugging (debugging.cpp).
  bool debugStop(std::uint32_t pc);
  void halt(const std::string& reason, bool announce);
  void watchAccess(std::uint32_t address, int size, bool isWrite);

  // Progress (progress.cpp).
  void watchBlock(std::uint32_t address);
  void noProgress(std::uint32_t address, bool polling);
  void forgetWatch();

  std::uint32_t reg(int id) const;
  void setReg(int id, std::uint32_t value);
  bool primask() const;

  session::Board& board_;
  Chip& chip_;
  const Image& image_;
  uc_engine* uc_ = nullptr;
  std::uint32_t stackPaint_ = 0;

  // Time: clocks since reset, and the instant the clock count last matched the chip's time.
  std::uint64_t cycles_ = 0;
  std::uint64_t instructions_ = 0;
  std::uint64_t checkAt_ = 0;
  std::uint64_t syncedCycles_ = 0;
  Picos syncedTime_ = 0;
  std::uint32_t hz_ = 0;
  std::uint32_t lastPc_ = 0;
  CodeMarks marks_;
  unsigned itRemaining_ = 0;  // instructions left in the IT block under way

  // A fault waiting for its hard fault entry, and the last one taken (for the report).
  struct Fault {
    StopKind kind;
    std::string message;
    std::uint32_t pc;
  };
  std::optional<Fault> pendingFault_, takenFault_;

  // The loop watch: a loop head, the state at its last pass, and what the pass did.
  std::uint32_t lastBlock_ = 0;
  std::uint32_t head_ = 0;
  unsigned passes_ = 0;
  static constexpr int kWatchedCount = 33;  // see progress.cpp
  using WatchedRegisters = std::array<std::uint64_t, kWatchedCount>;
  WatchedRegisters headRegisters_{};
  std::uint64_t passReads_ = 0, lastPassReads_ = 0, passWrites_ = 0, lastPassWrites_ = 0;
  bool passImpure_ = false;
  bool passPolled_ = false;
  cores::ProgressWatch watch_;

  unsigned deepestNesting_ = 0;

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
  std::uint32_t skipBreakAt_ = 1;  // an odd address: no instruction is there
  bool stepping_ = false;
  unsigned stepBudget_ = 0;
  std::optional<std::string> haltFor_, haltNext_;
};

}  // namespace sim::emulated
