// What every slot of the vector table must hold, written down once from the table of the part's
// exception numbers, for the checks of the target images and of the host build alike.
#pragma once

#include <cstdint>

namespace vector_layout {

enum class Slot {
  StackTop,  // the initial stack pointer, not a handler
  Reset,
  Nmi,
  Fault,
  Default,   // the parking handler of every unused exception and interrupt
  Reserved,  // 0
  Console,   // the console handler in the bridge images, the parking handler in the demo
  Tick,
};

inline constexpr unsigned kEntries = 155;
inline constexpr uint32_t kTableBytes = kEntries * 4;
inline constexpr uint32_t kStackTop = 0x20000100;
inline constexpr unsigned kConsoleEntry = 21;

struct Range {
  unsigned first;
  unsigned last;
  Slot slot;
};

inline constexpr Range kRanges[] = {
    {0, 0, Slot::StackTop},     {1, 1, Slot::Reset},       {2, 2, Slot::Nmi},
    {3, 3, Slot::Fault},        {4, 6, Slot::Default},     {7, 10, Slot::Reserved},
    {11, 12, Slot::Default},    {13, 13, Slot::Reserved},  {14, 15, Slot::Default},
    {16, 20, Slot::Default},    {21, 21, Slot::Console},   {22, 34, Slot::Default},
    {35, 35, Slot::Tick},       {36, 79, Slot::Default},   {80, 83, Slot::Reserved},
    {84, 87, Slot::Default},    {88, 107, Slot::Reserved}, {108, 130, Slot::Default},
    {131, 131, Slot::Reserved}, {132, 154, Slot::Default},
};

constexpr Slot slotOf(unsigned entry) {
  for (const Range& r : kRanges) {
    if (entry >= r.first && entry <= r.last)
      return r.slot;
  }
  return Slot::Reserved;  // unreachable for entry < kEntries, see the check below
}

constexpr unsigned countOf(Slot slot) {
  unsigned n = 0;
  for (unsigned i = 0; i < kEntries; ++i)
    n += slotOf(i) == slot ? 1u : 0u;
  return n;
}

// The ranges must tile 0..154 without gap or overlap, or the expectations themselves are wrong.
constexpr bool rangesTile() {
  unsigned next = 0;
  for (const Range& r : kRanges) {
    if (r.first != next || r.last < r.first)
      return false;
    next = r.last + 1;
  }
  return next == kEntries;
}
static_assert(rangesTile());
static_assert(countOf(Slot::Reserved) == 30);
static_assert(countOf(Slot::Default) == 119);

}  // namespace vector_layout
