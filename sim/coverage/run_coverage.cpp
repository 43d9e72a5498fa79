/*
 * Loads the line table on construction and at the end writes it, joined with the counts, to the
 * given path.
 */
#include "coverage/run_coverage.h"

#include <fstream>
#include <utility>

#include "coverage/tracefile.h"

namespace sim::coverage {

RunCoverage::RunCoverage(const std::string& image, std::string path)
    : table_(LineTable::load(image)), path_(std::move(path)) {}

std::string RunCoverage::finish() const {
  std::ofstream out(path_);
  out << tracefile(table_, counts_);
  // Closing flushes, so a failed last write shows in the test below.
  out.close();
  return out ? "" : "coverage: cannot write " + path_;
}

}  // namespace sim::coverage
