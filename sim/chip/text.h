// Numbers as the model's messages and records write them.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

// "0x4000c018": lower-case hex, no leading zeros.
std::string hex(std::uint32_t value);
// "0x0000003c": eight digits, for addresses in messages about code.
std::string hex8(std::uint32_t value);
// The value of a hex digit, or -1.
int hexDigit(char c);

}  // namespace sim
