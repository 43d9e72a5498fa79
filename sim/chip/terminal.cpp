/*
 * Models both directions of a serial line: typed bytes queue with the instant their stop bit ends,
 * back to back and in time order, until takeArrival removes them, while received bytes pass
 * directly to the attached sink.
 */
#include "chip/terminal.h"

#include <algorithm>
#include <cmath>

#include "chip/chip.h"

namespace sim {

void Terminal::reset() {
  line_.clear();
  lineFree_ = 0;
}

void Terminal::type(Picos at, std::string_view bytes, Probe* probe) {
  const Picos start = std::max(at, lineFree_);
  std::uint64_t bits = 0;
  for (char c : bytes) {
    if (probe != nullptr) {
      probe->uartCharacter(0, false, start + picosOf(bits, kBaud), picosOf(1, kBaud),
                           static_cast<std::uint8_t>(c), 8, -1, 1);
    }
    // Each stop bit's end from the start of the text, so the exact rate never drifts.
    bits += kBitsPerCharacter;
    const Picos arrival = start + picosOf(bits, kBaud);
    line_.emplace_back(arrival, static_cast<std::uint8_t>(c));
    lineFree_ = arrival;
  }
}

std::uint8_t Terminal::takeArrival() {
  // Needs a queued character: front on an empty deque is undefined, so nextArrival must not be
  // kNever here.
  const std::uint8_t byte = line_.front().second;
  line_.pop_front();
  return byte;
}

bool Terminal::arriving(Picos at) const {
  if (line_.empty())
    return false;
  const Picos end = line_.front().first;
  return at < end && at >= end - picosOf(kBitsPerCharacter, kBaud);
}

void Terminal::show(std::uint8_t byte, bool framed) {
  if (sink_ == nullptr)
    return;
  const char character = static_cast<char>(byte);
  sink_->received(framed ? std::string_view(&character, 1) : kGarbled);
}

bool Terminal::inTolerance(double baud) {
  // 2 percent of 115200 is 2304, so rates from about 112896 to 117504 baud frame.
  return std::fabs(baud / kBaud - 1.0) <= kTolerance;
}

}  // namespace sim
