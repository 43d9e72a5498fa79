// What every modelled block of registers has in common: a register table (names, reset values,
// writable and modelled bits, access kinds), checked the same way for all of them, and the events
// it schedules.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "chip/findings.h"
#include "chip/stop.h"
#include "chip/text.h"
#include "chip/time.h"

namespace sim {

class Chip;

// How the part treats the bits of a write that fall outside `writable`, and a read.
enum class Access : std::uint8_t {
  readWrite,     // holds a value: the other bits are reserved, to be written as they read
  readOnly,      // the part ignores a write
  writeOnly,     // acts on a write and reads as 0; the other bits are reserved, written as 0
  writeClear,    // reads a state, a written 1 clears its bit; the other bits are reserved
  data,          // a FIFO window or a register that acts on a write: the other bits are reserved
  clearSources,  // write-only, a 1 clears its interrupt source: the other bits name none
  lines,         // a bit (or byte) per interrupt line: the other bits name lines the part lacks
};

// What an access narrower than a word does to the register, where the architecture allows one.
enum class Lanes : std::uint8_t {
  word,    // word accesses only
  held,    // each byte holds a value of its own: a narrower write changes only its own bytes
  acting,  // a write acts on its 1 bits: a narrower one acts on its own, the other bytes act on 0
};

struct Register {
  std::uint32_t offset;
  const char* name;
  Access access;
  // What the register holds after reset, or what it reads then for one that shows a state.
  std::uint32_t reset;
  // The bits a write can change or act on, as the part has them.
  std::uint32_t writable;
  // Of the writable bits, those the model models at every value. The others it models only at
  // their reset value: a write that gives one another value stops the run as not modelled.
  std::uint32_t modelled;
  // What the part does with the writable bits the model does not model, for that stop.
  const char* unmodelled = nullptr;
  Lanes lanes = Lanes::word;
};

class Peripheral {
 public:
  Peripheral(Chip& chip, const char* name, std::uint32_t base, std::span<const Register> registers);
  virtual ~Peripheral() = default;
  Peripheral(const Peripheral&) = delete;
  Peripheral& operator=(const Peripheral&) = delete;

  const char* name() const { return name_; }
  std::uint32_t base() const { return base_; }
  std::span<const Register> registers() const { return registers_; }
  const Register* find(std::uint32_t offset) const;

  virtual void reset() = 0;
  // A system reset (AIRCR.SYSRESETREQ): what is not in the debug domain, which only a power-on
  // reset clears, starts over.
  virtual void systemReset() { reset(); }
  // `effects` is false for a peek: the value only, nothing popped, cleared or recorded.
  virtual std::uint32_t read(const Register& reg, bool effects) = 0;
  // Gets the value the part takes from a write that the table's rules let through.
  virtual void write(const Register& reg, std::uint32_t value) = 0;
  // A read of this register changes nothing.
  virtual bool pureRead(const Register& reg) const;
  // Why the part ignores this write whole, or nullptr when it does not (a key missing, say).
  virtual const char* ignores(const Register& reg, std::uint32_t value) const;

  // The next instant at which this block does something by itself, and doing it.
  virtual Picos nextEvent() const { return kNever; }
  virtual void runEvent() {}
  // The system clock changes from `fromHz` to `toHz` now: a block that counts it goes on at the
  // new rate from here.
  virtual void clockChanged(std::uint32_t fromHz, std::uint32_t toHz) {
    (void)fromHz;
    (void)toHz;
  }
  // Whether its event due at `at` may raise its interrupt line (a source it sets is unmasked):
  // a core that runs instructions in blocks must then stop at that instant. True when unsure.
  virtual bool eventMayInterrupt(Picos /*at*/) const { return true; }

  // The table's rules for a write: cautions for what the part ignores (a read-only register,
  // reserved bits, bits naming no source), a stop for bits the model does not model. Returns the
  // value the part takes, or nothing when it ignores the write.
  std::optional<std::uint32_t> admitWrite(const Register& reg, std::uint32_t value);
  // The table's rule for a read: a write-only register reads as 0, with a caution.
  void admitRead(const Register& reg);

  // "UART0 CTL"
  std::string describe(const Register& reg) const;
  // Stops the run: `what` says what the part would do with this write.
  [[noreturn]] void violation(const Register& reg, std::uint32_t value,
                              const std::string& what) const;
  [[noreturn]] void notModelled(const Register& reg, std::uint32_t value,
                                const std::string& what) const;
  // A caution about this write: `what` says what the part does with it.
  void caution(Caution kind, const Register& reg, std::uint32_t value,
               const std::string& what) const;

 protected:
  // The table's reset value of the register at `offset`.
  std::uint32_t resetValue(std::uint32_t offset) const;

  Chip& chip_;

 private:
  std::string written(const Register& reg, std::uint32_t value) const;

  const char* name_;
  std::uint32_t base_;
  std::span<const Register> registers_;
};

}  // namespace sim
