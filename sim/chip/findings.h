// What the chip model finds wrong in what the firmware does, short of a fault. A fault (a bus
// fault, a lost clock, a garbled line, a timer with undefined settings) stops the run with a Stop.
// A caution is something the part tolerates: reserved bits written, a read-only register written,
// a write-only one read, bits that name no interrupt source, a configuration changed while the
// block runs but with nothing under way. The run goes on with what the part does, and the
// caution is counted by kind and reported once per register and kind. Strict, every caution is a
// fault: the project's own images run that way.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>

namespace sim {

enum class Caution : std::uint8_t {
  reservedBits,  // reserved bits written other than as they read (or as 0): the part ignores them
  readOnly,      // a read-only register written: the part ignores the write
  writeOnly,     // a write-only register read: the part reads it as 0
  noSource,      // bits that name no interrupt source or line: the part ignores them
  whileEnabled,  // configured while the block runs, with nothing under way: the part takes it
  ignoredWrite,  // a write the part ignores whole (AIRCR without its key)
  subWord,       // a byte or halfword read of a word register: the part reads the whole register
  locked,        // bits of pins whose commit bit is clear: the part keeps them as they were
};
inline constexpr std::size_t kCautionKinds = 8;

// "reserved-bits": the kind as the record and the summary write it.
const char* cautionName(Caution kind);

class Findings {
 public:
  // Kept over a reset of the chip, like the record's on/off setting.
  void setStrict(bool on) { strict_ = on; }
  bool strict() const { return strict_; }
  // Where the core is when a caution comes ("PC 0x000001a4, main+0x12"); without one the report
  // names no place (the native core has no program counter to show).
  void setLocator(std::function<std::string()> locate) { locate_ = std::move(locate); }
  // Gets the first caution of each kind on each register, as one line of text.
  void setSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }

  // Forgets what was counted and reported (a reset of the chip).
  void reset();

  // A caution about `reg` ("UART0 ICR"); `message` names the access and what the part does.
  // Strict, it throws a Stop (the run ends as for a fault); otherwise it is counted and, the first
  // time for this register and kind, reported.
  void caution(Caution kind, const std::string& reg, const std::string& message);

  std::uint64_t count(Caution kind) const { return counts_[static_cast<std::size_t>(kind)]; }
  std::uint64_t total() const;
  // "cautions: reserved-bits 2, no-source 1", or empty when there were none.
  std::string summary() const;

 private:
  bool strict_ = false;
  std::function<std::string()> locate_;
  std::function<void(const std::string&)> sink_;
  std::array<std::uint64_t, kCautionKinds> counts_{};
  std::set<std::pair<std::string, Caution>> reported_;
};

}  // namespace sim
