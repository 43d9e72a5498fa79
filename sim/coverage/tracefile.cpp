/*
 * Merges the ranges into one count per file and line, then prints the sorted maps as text.
 */
#include "coverage/tracefile.h"

#include <algorithm>
#include <map>
#include <utility>

namespace sim::coverage {

std::string tracefile(const LineTable& table, const ExecutionCounts& counts) {
  // By path, then by line.
  std::map<std::string, std::map<unsigned, std::uint64_t>> files;
  for (const LineRange& range : table.ranges()) {
    // A new entry starts at 0, which keeps lines that never ran in the output.
    std::uint64_t& count = files[table.files()[range.file]][range.line];
    // Ranges of one line that ran 3 and 5 times give 5, not 8.
    count = std::max(count, counts.most(range.start, range.end));
  }
  std::string out;
  for (const auto& [path, lines] : files) {
    out += "TN:\nSF:" + path + "\n";
    std::size_t hit = 0;
    for (const auto& [line, count] : lines) {
      out += "DA:" + std::to_string(line) + "," + std::to_string(count) + "\n";
      hit += count > 0 ? 1 : 0;
    }
    out +=
        "LF:" + std::to_string(lines.size()) + "\nLH:" + std::to_string(hit) + "\nend_of_record\n";
  }
  return out;
}

}  // namespace sim::coverage
