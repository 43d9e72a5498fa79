/* The part's memory for the conformance images: the vector table at 0 and code after it; in
 * SRAM the stack at the bottom (an overflow faults instead of overwriting data), zeroed
 * variables, and variables that a system reset leaves alone (the part does not clear SRAM). */
MEMORY
{
    FLASH (rx)  : ORIGIN = 0x00000000, LENGTH = 256K
    SRAM  (rwx) : ORIGIN = 0x20000000, LENGTH = 32K
}
SECTIONS
{
    .text : { KEEP(*(.vectors)) *(.text*) *(.rodata*) } > FLASH
    .stack (NOLOAD) : { __stack_bottom = .; . = . + 0x1000; __STACK_TOP = .; } > SRAM
    .bss (NOLOAD) : { __bss_start = .; *(.bss*) . = ALIGN(4); __bss_end = .; } > SRAM
    .noinit (NOLOAD) : { *(.noinit*) } > SRAM
}
/* An image may give its own initial stack pointer. */
PROVIDE(__initial_sp = __STACK_TOP);
ASSERT(__STACK_TOP == 0x20001000, "images that set their own initial SP rely on this address")
ASSERT(ADDR(.text) == 0, "the vector table must start at 0")
