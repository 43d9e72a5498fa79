// A Value Change Dump read back as a logic analyser shows it: each signal's changes by name, with
// their times in picoseconds. One-bit values 0 and 1 are numbers; z and x are kFloating and
// kUnknown.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vcd {

// One signal's changes: (time in picoseconds, value), its value at time 0 first.
using Trace = std::vector<std::pair<long long, unsigned>>;

inline constexpr unsigned kFloating = 2, kUnknown = 3;

inline std::map<std::string, Trace> read(const std::string& path) {
  std::ifstream in(path);
  std::map<std::string, std::string> names;  // id -> name
  std::map<std::string, Trace> traces;
  long long now = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty())
      continue;
    if (line.rfind("$var", 0) == 0) {
      std::istringstream fields(line);
      std::string var, type, width, id, name;
      fields >> var >> type >> width >> id >> name;
      names[id] = name;
    } else if (line[0] == '#') {
      now = std::stoll(line.substr(1));
    } else if (line[0] == 'b') {
      const std::size_t space = line.find(' ');
      traces[names[line.substr(space + 1)]].emplace_back(
          now, static_cast<unsigned>(std::stoul(line.substr(1, space - 1), nullptr, 2)));
    } else if (std::string("01zx").find(line[0]) != std::string::npos &&
               names.count(line.substr(1))) {
      const unsigned value = line[0] == '0'   ? 0u
                             : line[0] == '1' ? 1u
                             : line[0] == 'z' ? kFloating
                                              : kUnknown;
      traces[names[line.substr(1)]].emplace_back(now, value);
    }
  }
  return traces;
}

// The value at `at`.
inline unsigned valueAt(const Trace& trace, long long at) {
  unsigned value = 0;
  for (const auto& [t, v] : trace) {
    if (t > at)
      break;
    value = v;
  }
  return value;
}

}  // namespace vcd
