// The hex text the remote protocol carries numbers, bytes and ranges in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim::gdb {

std::string hexBytes(const std::uint8_t* bytes, std::size_t length);
std::string hexBytes(std::string_view text);
// A register's value as the target holds it in memory: least significant byte first.
std::string hexLittleEndian(std::uint64_t value, unsigned bytes);
// Appends the bytes of an even run of hex digits; false if it is not one.
bool parseHexBytes(std::string_view text, std::vector<std::uint8_t>& out);
std::uint64_t littleEndian(const std::vector<std::uint8_t>& bytes);

// "addr,length" in hex, followed by anything (binary data included) in `rest`.
struct Range {
  std::uint32_t address = 0;
  std::uint32_t length = 0;
  std::string_view rest;
};
bool parseRange(std::string_view text, Range& range);

}  // namespace sim::gdb
