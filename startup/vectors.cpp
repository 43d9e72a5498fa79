// The start-up unit: the vector table every image begins with, the reset hand-over and the three
// handlers that park the core for good.
//
// The table must be ready in flash before the first instruction runs: the core reads entries 0 and
// 1 at reset, long before any code could fill it. So it is `constinit`: a table the compiler would
// rather build at run time fails to compile here instead of being empty at reset (the ELF checks
// under tests/startup read it back from every image as a second line of defence).

#include "hw/access.h"

namespace {

using VectorEntry = void (*)(void);

// Exception numbers 0..15 are the core's (ARMv7-M), 16 + k is interrupt k of the part, k = 0..138.
constexpr unsigned kVectorCount = 16u + 139u;

}  // namespace

extern "C" {

// The link script defines this at the end of the stack region; declared as a function only so that
// its address fits the table without a cast (a cast would not be a constant expression).
void __STACK_TOP(void);

// Reset hands over here; see the start-up runtime of the build.
void StartupRuntimeEntry(void);

void ResetISR(void);

// Handlers the images define. Every image has the tick; only the bridge images serve the console
// port, so an image without a console handler gets the parking handler in that slot (a strong
// definition anywhere in the image wins over this weak alias). `nothrow` because an alias may not
// promise less than its target, which the compiler knows cannot throw (it only spins).
void Timer0IntHandler(void);
void UART0IntHandler(void) __attribute__((weak, alias("IntDefaultHandler"), nothrow));

}  // extern "C"

// The parking handlers. Internal linkage, but the assembler names are pinned to the plain names so
// that a debugger shows which one the core sits in and the ELF checks can find them. They are
// identical, so identical-code folding must be kept from merging them into one address: the table
// would still "work", but a parked core would no longer tell an NMI from a hard fault.
// The loop body is the idle hint: an empty endless loop without a side effect would be undefined.

[[gnu::used, gnu::no_icf]] static void NmiSR(void) __asm__("NmiSR");
[[gnu::used, gnu::no_icf]] static void FaultISR(void) __asm__("FaultISR");
[[gnu::used, gnu::no_icf]] static void IntDefaultHandler(void) __asm__("IntDefaultHandler");

static void NmiSR(void) {
  for (;;) {
    IdleSpin();
  }
}

static void FaultISR(void) {
  for (;;) {
    IdleSpin();
  }
}

static void IntDefaultHandler(void) {
  for (;;) {
    IdleSpin();
  }
}

// Entered by the core with the stack pointer already loaded from entry 0. A plain jump: nothing is
// pushed (there is no prologue), and the runtime never comes back.
extern "C" [[gnu::naked]] void ResetISR(void) {
  __asm volatile(HW_JUMP_INSN " StartupRuntimeEntry");
}

// Rows of five, as the entries are counted; the formatter would put one per line.
// clang-format off
extern "C" [[gnu::section(".isr_vector"), gnu::used]] constinit const VectorEntry g_pfnVectors[] = {
    __STACK_TOP,        // 0: initial main stack pointer, not a handler
    ResetISR,           // 1: reset
    NmiSR,              // 2: non-maskable interrupt
    FaultISR,           // 3: hard fault (memory, bus and usage faults escalate here)
    IntDefaultHandler,  // 4: memory management fault
    IntDefaultHandler,  // 5: bus fault
    IntDefaultHandler,  // 6: usage fault
    nullptr,            // 7: reserved
    nullptr,            // 8: reserved
    nullptr,            // 9: reserved
    nullptr,            // 10: reserved
    IntDefaultHandler,  // 11: supervisor call
    IntDefaultHandler,  // 12: debug monitor
    nullptr,            // 13: reserved
    IntDefaultHandler,  // 14: PendSV
    IntDefaultHandler,  // 15: SysTick

    // 16..20: interrupts 0..4
    IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler,
    UART0IntHandler,  // 21: interrupt 5, the console port
    // 22..34: interrupts 6..18
    IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler,
    IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler,
    IntDefaultHandler, IntDefaultHandler, IntDefaultHandler,
    Timer0IntHandler,  // 35: interrupt 19, timer 0 subtimer A, the tick
    // 36..79: interrupts 20..63
    IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler,
    IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler,
    IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler,
    IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler,
    IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler,
    IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler,
    IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler,
    IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler,
    IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler,
    // 80..83: interrupts 64..67, reserved
    nullptr, nullptr, nullptr, nullptr,
    // 84..87: interrupts 68..71
    IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler,
    // 88..107: interrupts 72..91, reserved
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    // 108..130: interrupts 92..114
    IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler,
    IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler,
    IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler,
    IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler,
    IntDefaultHandler, IntDefaultHandler, IntDefaultHandler,
    nullptr,  // 131: interrupt 115, reserved
    // 132..154: interrupts 116..138
    IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler,
    IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler,
    IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler,
    IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler, IntDefaultHandler,
    IntDefaultHandler, IntDefaultHandler, IntDefaultHandler,
};
// clang-format on

// The bound comes from the initialiser, so a slot too many or too few fails here instead of
// shifting every interrupt after it (or zero-filling the end).
static_assert(sizeof(g_pfnVectors) / sizeof(g_pfnVectors[0]) == kVectorCount);
static_assert(sizeof(void*) != 4u || sizeof(g_pfnVectors) == 620u,
              "on the part the core expects 155 words of 4 bytes");
