// The simulator's command line, the same for both cores: everything after the image (see usage()
// for the options).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "chip/time.h"
#include "session/script.h"

namespace sim::session {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A pin driven from outside from a simulated time on: low, high, or let go.
struct PinDrive {
  Picos at = 0;
  unsigned port = 0;  // 0 for A
  unsigned pin = 0;
  int level = 0;  // 0, 1, or -1 for none
  bool operator==(const PinDrive&) const = default;
};

struct Options {
  std::optional<Picos> seconds;  // scripted run: its end
  std::vector<Typed> typed;      // in command-line order
  std::vector<PinDrive> pins;    // in command-line order
  std::optional<std::string> record;
  bool stack = false;       // report the stack's high-water mark and the deepest nesting at the end
  bool statistics = false;  // report what the core executed
  std::optional<std::string> vcd;       // waveforms to this file
  std::optional<int> gdb;               // a debugger's port (emulated core only)
  bool pty = false;                     // the console on a pseudo-terminal
  bool strict = false;                  // every caution of the chip model is a fault
  std::optional<std::string> profile;   // where the clocks went, to this file (emulated core only)
  std::optional<std::string> coverage;  // the lines of the image that ran, to this file (emulated)
  bool help = false;
};

// Throws UsageError with a one-line reason.
Options parseOptions(const std::vector<std::string>& args);

// C-style escapes: \n \r \t \0 \\ \' \" \a \b \e \f \v and \xH or \xHH.
std::string unescape(std::string_view text);
// Hex digit pairs, spaces allowed between pairs: "616263" or "61 62 63".
std::string parseHex(std::string_view text);
// "PF4=0@1.5": PF4 driven low 1.5 s after reset (1 high, z let go).
PinDrive parsePinDrive(std::string_view text);
// Non-negative decimal seconds to picoseconds.
Picos parseSeconds(std::string_view text, const char* what);

std::string usage(std::string_view image);

}  // namespace sim::session
