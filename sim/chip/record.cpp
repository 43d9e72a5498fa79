/*
 * Appends register accesses and events to one list in arrival order, folding a repeated read into
 * the newest entry, and renders each entry as a line of text.
 */
#include "chip/record.h"

#include <cstdio>

namespace sim {

std::string formatSeconds(Picos at) {
  // The fraction is cut, not rounded, to units of 100 ps: 125,000 ps gives 1250, padded to ten
  // digits as 0.0000001250.
  char text[40];
  (void)std::snprintf(text, sizeof text, "%lld.%010lld", static_cast<long long>(at / kSecond),
                      static_cast<long long>((at % kSecond) / 100));
  return text;
}

void Record::add(Picos at, RecordEntry::Kind kind, std::uint32_t address, std::uint32_t value,
                 const char* block, const char* name) {
  // Only the newest entry is compared, so a write, an event or another read in between starts a
  // new entry. Writes are never folded.
  if (kind == RecordEntry::Kind::read && !entries_.empty()) {
    RecordEntry& last = entries_.back();
    if (last.kind == kind && last.address == address && last.value == value) {
      ++last.repeats;
      last.lastAt = at;
      return;
    }
  }
  entries_.push_back(RecordEntry{at, kind, address, value, block, name, {}, 1, at});
}

void Record::event(Picos at, std::string text) {
  if (on_)
    entries_.push_back(
        RecordEntry{at, RecordEntry::Kind::event, 0, 0, "", "", std::move(text), 1, at});
}

std::string Record::format(const RecordEntry& e) {
  if (e.kind == RecordEntry::Kind::event)
    return formatSeconds(e.at) + " event " + e.text;
  char text[64];
  (void)std::snprintf(text, sizeof text, " %s 0x%08x 0x%08x ",
                      e.kind == RecordEntry::Kind::read ? "read " : "write", e.address, e.value);
  std::string line = formatSeconds(e.at) + text + e.block + " " + e.name;
  if (e.repeats > 1)
    line += " x" + std::to_string(e.repeats) + " to " + formatSeconds(e.lastAt);
  return line;
}

}  // namespace sim
