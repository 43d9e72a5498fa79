/*
 * Truncates the named file and writes the record's entries to it in order, one formatted line
 * each.
 */
#include "session/record_file.h"

#include <fstream>

namespace sim::session {

bool writeRecord(const std::string& path, const Record& record) {
  std::ofstream out(path, std::ios::trunc);
  for (const RecordEntry& entry : record.entries())
    out << Record::format(entry) << '\n';
  return static_cast<bool>(out);
}

}  // namespace sim::session
