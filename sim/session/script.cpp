#include "session/script.h"

#include <algorithm>

namespace sim::session {

namespace {

// When byte `index` of a text whose first byte starts at `start` starts: the terminal's own
// arithmetic, bit times counted from the text's start.
Picos byteStart(Picos start, std::size_t index) {
  return start + picosOf(std::uint64_t{index} * Terminal::kBitsPerCharacter, Terminal::kBaud);
}

}  // namespace

Script::Script(std::vector<Typed> texts) : texts_(std::move(texts)) {
  std::stable_sort(texts_.begin(), texts_.end(),
                   [](const Typed& a, const Typed& b) { return a.at < b.at; });
}

void Script::typeFrom(Chip& chip, Picos from) const {
  // Where each text started on the line, as the terminal chained them.
  Picos lineFree = 0;
  for (const Typed& text : texts_) {
    const Picos start = std::max(text.at, lineFree);
    lineFree = byteStart(start, text.bytes.size());
    std::size_t first = 0;
    while (first < text.bytes.size() && byteStart(start, first) < from)
      ++first;
    if (first == text.bytes.size())
      continue;
    // At the start it had on the line, not at the time asked for: a text it followed may be gone.
    chip.type(byteStart(start, first), std::string_view(text.bytes).substr(first));
  }
}

}  // namespace sim::session
