/*
 * Formats the figures of a finished profile as text: a line for the whole run, one for each
 * exception seen, then a table of the costliest functions. Every line starts with "profile:" and
 * the last has no line break after it.
 */
#include "profile/summary.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <numeric>

namespace sim::profile {

namespace {

// The functions listed: those whose clocks on the stack and of their own add up to the most, the
// rest left to the viewer.
constexpr std::size_t kListed = 12;

// Text beyond 511 characters is cut off, which a long demangled name can reach. The values must
// match the pattern's conversions, with strings passed as char pointers.
std::string format(const char* pattern, auto... values) {
  char text[512];
  (void)std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

}  // namespace

std::string summary(const Profile& profile, const FunctionTable& functions,
                    const std::string& written) {
  const std::uint64_t clocks = profile.clocks();
  const std::uint64_t busy = clocks - profile.idleClocks();
  std::string out =
      format("profile: %" PRIu64 " clocks, %.2f%% busy (%" PRIu64 " clocks); %s", clocks,
             clocks == 0 ? 0.0 : 100.0 * static_cast<double>(busy) / clocks, busy, written.c_str());
  for (const auto& [number, e] : profile.exceptions()) {
    out += format("\nprofile: exception %u: %" PRIu64 " %s; latency min %" PRIu64
                  ", mean %.1f, max %" PRIu64 " clocks",
                  number, e.entries, e.entries == 1 ? "entry" : "entries", e.latencyMin,
                  static_cast<double>(e.latencySum) / static_cast<double>(e.entries), e.latencyMax);
    // Without a return the minimum still holds its initial largest value and the mean would divide
    // by zero.
    if (e.returns > 0) {
      const double sum = static_cast<double>(e.durationSum);
      out +=
          format("; duration min %" PRIu64 ", mean %.1f, max %" PRIu64 " clocks, %.1f%% of it idle",
                 e.durationMin, sum / static_cast<double>(e.returns), e.durationMax,
                 sum == 0 ? 0.0 : 100.0 * static_cast<double>(e.idle) / sum);
    }
  }
  const std::vector<FunctionFigures>& figures = profile.functions();
  std::vector<std::size_t> order(figures.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Self clocks weigh twice where total includes them: total 100 with self 20 (120) comes before
  // total 110 with self 5 (115). Equal sums keep the table's order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return figures[a].total + figures[a].self > figures[b].total + figures[b].self;
  });
  out += "\nprofile:    calls         self   of it idle        total  function";
  for (std::size_t k = 0; k < std::min(kListed, order.size()); ++k) {
    const FunctionFigures& f = figures[order[k]];
    // The order is descending, so after the first function without clocks there are only others
    // like it.
    if (f.self == 0 && f.total == 0)
      break;
    out += format("\nprofile: %8" PRIu64 " %12" PRIu64 " %12" PRIu64 " %12" PRIu64 "  %s", f.calls,
                  f.self, f.idle, f.total, functions[order[k]].name.c_str());
  }
  return out;
}

}  // namespace sim::profile
