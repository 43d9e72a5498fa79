// Which exception the core takes, and when: the pending, enabled and active state of every
// exception, with the architecture's priority rules (ARMv7-M B1.5). One decision for both cores:
// it takes every mask the core has as input, so that no core can forget one. The cores do the
// entry and return; this decides.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "chip/time.h"

namespace sim {

// Exception numbers: 1..15 the core's, 16 + k interrupt k of the part (k = 0..138).
inline constexpr unsigned kExceptionCount = 155;
inline constexpr unsigned kFirstInterrupt = 16;
inline constexpr unsigned kInterruptCount = kExceptionCount - kFirstInterrupt;

inline constexpr unsigned kReset = 1;
inline constexpr unsigned kNmi = 2;
inline constexpr unsigned kHardFault = 3;
inline constexpr unsigned kMemManage = 4;
inline constexpr unsigned kBusFault = 5;
inline constexpr unsigned kUsageFault = 6;
inline constexpr unsigned kSvCall = 11;
inline constexpr unsigned kDebugMonitor = 12;
inline constexpr unsigned kPendSv = 14;
inline constexpr unsigned kSysTick = 15;

// The part implements the top three bits of each priority byte.
inline constexpr std::uint8_t kImplementedPriorityBits = 0xE0u;

// What the core's special registers say about masking, as the core reports them.
struct Masks {
  bool primask = false;      // raises the execution priority to 0
  bool faultmask = false;    // raises it to -1
  std::uint8_t basepri = 0;  // 0: no effect; otherwise raises it to this priority's group
};

class Exceptions {
 public:
  void reset();

  // ---- the decision ----------------------------------------------------------------------------
  // The priority the core runs at (B1.5.4): the highest group priority of the active exceptions,
  // raised further by the masks; thread mode with nothing active and no mask runs below every
  // exception (kThreadPriority).
  static constexpr int kThreadPriority = 256;
  int executionPriority(const Masks& masks) const;
  // The exception the core takes before its next instruction, 0 for none: the pending one of the
  // highest priority (group priority, then subpriority, then the lower number) that can preempt
  // the execution priority.
  unsigned next(const Masks& masks) const;
  // The pending exception of the highest priority, whether or not it can preempt (0 for none).
  unsigned highestPending() const;
  // Whether the pending `exception` could preempt code running at `masks`, were it the highest.
  bool preempts(unsigned exception, const Masks& masks) const;
  // WFI's wake-up: an exception would be taken; or, with PRIMASK set, one that is pending would
  // be taken but for PRIMASK.
  bool wakesFromSleep(const Masks& masks) const;
  // Whether anything that may still become pending by itself (an enabled interrupt, or SysTick)
  // could preempt code running at `masks`: if not, a loop there that changes nothing can only go
  // on for ever.
  bool couldBePreempted(const Masks& masks) const;

  // A synchronous exception the core raises now (a fault, SVC, the debug monitor): it cannot
  // wait, so it is taken as itself if enabled and able to preempt, else escalates to the hard
  // fault, which can itself only be refused by a priority of -1 or higher: the core locks up.
  struct Raised {
    unsigned taken;  // what is made pending: the exception or kHardFault; 0 when the core locks up
    bool escalated;  // a configurable fault or SVC that became a hard fault (HFSR.FORCED)
  };
  Raised raise(unsigned exception, const Masks& masks);
  // An asynchronous one (an imprecise bus fault): pending as itself if enabled, else as the hard
  // fault; either waits until its priority lets it in.
  Raised raiseAsync(unsigned exception);

  // ---- entry and return ------------------------------------------------------------------------
  // Entry: no longer pending, now active. Return: no longer active; a level-sensitive line that is
  // still high makes its interrupt pending again.
  void acknowledge(unsigned exception);
  void complete(unsigned exception);
  // Late arrival: the exception whose entry is under way gives way to `later`, taken from the same
  // frame; the first one stays pending.
  void yieldEntry(unsigned entering, unsigned later);

  // The running handler's exception number, 0 in thread mode; how many are active at once.
  unsigned active() const { return active_.empty() ? 0 : active_.back(); }
  unsigned depth() const { return static_cast<unsigned>(active_.size()); }
  bool isActive(unsigned exception) const;
  // No exception other than the running one is active (ICSR.RETTOBASE).
  bool returnsToBase() const { return active_.size() == 1; }

  // ---- state and configuration -----------------------------------------------------------------
  // Interrupt lines of the peripherals: a line high while its interrupt is not active makes it
  // pending; a rising edge makes it pending even while active.
  void drive(unsigned interrupt, bool high);
  void pend(unsigned exception) { setPending(exception); }
  void unpend(unsigned exception) { pending_.reset(exception); }
  bool pending(unsigned exception) const { return pending_.test(exception); }
  // An interrupt (not a system exception) is pending and enabled (ICSR.ISRPENDING).
  bool interruptPending() const;

  void enable(unsigned interrupt, bool on) { enabled_.set(interrupt, on); }
  bool enabled(unsigned interrupt) const { return enabled_.test(interrupt); }
  // The configurable faults' handlers (SHCSR): off after reset, so that they escalate.
  void enableHandler(unsigned fault, bool on) { handlerEnabled_.set(fault, on); }
  bool handlerEnabled(unsigned fault) const { return handlerEnabled_.test(fault); }
  // SysTick can raise its exception by itself (its counter runs with TICKINT set).
  void setSysTickCounting(bool on) { sysTickCounting_ = on; }

  // Priority bytes as written (exceptions 4-15 and the interrupts); the part keeps the top 3 bits.
  void setPriority(unsigned exception, std::uint8_t value);
  std::uint8_t priorityByte(unsigned exception) const { return priority_[exception]; }
  // AIRCR.PRIGROUP: bits [PRIGROUP:0] of a priority are its subpriority, the rest its group.
  void setPriorityGroup(unsigned group) { priorityGroup_ = group & 7u; }
  unsigned priorityGroup() const { return priorityGroup_; }

 public:
  // When each exception last became pending, on the chip's clock (`now`, which the chip keeps):
  // what a profile measures an entry's latency from.
  void setClock(const Picos* now) { clock_ = now; }
  Picos pendingSince(unsigned exception) const { return pendedAt_[exception]; }

 private:
  void setPending(unsigned exception) {
    if (!pending_.test(exception))
      pendedAt_[exception] = clock_ != nullptr ? *clock_ : 0;
    pending_.set(exception);
  }
  // -3 reset, -2 NMI, -1 hard fault, else the priority byte (0..255).
  int priorityOf(unsigned exception) const;
  int groupPriority(int priority) const;
  int groupPriorityOf(unsigned exception) const { return groupPriority(priorityOf(exception)); }
  // Whether a pending exception may be taken at all (an interrupt enabled; a configurable fault's
  // handler enabled).
  bool takeable(unsigned exception) const;
  // `a` goes before `b` when both are pending.
  bool before(unsigned a, unsigned b) const;

  std::bitset<kExceptionCount> pending_;
  std::bitset<kInterruptCount> enabled_;
  std::bitset<kInterruptCount> level_;
  std::bitset<kFirstInterrupt> handlerEnabled_;
  std::array<std::uint8_t, kExceptionCount> priority_{};
  unsigned priorityGroup_ = 0;
  bool sysTickCounting_ = false;
  std::vector<unsigned> active_;
  const Picos* clock_ = nullptr;
  std::array<Picos, kExceptionCount> pendedAt_{};
};

}  // namespace sim
