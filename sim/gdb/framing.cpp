/*
 * Decodes gdb's byte stream with a state machine and frames the replies. Each byte goes through
 * take, whose state outlasts the call, so a packet may be split anywhere. At the second checksum
 * digit endPacket acknowledges the packet and queues it, or rejects it. Framing a payload also
 * stores it for a resend.
 */
#include "framing.h"

#include "chip/text.h"

#include <cstdio>

namespace sim::gdb {

namespace {

constexpr char kInterrupt = 0x03;
constexpr char kEscape = 0x7D;
constexpr char kEscapeXor = 0x20;

bool needsEscape(char c) {
  return c == '$' || c == '#' || c == kEscape || c == '*';
}

}  // namespace

std::string Framing::receive(std::string_view bytes) {
  std::string out;
  for (const char c : bytes)
    take(c, out);
  return out;
}

void Framing::take(char c, std::string& out) {
  switch (state_) {
    case State::between:
      if (c == '$') {
        payload_.clear();
        sum_ = 0;
        state_ = State::payload;
      } else if (c == kInterrupt) {
        // Only a flag, so several interrupts before it is taken count as one.
        interrupted_ = true;
      } else if (c == '-') {
        out += lastFrame_;
      }
      // `+` needs nothing: a packet is sent once unless gdb asks again.
      return;
    case State::payload:
    case State::escaped:
      if (c == '#') {
        state_ = State::checksumHigh;
        return;
      }
      if (c == '$') {
        // `$` never appears unescaped in a payload: the packet before was cut short, and gdb
        // will send it again when no answer comes.
        payload_.clear();
        sum_ = 0;
        state_ = State::payload;
        return;
      }
      // Added before unescaping, since the checksum covers the bytes as sent; it wraps at 256.
      sum_ = static_cast<std::uint8_t>(sum_ + static_cast<std::uint8_t>(c));
      if (state_ == State::escaped) {
        // 0x7d 0x03 becomes 0x23, a `#` that does not end the packet.
        payload_.push_back(static_cast<char>(c ^ kEscapeXor));
        state_ = State::payload;
      } else if (c == kEscape) {
        state_ = State::escaped;
      } else {
        payload_.push_back(c);
      }
      return;
    case State::checksumHigh:
      checksumHigh_ = hexDigit(c);
      state_ = State::checksumLow;
      return;
    case State::checksumLow:
      endPacket(hexDigit(c), out);
      state_ = State::between;
      return;
  }
}

void Framing::endPacket(int low, std::string& out) {
  // A digit that is not hex is -1 and is ruled out before the sum is compared.
  if (checksumHigh_ < 0 || low < 0 || checksumHigh_ * 16 + low != sum_) {
    out += '-';
    return;
  }
  out += '+';
  packets_.push_back(std::move(payload_));
  payload_.clear();
}

std::optional<std::string> Framing::packet() {
  if (packets_.empty())
    return std::nullopt;
  std::string next = std::move(packets_.front());
  packets_.pop_front();
  return next;
}

bool Framing::takeInterrupt() {
  const bool was = interrupted_;
  interrupted_ = false;
  return was;
}

std::string Framing::frame(std::string_view payload) {
  std::string frame = "$";
  std::uint8_t sum = 0;
  const auto put = [&](char c) {
    frame.push_back(c);
    // Escape bytes count too. "OK" sums to 0x4f + 0x4b = 0x9a and goes out as "$OK#9a".
    sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
  };
  for (const char c : payload) {
    if (needsEscape(c)) {
      put(kEscape);
      put(static_cast<char>(c ^ kEscapeXor));
    } else {
      put(c);
    }
  }
  // Room for `#`, two digits and the terminating null.
  char tail[4];
  (void)std::snprintf(tail, sizeof tail, "#%02x", sum);
  frame += tail;
  lastFrame_ = frame;
  return frame;
}

}  // namespace sim::gdb
