// What the GDB server needs of the core it debugs.
#pragma once

#include <cstdint>

namespace sim::gdb {

class Debuggee {
 public:
  virtual ~Debuggee() = default;
  // Registers by the numbers of the target description the stub hands to gdb.
  virtual unsigned registerCount() const = 0;
  virtual unsigned registerBytes(unsigned number) const = 0;
  virtual std::uint64_t readRegister(unsigned number) = 0;
  virtual void writeRegister(unsigned number, std::uint64_t value) = 0;
  virtual bool readMemory(std::uint32_t address, std::uint8_t* into, std::uint32_t length) = 0;
  virtual bool writeMemory(std::uint32_t address, const std::uint8_t* from,
                           std::uint32_t length) = 0;
  enum class Point : std::uint8_t { software, hardware, write, read, access };
  virtual bool insertPoint(Point kind, std::uint32_t address, std::uint32_t length) = 0;
  virtual bool removePoint(Point kind, std::uint32_t address, std::uint32_t length) = 0;
  virtual void resetTarget() = 0;
};

}  // namespace sim::gdb
