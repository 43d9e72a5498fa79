// The coverage of one run, as the emulator's --coverage makes it: the image's line table read
// before the run starts (so that an image without one is refused at once), the instructions
// counted as they run, and the tracefile written at the end.
#pragma once

#include <string>

#include "coverage/execution_counts.h"
#include "coverage/line_table.h"

namespace sim::coverage {

class RunCoverage {
 public:
  // Throws std::runtime_error when the ELF at `image` has no line table.
  RunCoverage(const std::string& image, std::string path);

  emulated::Observer& observer() { return counts_; }
  // Writes the tracefile: empty when it was written, otherwise why not.
  std::string finish() const;

 private:
  LineTable table_;
  ExecutionCounts counts_;
  std::string path_;
};

}  // namespace sim::coverage
