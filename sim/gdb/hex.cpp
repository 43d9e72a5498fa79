/*
 * Turns bytes and integers into lower-case hex text and back for gdb's remote protocol.
 * parseHexBytes and parseRange report malformed text by returning false, and may have filled part
 * of their output by then.
 */
#include "hex.h"

#include "chip/text.h"

#include <charconv>

namespace sim::gdb {

std::string hexBytes(const std::uint8_t* bytes, std::size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (std::size_t i = 0; i < length; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
  return out;
}

std::string hexBytes(std::string_view text) {
  return hexBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// `bytes` must be at most 8, the size of `raw`; higher bytes of the value are dropped. 0x12345678
// with 4 bytes gives "78563412".
std::string hexLittleEndian(std::uint64_t value, unsigned bytes) {
  std::uint8_t raw[8];
  for (unsigned i = 0; i < bytes; ++i)
    raw[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return hexBytes(raw, bytes);
}

bool parseHexBytes(std::string_view text, std::vector<std::uint8_t>& out) {
  if (text.size() % 2 != 0)
    return false;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hexDigit(text[i]), low = hexDigit(text[i + 1]);
    if (high < 0 || low < 0)
      return false;
    out.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return true;
}

// Starts at the last byte, the most significant: {0x78, 0x56} gives 0x56, then 0x5678. Empty input
// gives 0.
std::uint64_t littleEndian(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;)
    value = (value << 8) | bytes[i];
  return value;
}

bool parseRange(std::string_view text, Range& range) {
  const char* const end = text.data() + text.size();
  const auto address = std::from_chars(text.data(), end, range.address, 16);
  if (address.ec != std::errc{} || address.ptr == end || *address.ptr != ',')
    return false;
  const auto length = std::from_chars(address.ptr + 1, end, range.length, 16);
  if (length.ec != std::errc{})
    return false;
  // A view into `text`, so it is valid only as long as those characters are.
  range.rest = text.substr(static_cast<std::size_t>(length.ptr - text.data()));
  return true;
}

}  // namespace sim::gdb
