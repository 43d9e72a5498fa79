// The functions of an image by address, as its ELF's symbols give them, for a profile: each block
// of instructions that runs is put down to the function its first instruction lies in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim::profile {

struct Symbol {
  std::uint32_t start = 0;
  std::uint32_t size = 0;  // 0: up to the next symbol (a label of hand-written code)
  std::string name;        // as the ELF has it (mangled)
};

struct Function {
  std::uint32_t start = 0, end = 0;
  std::string name;  // demangled
};

class FunctionTable {
 public:
  explicit FunctionTable(std::vector<Symbol> symbols);

  // The function at `address`, or outside() where no symbol covers it.
  std::size_t at(std::uint32_t address) const;
  std::size_t outside() const { return functions_.size() - 1; }
  std::size_t size() const { return functions_.size(); }
  const Function& operator[](std::size_t index) const { return functions_[index]; }

 private:
  std::vector<Function> functions_;  // by start address, then the entry for no function
};

}  // namespace sim::profile
