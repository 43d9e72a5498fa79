// The clocks of the blocks Unicorn translates, from the part's instruction timing (code_marks.h):
// what each instruction of a block starts at, the block's total when it runs to its end without
// branching, and what its last instruction adds when it branches. Computed once per block and
// kept, so that time on the emulated core is counted per block, not per instruction.
#pragma once

#include <unicorn/unicorn.h>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "code_marks.h"

namespace sim::emulated {

// An instruction of a block that reaches memory: where, from its registers as they stand when
// it makes its access.
struct Site {
  std::uint32_t instruction = 0;  // its index in the block
  std::int8_t base = -1, index = -1;
  std::uint8_t shift = 0;
  std::uint8_t span = 0;
  bool postIndexed = false;
  bool store = false;
  bool descending = false;
  bool multiple = false;
  bool writeback = false;  // the base moves on: by the offset, or past a multiple's words
  std::int32_t offset = 0;
};

// A loop that was found making no progress, remembered at its head (progress.cpp): the registers
// its pass reads or writes, their values then, and what the pass read from the bus.
struct KnownStandstill {
  static constexpr int kRegisters = 33;  // the loop watch's, in its order
  std::uint32_t relevant = 0;            // Mark::writes numbering
  std::array<std::uint64_t, kRegisters> values{};
  std::uint64_t reads = 0;
  bool polled = false, unmasked = false;
  // The pass's reads, when they were few word reads of registers whose reads have no effect: the
  // next pass can then be told a standstill before it runs, by what they would read now.
  static constexpr unsigned kReads = 4;
  std::array<std::pair<std::uint32_t, std::uint32_t>, kReads> read{};
  unsigned readCount = kReads + 1;  // more than kReads: not known
  std::uint64_t clocks = 0;         // the pass's
};

// What every block's run touches comes first, together.
struct BlockClocks {
  std::uint32_t address = 0;
  std::uint32_t end = 0;    // the address after the block
  std::uint32_t count = 0;  // its instructions
  std::uint32_t total = 0;
  // What the last instruction adds when the next block is not the one that follows this.
  std::uint32_t branchClocks = 0;
  std::uint32_t flags = 0;   // every flag any of its instructions has
  std::uint32_t reads = 0;   // the registers its instructions may read (Mark::reads)
  std::uint32_t writes = 0;  // and write (Mark::writes)
  // Its loads off a register (not literals) and its stores.
  std::uint32_t loads = 0, stores = 0;
  bool call = false;            // its last instruction is a BL or BLX
  std::uint32_t lastFlags = 0;  // its last instruction's
  Mark::Branch lastBranch = Mark::Branch::none;
  std::uint32_t lastTarget = 0;
  std::uint8_t lastCondition = 14;
  std::int8_t lastTested = -1;
  bool lastOnNonZero = false;
  // When the block is the head of a loop that once stood still.
  mutable std::shared_ptr<KnownStandstill> standstill;
  // Per instruction: its address and the clocks of the block before it.
  std::vector<std::uint32_t> starts;
  std::vector<std::uint32_t> before;
  // Its instructions that may reach the chip's ranges, in order.
  std::vector<Site> sites;

  // The index of the instruction at `pc` (the count of instructions past the end).
  std::size_t indexOf(std::uint32_t pc) const {
    std::size_t i = 0;
    while (i < starts.size() && starts[i] != pc)
      ++i;
    return i;
  }
  // The clocks of the block before the instruction at `pc` (its total past the end).
  std::uint32_t clocksBefore(std::uint32_t pc) const {
    const std::size_t i = indexOf(pc);
    return i < starts.size() ? before[i] : total;
  }
};

// `mark` gives the mark of an instruction address. The block ends before the first instruction
// with one of `stopFlags`, where Unicorn stops for the core to run it.
template <typename MarkAt>
BlockClocks blockClocks(std::uint32_t address, std::uint32_t size, MarkAt mark,
                        std::uint32_t stopFlags = 0) {
  BlockClocks block;
  block.address = address;
  block.end = address + size;
  const Mark* previous = nullptr;
  for (std::uint32_t pc = address; pc < block.end;) {
    const Mark& m = mark(pc);
    if ((m.flags & stopFlags) != 0) {
      block.end = pc;
      break;
    }
    std::uint32_t clocks = m.clocks;
    // A single load or store right after another that it does not depend on is pipelined.
    if (m.transfer && previous != nullptr && previous->transfer && !previous->writeback &&
        (previous->loaded < 0 || (previous->loaded != m.base && previous->loaded != m.index)))
      clocks = 1;
    block.starts.push_back(pc);
    block.before.push_back(block.total);
    block.total += clocks;
    block.branchClocks = m.branch != Mark::Branch::none ? m.branchClocks : 0;
    block.flags |= m.flags;
    block.call = m.call;
    block.lastFlags = m.flags;
    block.lastBranch = m.branch;
    block.lastTarget = m.target;
    block.lastCondition = m.condition;
    block.lastTested = m.tested;
    block.lastOnNonZero = m.branchesOnNonZero;
    block.reads |= m.size != 0 ? m.reads : Mark::writesAll;
    block.writes |= m.size != 0 ? m.writes : Mark::writesAll;
    if (m.span != 0 && m.store)
      ++block.stores;
    else if (m.span != 0 && m.base != UC_ARM_REG_PC)
      ++block.loads;
    // Literals are in flash and the stack in SRAM: neither reaches the bus's callbacks.
    if (m.span != 0 && m.base != UC_ARM_REG_PC && m.base != UC_ARM_REG_SP) {
      block.sites.push_back(Site{static_cast<std::uint32_t>(block.starts.size() - 1), m.base,
                                 m.index, m.shift, m.span, m.postIndexed, m.store, m.descending,
                                 m.multiple, m.writeback, m.offset});
    }
    previous = &m;
    pc += m.size != 0 ? m.size : 2;
  }
  block.count = static_cast<std::uint32_t>(block.starts.size());
  return block;
}

class BlockCache {
 public:
  template <typename MarkAt>
  const BlockClocks& at(std::uint32_t address, std::uint32_t size, MarkAt mark,
                        std::uint32_t stopFlags) {
    const std::uint64_t key = (std::uint64_t{address} << 16) | size;
    // Most blocks run again and again: the last one seen at each slot is kept at hand.
    Recent& recent = recent_[(address >> 1) % kRecent];
    if (recent.block != nullptr && recent.key == key)
      return *recent.block;
    auto found = blocks_.find(key);
    if (found == blocks_.end())
      found = blocks_.emplace(key, blockClocks(address, size, mark, stopFlags)).first;
    recent = Recent{key, &found->second};  // the map's elements stay where they are
    return found->second;
  }
  // Code changed (a debugger wrote flash): what was known of it goes.
  void clear() {
    blocks_.clear();
    recent_.fill(Recent{});
  }

 private:
  struct Recent {
    std::uint64_t key = 0;
    const BlockClocks* block = nullptr;
  };
  static constexpr std::size_t kRecent = 1024;
  std::unordered_map<std::uint64_t, BlockClocks> blocks_;
  std::array<Recent, kRecent> recent_{};
};

}  // namespace sim::emulated
