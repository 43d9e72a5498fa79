#include "code_marks.h"

namespace sim::emulated {

namespace {

constexpr std::uint16_t kCpsie = 0xB662;  // cpsie i
constexpr std::uint16_t kCpsid = 0xB672;  // cpsid i

// IT: 0xBF, first condition in bits 7:4, mask in bits 3:0; a zero mask is a hint (nop and kin).
// The block ends at the mask's lowest set bit: 0b1000 covers one instruction, 0bxxx1 four.
unsigned itLengthOf(std::uint16_t half) {
  const unsigned mask = half & 0xFu;
  if ((half & 0xFF00u) != 0xBF00u || mask == 0)
    return 0;
  return 4 - static_cast<unsigned>(__builtin_ctz(mask));
}

}  // namespace

void CodeMarks::scan(std::uint32_t address, const std::uint8_t* bytes, std::uint32_t length) {
  const std::uint64_t end = std::uint64_t{address} + length;
  if (marks_.size() < end / 2 + 1)
    marks_.resize(end / 2 + 1, 0);
  for (std::uint32_t at = (address + 1u) & ~1u; at + 2 <= end; at += 2) {
    const auto half =
        static_cast<std::uint16_t>(bytes[at - address] | (bytes[at - address + 1] << 8));
    std::uint8_t mark = half == kCpsie ? cpsie : half == kCpsid ? cpsid : none;
    mark = static_cast<std::uint8_t>(mark | (itLengthOf(half) << 2));
    marks_[at / 2] = mark;
  }
}

}  // namespace sim::emulated
