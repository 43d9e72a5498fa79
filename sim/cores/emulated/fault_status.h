// The fault status bits the emulated core records, as the system control block's CFSR and HFSR
// hold them: defined once for every part of the core that raises a fault.
#pragma once

#include <cstdint>

namespace sim::emulated {

// CFSR's MMFSR (bits 7:0).
inline constexpr std::uint32_t kIaccviol = 1u << 0;
// Its BFSR (bits 15:8).
inline constexpr std::uint32_t kIbuserr = 1u << 8, kPreciserr = 1u << 9, kImpreciserr = 1u << 10,
                               kUnstkerr = 1u << 11, kStkerr = 1u << 12, kLsperr = 1u << 13;
// Its UFSR (bits 31:16).
inline constexpr std::uint32_t kUndefinstr = 1u << 16, kInvstate = 1u << 17, kInvpc = 1u << 18,
                               kNocp = 1u << 19, kUnaligned = 1u << 24, kDivbyzero = 1u << 25;
// HFSR.
inline constexpr std::uint32_t kVecttbl = 1u << 1, kForced = 1u << 30, kDebugEvent = 1u << 31;

}  // namespace sim::emulated
