// Simulated time of the chip model. Picoseconds, so that a period of the part's 16 MHz clock
// (62.5 ns) and of its UART bit clock (8687.5 ns at 115200 baud) are whole numbers: time adds up
// exactly, however long a session runs.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace sim {

using Picos = std::int64_t;

inline constexpr Picos kNanosecond = 1'000;
inline constexpr Picos kMicrosecond = 1'000'000;
inline constexpr Picos kMillisecond = 1'000'000'000;
inline constexpr Picos kSecond = 1'000'000'000'000;
inline constexpr Picos kNever = std::numeric_limits<Picos>::max();

// `numerator / denominator` seconds, rounded down; the product is taken in 128 bits, so any count
// of clocks of any rate fits.
constexpr Picos picosOf(std::uint64_t numerator, std::uint64_t denominator) {
  return static_cast<Picos>(static_cast<unsigned __int128>(numerator) * kSecond / denominator);
}

// `clocks` periods of a clock of `hz`.
constexpr Picos clocksToPicos(std::uint64_t clocks, std::uint32_t hz) {
  return picosOf(clocks, hz);
}

// Whole periods of a clock of `hz` that fit in `duration`.
constexpr std::uint64_t picosToClocks(Picos duration, std::uint32_t hz) {
  return duration <= 0
             ? 0
             : static_cast<std::uint64_t>(static_cast<unsigned __int128>(duration) * hz / kSecond);
}

// `duration` counted in clocks of `fromHz`, as long in clocks of `toHz`.
constexpr Picos rescaled(Picos duration, std::uint32_t fromHz, std::uint32_t toHz) {
  return static_cast<Picos>(static_cast<unsigned __int128>(duration) * fromHz / toHz);
}

// "12.0000000625": seconds with ten decimals, enough for one period of a 16 MHz clock.
std::string formatSeconds(Picos at);

}  // namespace sim
