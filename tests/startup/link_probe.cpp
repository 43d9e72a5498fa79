// The smallest image around the real start-up unit: a tick handler and a main. Each PROBE_* case
// adds exactly one thing the link script must refuse; with none, the image must link.

#include <stdint.h>
#include <stdlib.h>

extern "C" void Timer0IntHandler(void) {}

#if defined(PROBE_MALLOC)
void* volatile g_block;
int main() {
  g_block = malloc(16);
  return 0;
}
#elif defined(PROBE_OPERATOR_NEW)
int* volatile g_block;
int main() {
  g_block = new int(3);
  return 0;
}
#elif defined(PROBE_STATIC_CONSTRUCTOR)
struct Counter {
  // Reads a volatile at construction, so the compiler cannot make the object constant data.
  Counter() : start(seed) {}
  static volatile int seed;
  int start;
};
volatile int Counter::seed = 7;
Counter g_counter;
int main() {
  return g_counter.start;
}
#elif defined(PROBE_SRAM_OVERFLOW)
// 32 KiB of variables on top of the stack no longer fit the part's SRAM.
volatile uint8_t g_buffer[32 * 1024];
int main() {
  return g_buffer[1];
}
#else
int main() {
  return 0;
}
#endif
