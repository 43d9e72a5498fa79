/* A small image for the stack report's own tests. Its thread chain has two branches: the one with
 * the largest single frame (wide) is not the deepest one (deep > deeper > say > sink), so a walk
 * that follows the biggest frame gets it wrong. The variadic say lies on the thread chain and on
 * the handler chain. The handler Tick comes from the test's variant source. The fixture is built
 * with link-time optimisation, which would fold every function called once into its caller, so the
 * links of the chains are noinline. */
#include <stdarg.h>

extern char __STACK_TOP[];
void sink(int value);
void Reset(void);
void Park(void);
void Tick(void);
int main(void);

__attribute__((section(".isr_vector"), used)) void (*const g_pfnVectors[])(void) = {
    (void (*)(void))__STACK_TOP, Reset, Park, Park, 0, 0, Tick, Park,
};

__attribute__((noinline)) void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  for (; *format != '\0'; ++format) {
    sink(va_arg(args, int));
  }
  va_end(args);
}

__attribute__((noinline)) static void wide(void) {
  volatile char bytes[48];
  bytes[0] = 1;
  sink(bytes[0]);
}

__attribute__((noinline)) static void deeper(void) {
  volatile char bytes[24];
  bytes[0] = 2;
  say("%d", bytes[0]);
}

__attribute__((noinline)) static void deep(void) {
  volatile char bytes[16];
  bytes[0] = 3;
  deeper();
  sink(bytes[0]);
}

__attribute__((noinline)) int main(void) {
  wide();
  deep();
  for (;;) {
  }
}

void Reset(void) {
  main();
}

void Park(void) {
  for (;;) {
  }
}
