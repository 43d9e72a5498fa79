// A core for the stub to drive in tests: seventeen 32-bit registers and 4 KiB of memory at 0,
// with a record of the breakpoints and resets asked of it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gdb/debuggee.h"

// Lets packet handling be tested with no processor behind it: reads and writes through the
// Debuggee interface land in plain public members, which a test can fill beforehand and inspect
// afterwards.
struct FakeCore : sim::gdb::Debuggee {
  std::array<std::uint32_t, 17> registers{};
  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(0x1000);
  std::vector<std::uint32_t> points;
  int resets = 0;

  unsigned registerCount() const override { return registers.size(); }
  unsigned registerBytes(unsigned) const override { return 4; }
  // A number of 17 or more makes `at` throw std::out_of_range.
  std::uint64_t readRegister(unsigned number) override { return registers.at(number); }
  void writeRegister(unsigned number, std::uint64_t value) override {
    registers.at(number) = static_cast<std::uint32_t>(value);
  }
  bool readMemory(std::uint32_t address, std::uint8_t* into, std::uint32_t length) override {
    // Subtracting only after the first test avoids wraparound: address 0x10 with length 0xfffffff8
    // would add up to 8 in 32 bits, but here the length exceeds the 0xff0 bytes left and is
    // refused.
    if (address > memory.size() || length > memory.size() - address)
      return false;
    std::memcpy(into, memory.data() + address, length);
    return true;
  }
  bool writeMemory(std::uint32_t address, const std::uint8_t* from, std::uint32_t length) override {
    if (address > memory.size() || length > memory.size() - address)
      return false;
    std::memcpy(memory.data() + address, from, length);
    return true;
  }
  bool insertPoint(Point, std::uint32_t address, std::uint32_t) override {
    // Kind and length are dropped, and a repeated address is stored again.
    points.push_back(address);
    return true;
  }
  bool removePoint(Point, std::uint32_t address, std::uint32_t) override {
    // Erases every entry at this address, and succeeds even when there was none.
    std::erase(points, address);
    return true;
  }
  void resetTarget() override { ++resets; }
};
