/* The start-up runtime of the host build: what ResetISR jumps to when the chip model resets the
 * firmware. Memory is already set up by the host process, so only the last two steps of the part's
 * runtime remain: call main, and park for ever if it returns.
 *
 * The firmware archive renames main to firmwareMain (references included), so the call below
 * reaches the firmware's own main, not the host program's. */

/* Initial stack pointer, entry 0 of the vector table. An absolute symbol with the part's value, so
 * that the table reads the same on the host as on the part; the host never loads a stack pointer
 * from it. Defined in assembly because the name is reserved in C and has no storage behind it. */
__asm__(".globl __STACK_TOP\n\t.set __STACK_TOP, 0x20000100");

int main(void);
void IdleSpin(void); /* declared in hw/access.h, which is C++ */
_Noreturn void StartupRuntimeEntry(void);

_Noreturn void StartupRuntimeEntry(void) {
  (void)main();
  /* Each pass lets the chip model go on serving interrupts, as the part does after main. */
  for (;;) {
    IdleSpin();
  }
}
