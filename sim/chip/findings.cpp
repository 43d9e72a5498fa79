/*
 * Counts tolerated slips by kind and turns them into text. caution() either throws at once
 * (strict) or counts, then passes the sink one line per register and kind; total() and summary()
 * read the same counts. reset() clears the counts and the reported pairs but leaves strictness,
 * locator and sink in place.
 */
#include "chip/findings.h"

#include <numeric>

#include "chip/stop.h"

namespace sim {

const char* cautionName(Caution kind) {
  switch (kind) {
    case Caution::reservedBits:
      return "reserved-bits";
    case Caution::readOnly:
      return "read-only";
    case Caution::writeOnly:
      return "write-only";
    case Caution::noSource:
      return "no-source";
    case Caution::whileEnabled:
      return "while-enabled";
    case Caution::ignoredWrite:
      return "ignored-write";
    case Caution::subWord:
      return "sub-word";
    case Caution::locked:
      return "locked";
  }
  return "?";
}

void Findings::reset() {
  counts_.fill(0);
  reported_.clear();
}

void Findings::caution(Caution kind, const std::string& reg, const std::string& message) {
  if (strict_)
    throw Stop(StopKind::violation, message + " (a caution, which --strict makes a fault)");
  ++counts_[static_cast<std::size_t>(kind)];
  // The pair is recorded before the sink is tested, so a sink set later does not hear of it again
  // until after reset().
  if (!reported_.emplace(reg, kind).second || !sink_)
    return;
  sink_(locate_ ? message + " (at " + locate_() + ")" : message);
}

std::uint64_t Findings::total() const {
  return std::accumulate(counts_.begin(), counts_.end(), std::uint64_t{0});
}

std::string Findings::summary() const {
  std::string text;
  for (std::size_t k = 0; k < kCautionKinds; ++k) {
    if (counts_[k] == 0)
      continue;
    text += (text.empty() ? "cautions: " : ", ") +
            std::string(cautionName(static_cast<Caution>(k))) + " " + std::to_string(counts_[k]);
  }
  return text;
}

}  // namespace sim
