// The start-up unit as the host build compiles it: the chip model dispatches through the same
// table, so it must have the same shape there, and the host's stand-in for the link script's
// stack top must give the same value. Built twice, with and without a console handler of its own,
// to see the weak console slot resolve both ways.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "vector_layout.h"

using VectorEntry = void (*)(void);

extern "C" {
extern const VectorEntry g_pfnVectors[];
void ResetISR(void);

// What an image provides; never called here.
void Timer0IntHandler(void) {}
#ifdef WITH_CONSOLE_HANDLER
void UART0IntHandler(void) {}
#endif
void IdleSpin(void) {}
}

namespace {

using vector_layout::Slot;

uintptr_t entry(unsigned i) {
  return reinterpret_cast<uintptr_t>(g_pfnVectors[i]);
}

TEST(HostVectorTable, EverySlotHoldsItsHandler) {
  // The parking handlers are private to the unit; their slots name them.
  const uintptr_t nmi = entry(2);
  const uintptr_t fault = entry(3);
  const uintptr_t parking = entry(4);
  const std::set<uintptr_t> handlers = {nmi, fault, parking, reinterpret_cast<uintptr_t>(&ResetISR),
                                        reinterpret_cast<uintptr_t>(&Timer0IntHandler)};
  EXPECT_EQ(handlers.size(), 5u) << "two slots that must differ hold the same handler";
  EXPECT_EQ(handlers.count(0), 0u);

#ifdef WITH_CONSOLE_HANDLER
  const uintptr_t console = reinterpret_cast<uintptr_t>(&UART0IntHandler);
#else
  const uintptr_t console = parking;
#endif
  for (unsigned i = 0; i < vector_layout::kEntries; ++i) {
    uintptr_t expected = 0;
    switch (vector_layout::slotOf(i)) {
      case Slot::StackTop:
        expected = vector_layout::kStackTop;
        break;
      case Slot::Reset:
        expected = reinterpret_cast<uintptr_t>(&ResetISR);
        break;
      case Slot::Nmi:
        expected = nmi;
        break;
      case Slot::Fault:
        expected = fault;
        break;
      case Slot::Default:
        expected = parking;
        break;
      case Slot::Reserved:
        expected = 0;
        break;
      case Slot::Console:
        expected = console;
        break;
      case Slot::Tick:
        expected = reinterpret_cast<uintptr_t>(&Timer0IntHandler);
        break;
    }
    EXPECT_EQ(entry(i), expected) << "entry " << i;
  }
}

}  // namespace
