// Which exception the core takes, and when: the pending, enabled and active state of the nested
// vectored interrupt controller, with the architecture's priority rules. The cores (native or
// emulated) do the entry and return; this decides.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

namespace sim {

// Exception numbers: 1..15 the core's, 16 + k interrupt k of the part (k = 0..138).
inline constexpr unsigned kExceptionCount = 155;
inline constexpr unsigned kFirstInterrupt = 16;
inline constexpr unsigned kInterruptCount = kExceptionCount - kFirstInterrupt;

inline constexpr unsigned kNmi = 2;
inline constexpr unsigned kHardFault = 3;

class Exceptions {
 public:
  void reset();

  // The exception the core takes before its next instruction, 0 for none: the pending one with
  // the highest priority (lowest number on a tie) that can preempt what runs now. The processor
  // mask holds back everything but the non-maskable interrupt and the hard fault.
  unsigned next(bool primask) const;
  // The pending exception of the highest priority, whether or not it can preempt (0 for none),
  // and whether an interrupt (not a system exception) is pending.
  unsigned highestPending() const;
  bool interruptPending() const;
  // Entry: no longer pending, now active. Return: no longer active; a level-sensitive line that
  // is still high makes its interrupt pending again.
  void acknowledge(unsigned exception);
  void complete(unsigned exception);

  // The running handler's exception number, 0 in thread mode; how many are active at once.
  unsigned active() const { return active_.empty() ? 0 : active_.back(); }
  unsigned depth() const { return static_cast<unsigned>(active_.size()); }
  bool isActive(unsigned exception) const;

  // Interrupt lines of the peripherals: a line high while its interrupt is not active makes it
  // pending; a rising edge makes it pending even while active.
  void drive(unsigned interrupt, bool high);
  void pend(unsigned exception) { pending_.set(exception); }
  void unpend(unsigned exception) { pending_.reset(exception); }
  bool pending(unsigned exception) const { return pending_.test(exception); }

  void enable(unsigned interrupt, bool on) { enabled_.set(interrupt, on); }
  bool enabled(unsigned interrupt) const { return enabled_.test(interrupt); }

  // Priority bytes as written; the part implements the top 3 bits.
  void setPriority(unsigned exception, std::uint8_t value);
  std::uint8_t priorityByte(unsigned exception) const { return priority_[exception]; }

 private:
  int priorityOf(unsigned exception) const;
  int executionPriority(bool primask) const;

  std::bitset<kExceptionCount> pending_;
  std::bitset<kInterruptCount> enabled_;
  std::bitset<kInterruptCount> level_;
  std::array<std::uint8_t, kExceptionCount> priority_{};
  std::vector<unsigned> active_;
};

}  // namespace sim
