// The checksum gdb's compare-sections asks for (qCRC): CRC-32 with the polynomial 0x04c11db7,
// not reflected, from 0xffffffff, and not inverted at the end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim::gdb {

std::uint32_t compareSectionsCrc(const std::uint8_t* bytes, std::size_t length);

}  // namespace sim::gdb
