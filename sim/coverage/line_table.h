// The source lines of an image's code, from the DWARF line table of its ELF, read with elfutils'
// libdw: which addresses belong to which line of which file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim::coverage {

// The instructions from `start` up to `end` are code of `line` in files()[file]. A row that shares
// its address with the next (an inlined call's first line, several statements of one instruction)
// has the instruction at `start` alone: end is start + 1.
struct LineRange {
  std::uint32_t start = 0, end = 0;
  std::size_t file = 0;
  unsigned line = 0;
};

class LineTable {
 public:
  // Reads the ELF at `path`; only code in its executable sections counts. Throws
  // std::runtime_error when it cannot be read or has no line table.
  static LineTable load(const std::string& path);

  const std::vector<std::string>& files() const { return files_; }
  const std::vector<LineRange>& ranges() const { return ranges_; }

 private:
  std::vector<std::string> files_;  // absolute paths
  std::vector<LineRange> ranges_;
};

}  // namespace sim::coverage
