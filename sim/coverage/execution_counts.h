// How often each instruction of a run on the emulated core ran, by its address, from the blocks
// the core tells of.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "cores/emulated/observer.h"

namespace sim::coverage {

class ExecutionCounts : public emulated::Observer {
 public:
  void ran(const emulated::BlockRun& block) override;
  void entered(unsigned, std::uint64_t, std::uint64_t) override {}
  void returned(unsigned, std::uint64_t) override {}
  void idled(std::uint64_t, std::uint64_t) override {}

  // How often the instruction at `address` ran (0 for one that never did, or no instruction).
  std::uint64_t at(std::uint32_t address) const;
  // The most that any instruction starting in [from, to) ran.
  std::uint64_t most(std::uint32_t from, std::uint32_t to) const;

 private:
  // Code low in the address space (flash) by halfword; anything else (code in SRAM) apart.
  static constexpr std::uint32_t kDirect = 1u << 24;
  std::vector<std::uint64_t> low_;
  std::unordered_map<std::uint32_t, std::uint64_t> high_;
};

}  // namespace sim::coverage
