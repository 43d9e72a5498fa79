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

}  // namespace sim
