// Text typed on the console at simulated times (--type): a terminal's typing, which goes on when
// the board is reset. Times are seconds since the latest reset, as the session's end is; a reset
// keeps what is still to be typed, each byte at its time, and drops what was on the wire already.
#pragma once

#include <string>
#include <vector>

#include "chip/chip.h"

namespace sim::session {

// Bytes put on the console line at a simulated time.
struct Typed {
  Picos at = 0;
  std::string bytes;
  bool operator==(const Typed&) const = default;
};

class Script {
 public:
  Script() = default;
  // Text typed while earlier text is still on the line follows it, so the order given decides
  // only between texts typed at the same time.
  explicit Script(std::vector<Typed> texts);

  // Puts on the chip's line every byte whose start bit comes at or after `from`, at its time.
  void typeFrom(Chip& chip, Picos from) const;

 private:
  std::vector<Typed> texts_;  // by time
};

}  // namespace sim::session
