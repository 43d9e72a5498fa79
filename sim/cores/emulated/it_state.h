// The IT state (EPSR.IT) as the architecture keeps it: eight bits, the base condition in 7:5 and
// the mask below it, whose lowest set bit marks the block's last instruction; xPSR holds bits 1:0
// at 26:25 and 7:2 at 15:10.
#pragma once

#include <cstdint>

namespace sim::emulated {

inline constexpr std::uint32_t kEpsrIt = 0x0600FC00u;

constexpr std::uint32_t itBits(std::uint32_t state) {
  return ((state & 0x3u) << 25) | ((state >> 2) << 10);
}

constexpr std::uint32_t itFromXpsr(std::uint32_t xpsr) {
  return ((xpsr >> 25) & 0x3u) | (((xpsr >> 10) & 0x3Fu) << 2);
}

// The state of the instruction after one with `state` (ITAdvance): 0 once the block is over.
constexpr std::uint32_t itAdvance(std::uint32_t state) {
  return (state & 0x7u) == 0 ? 0u : (state & 0xE0u) | ((state << 1) & 0x1Fu);
}

static_assert(itFromXpsr(itBits(0xA5u)) == 0xA5u);

}  // namespace sim::emulated
