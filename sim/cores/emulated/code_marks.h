// The instructions of flash the emulated core must notice as it reaches them: `cpsie i` and
// `cpsid i` (the processor mask changes: recorded, and looked at right after), and IT (the next
// one to four instructions are conditional: no exception may come between them, since Unicorn
// keeps the IT state only within its own translation). Read from the flash bytes themselves, so
// that an image loaded by a debugger is seen as it is. A halfword that is not where an
// instruction starts is never asked about, so data that happens to look like one does no harm.
#pragma once

#include <cstdint>
#include <vector>

namespace sim::emulated {

class CodeMarks {
 public:
  enum Mark : std::uint8_t { none = 0, cpsie = 1, cpsid = 2 };

  // Reads `length` bytes of flash starting at `address` (both halfword aligned or not).
  void scan(std::uint32_t address, const std::uint8_t* bytes, std::uint32_t length);

  Mark maskChange(std::uint32_t pc) const {
    return pc / 2 < marks_.size() ? static_cast<Mark>(marks_[pc / 2] & 3u) : none;
  }
  // How many instructions an IT instruction at `pc` makes conditional (0 when it is not one).
  unsigned itLength(std::uint32_t pc) const {
    return pc / 2 < marks_.size() ? marks_[pc / 2] >> 2 : 0;
  }

 private:
  std::vector<std::uint8_t> marks_;  // per halfword: bits 1:0 a Mark, bits 4:2 an IT length
};

}  // namespace sim::emulated
