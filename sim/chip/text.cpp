/*
 * Formats 32-bit values as hex and decodes single hex digits; the 12-byte buffers fit the longest
 * text, "0x", eight digits and the terminating null.
 */
#include "chip/text.h"

#include <cstdio>

namespace sim {

std::string hex(std::uint32_t value) {
  char text[12];
  (void)std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

std::string hex8(std::uint32_t value) {
  char text[12];
  (void)std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

}  // namespace sim
