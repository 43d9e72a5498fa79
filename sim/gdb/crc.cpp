/*
 * Computes the CRC bit by bit, without a table; for no bytes it returns the starting value.
 */
#include "crc.h"

namespace sim::gdb {

std::uint32_t compareSectionsCrc(const std::uint8_t* bytes, std::size_t length) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < length; ++i) {
    // The byte enters at the top because the register shifts left.
    crc ^= static_cast<std::uint32_t>(bytes[i]) << 24;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

}  // namespace sim::gdb
