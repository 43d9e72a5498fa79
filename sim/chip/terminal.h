// The serial terminal on the console port: it types at exactly 115200 baud, 8-N-1, into PA0 and
// reads what UART0 sends on PA1 at the same setting. A character that does not arrive at that
// rate and format shows as kGarbled, as a terminal program shows line noise. What it receives
// goes straight on to whatever is attached (console_sink.h); it keeps none of it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "chip/console_sink.h"
#include "chip/probe.h"
#include "chip/time.h"

namespace sim {

class Terminal {
 public:
  static constexpr std::uint32_t kBaud = 115200;
  static constexpr unsigned kBitsPerCharacter = 10;  // start, 8 data, stop
  // How far a sender's rate may be from the terminal's before its characters no longer frame.
  static constexpr double kTolerance = 0.02;

  void reset();

  // Keyboard side: each character also goes to `probe`, if any, as the wire carries it.
  void type(Picos at, std::string_view bytes, Probe* probe);
  Picos lineFreeAt() const { return lineFree_; }
  // The end of the next typed character's stop bit, kNever when none is on the line.
  Picos nextArrival() const { return line_.empty() ? kNever : line_.front().first; }
  std::uint8_t takeArrival();
  // A typed character is on the line at `at`: its start bit has begun, its stop bit not ended.
  bool arriving(Picos at) const;

  // Screen side: what is received goes to `sink` from now on (nullptr: nowhere). A reset of the
  // chip keeps it attached.
  void attach(ConsoleSink* sink) { sink_ = sink; }
  void show(std::uint8_t byte, bool framed);

  // True when a UART sending at `baud` frames for the terminal.
  static bool inTolerance(double baud);

 private:
  std::deque<std::pair<Picos, std::uint8_t>> line_;
  Picos lineFree_ = 0;
  ConsoleSink* sink_ = nullptr;
};

}  // namespace sim
