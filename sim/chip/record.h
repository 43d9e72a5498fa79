// The register record: every register read and write the firmware made, with its simulated time,
// and the events around them (bytes typed and lost, exceptions taken, the processor mask).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chip/time.h"

namespace sim {

struct RecordEntry {
  enum class Kind : std::uint8_t { read, write, event };
  Picos at = 0;
  Kind kind = Kind::event;
  std::uint32_t address = 0;
  std::uint32_t value = 0;
  const char* block = "";  // register block and name, for reads and writes
  const char* name = "";
  std::string text;  // for events
  // A read repeated with the same value and nothing in between (a poll) is one entry: how many
  // times, and the time of the last.
  std::uint32_t repeats = 1;
  Picos lastAt = 0;
};

class Record {
 public:
  // Off after reset: a long session would keep millions of entries nobody reads.
  void enable(bool on) { on_ = on; }
  bool enabled() const { return on_; }
  void clear() { entries_.clear(); }

  // Every register access comes here, recorded or not: the test is inline.
  void access(Picos at, RecordEntry::Kind kind, std::uint32_t address, std::uint32_t value,
              const char* block, const char* name) {
    if (on_)
      add(at, kind, address, value, block, name);
  }
  void event(Picos at, std::string text);

  const std::vector<RecordEntry>& entries() const { return entries_; }
  // One line per entry:
  //   0.0000001250 read  0x400fe060 0x078e3ad1 SYSCTL RCC
  //   0.0000001875 write 0x400fe060 0x078e3ad0 SYSCTL RCC
  //   0.0021085000 read  0x4000c018 0x00000020 UART0 FR x347 to 0.0021951000
  //   0.5000868055 event lost uart0 0x61: receive FIFO full
  static std::string format(const RecordEntry& entry);

 private:
  void add(Picos at, RecordEntry::Kind kind, std::uint32_t address, std::uint32_t value,
           const char* block, const char* name);

  bool on_ = false;
  std::vector<RecordEntry> entries_;
};

}  // namespace sim
