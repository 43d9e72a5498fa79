// What every modelled block of registers has in common: a register table with names, writable
// bits and access kinds, checked the same way for all of them, and the events it schedules.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "chip/stop.h"
#include "chip/text.h"
#include "chip/time.h"

namespace sim {

class Chip;

enum class Access : std::uint8_t {
  readWrite,   // bits outside `writable` must be written as they read
  readOnly,    // a write is a fault of the firmware
  writeOnly,   // bits outside `writable` must be written as 0; reads as 0
  writeClear,  // write 1 to clear: bits outside `writable` must be 0
  data,        // a FIFO window: a write's bits outside `writable` must be 0
};

struct Register {
  std::uint32_t offset;
  const char* name;
  std::uint32_t writable;
  Access access;
};

class Peripheral {
 public:
  Peripheral(Chip& chip, const char* name, std::uint32_t base, std::span<const Register> registers);
  virtual ~Peripheral() = default;
  Peripheral(const Peripheral&) = delete;
  Peripheral& operator=(const Peripheral&) = delete;

  const char* name() const { return name_; }
  std::uint32_t base() const { return base_; }
  const Register* find(std::uint32_t offset) const;

  virtual void reset() = 0;
  // `effects` is false for a peek: the value only, nothing popped, cleared or recorded.
  virtual std::uint32_t read(const Register& reg, bool effects) = 0;
  virtual void write(const Register& reg, std::uint32_t value) = 0;
  // A read of this register changes nothing.
  virtual bool pureRead(const Register& reg) const;

  // The next instant at which this block does something by itself, and doing it.
  virtual Picos nextEvent() const { return kNever; }
  virtual void runEvent() {}

  // "UART0 CTL"
  std::string describe(const Register& reg) const;
  // Stops the run: `what` says what the part would do with this write.
  [[noreturn]] void violation(const Register& reg, std::uint32_t value,
                              const std::string& what) const;
  [[noreturn]] void notModelled(const Register& reg, std::uint32_t value,
                                const std::string& what) const;

 protected:
  Chip& chip_;

 private:
  const char* name_;
  std::uint32_t base_;
  std::span<const Register> registers_;
};

}  // namespace sim
