/* The smallest layout the stack report reads: a vector table at 0, code after it, and a 256-byte
 * stack at the start of SRAM whose top is entry 0 of the table. */
ENTRY(Reset)

MEMORY
{
    FLASH (rx)  : ORIGIN = 0x00000000, LENGTH = 64K
    SRAM  (rwx) : ORIGIN = 0x20000000, LENGTH = 8K
}

SECTIONS
{
    .isr_vector : { KEEP(*(.isr_vector)) } > FLASH
    .text : { *(.text .text.*) } > FLASH
    .rodata : { *(.rodata .rodata.*) } > FLASH
    .stack (NOLOAD) : { . = . + 0x100; __STACK_TOP = .; } > SRAM
    .data : { *(.data .data.*) } > SRAM AT > FLASH
    .bss (NOLOAD) : { *(.bss .bss.* COMMON) } > SRAM
}
