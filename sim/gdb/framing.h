// The remote protocol's packet layer, apart from any socket: bytes from gdb in, in whatever
// pieces they come, packets and interrupts out; payloads to gdb framed as `$payload#checksum`.
//
// Between packets, gdb sends `+` (the last packet arrived), `-` (it arrived damaged: send it
// again) and 0x03 (Ctrl-C). Inside a packet every byte up to `#` is payload, 0x03 included: binary
// data (an `X` packet's) carries `$`, `#`, `}` and `*` as 0x7d followed by the byte xor 0x20, and
// is unescaped here; the checksum is the sum of the bytes as sent. Payloads to gdb are escaped
// the same way (only binary replies such as a target description's pieces could hold those
// bytes, and gdb would read a raw `*` as run-length encoding).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace sim::gdb {

class Framing {
 public:
  // Takes bytes from gdb. Returns what goes back at once: `+` for each packet that arrived
  // intact, `-` for each whose checksum is wrong (it is dropped, and gdb sends it again), and the
  // last packet sent, again, for each `-` from gdb.
  std::string receive(std::string_view bytes);
  // The oldest packet that arrived intact and is not yet taken, its payload unescaped.
  std::optional<std::string> packet();
  bool hasPacket() const { return !packets_.empty(); }
  // True when an interrupt came since the last call that returned true.
  bool takeInterrupt();
  // The frame that carries `payload` to gdb; it is also what a `-` from gdb sends again.
  std::string frame(std::string_view payload);

 private:
  enum class State : std::uint8_t { between, payload, escaped, checksumHigh, checksumLow };
  void take(char c, std::string& out);
  void endPacket(int low, std::string& out);

  State state_ = State::between;
  std::string payload_;
  std::uint8_t sum_ = 0;  // of the payload's bytes as sent
  int checksumHigh_ = 0;  // the first digit after `#`, -1 when it is not a hex digit
  std::deque<std::string> packets_;
  bool interrupted_ = false;
  std::string lastFrame_;
};

}  // namespace sim::gdb
