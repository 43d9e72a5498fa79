/* Memory layout of every image on the part. This file is the contract between the vector table,
 * the start-up runtime and the hardware, and it checks itself: each ASSERT below says how to fix
 * what it catches.
 *
 * SRAM starts with the stack, so a stack that grows too deep runs off the bottom of SRAM and faults
 * at once instead of quietly overwriting the variables that lie above it. */

ENTRY(ResetISR)

MEMORY
{
    FLASH (rx)  : ORIGIN = 0x00000000, LENGTH = 256K
    SRAM  (rwx) : ORIGIN = 0x20000000, LENGTH = 32K
}

STACK_SIZE = 0x100;

SECTIONS
{
    /* The core reads the initial stack pointer and the reset entry from the first two words of
     * flash, so nothing may come before the table. */
    .isr_vector ORIGIN(FLASH) :
    {
        KEEP(*(.isr_vector))
    } > FLASH

    /* Code follows the table directly. The address is given because the output section would
     * otherwise start at the largest alignment of any input (64 for a C library routine),
     * leaving a gap after the table; that input is still aligned inside the section. */
    .text ADDR(.isr_vector) + SIZEOF(.isr_vector) :
    {
        *(.text .text.*)
        *(.glue_7 .glue_7t .vfp11_veneer .v4_bx)
    } > FLASH

    .rodata :
    {
        *(.rodata .rodata.*)
    } > FLASH

    /* Unwind tables the C library or the compiler's support library may bring even without
     * exceptions; they are read-only and harmless, so they stay in flash. */
    .ARM.extab :
    {
        *(.ARM.extab .ARM.extab.*)
    } > FLASH

    .ARM.exidx :
    {
        *(.ARM.exidx .ARM.exidx.*)
    } > FLASH

    /* Static constructors and destructors. The start-up runtime runs none of them, so anything
     * here would be an object left uninitialised at run time; collected only to be refused below. */
    .init_array :
    {
        KEEP(*(.preinit_array .preinit_array.*))
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) .init_array))
        KEEP(*(.ctors .ctors.*))
        KEEP(*(.fini_array .fini_array.*))
        KEEP(*(.dtors .dtors.*))
    } > FLASH

    .stack ORIGIN(SRAM) (NOLOAD) :
    {
        __stack_bottom = .;
        . = . + STACK_SIZE;
        __STACK_TOP = .;
    } > SRAM

    /* Variables with an initial value: live in SRAM, their initial image in flash; the start-up
     * runtime copies one to the other word by word. */
    .data : ALIGN(4)
    {
        __data_start = .;
        *(.data .data.*)
        . = ALIGN(4);
        __data_end = .;
    } > SRAM AT > FLASH
    __data_load = LOADADDR(.data);

    .bss (NOLOAD) : ALIGN(4)
    {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    } > SRAM
}

/* ---- Self-checks ------------------------------------------------------------------------------ */

ASSERT(ADDR(.isr_vector) == ORIGIN(FLASH),
       "vector table not at the start of flash: nothing may be placed before .isr_vector")
ASSERT(SIZEOF(.isr_vector) == 620,
       "vector table is not 620 bytes (155 words): exactly one object, g_pfnVectors of startup/vectors.cpp, may use section .isr_vector")
ASSERT(g_pfnVectors == ORIGIN(FLASH),
       "g_pfnVectors is not at address 0: link startup/vectors.cpp into the image and keep its section .isr_vector")

ASSERT(SIZEOF(.stack) == 256,
       "stack is not 256 bytes: set STACK_SIZE in startup/part/link.ld to 0x100")
ASSERT(ADDR(.stack) == ORIGIN(SRAM),
       "stack does not start at the bottom of SRAM: .stack must be the first section in SRAM")
ASSERT(__STACK_TOP % 8 == 0,
       "initial stack pointer is not 8-byte aligned: make STACK_SIZE a multiple of 8")
ASSERT(ADDR(.data) >= __STACK_TOP,
       "variables overlap the stack: place .data and .bss after .stack")

ASSERT(__data_start % 4 == 0 && __data_end % 4 == 0 && __data_load % 4 == 0,
       ".data is not word aligned, the start-up copy loop would be wrong: keep the ALIGN(4)s of .data")
ASSERT(__bss_start % 4 == 0 && __bss_end % 4 == 0,
       ".bss is not word aligned, the start-up zero loop would be wrong: keep the ALIGN(4)s of .bss")

ASSERT(__data_load + SIZEOF(.data) <= ORIGIN(FLASH) + LENGTH(FLASH),
       "flash overflow: code, constants and initial data exceed 256K; shrink the image")
ASSERT(__bss_end <= ORIGIN(SRAM) + LENGTH(SRAM),
       "SRAM overflow: stack and variables exceed 32K; shrink the variables")

ASSERT(SIZEOF(.init_array) == 0,
       "static constructor or destructor found (.init_array/.ctors/.fini_array not empty): nothing runs them here; make the object constinit or initialise it in main")

/* No heap. Each of these means a dynamic allocation got linked in; the map file's cross reference
 * (-Wl,--cref) shows which object asked for it. */
ASSERT(!DEFINED(malloc) && !DEFINED(_malloc_r) && !DEFINED(calloc) && !DEFINED(realloc),
       "no heap: malloc was linked in; remove the dynamic allocation (see the --cref list of the .map)")
ASSERT(!DEFINED(free) && !DEFINED(_free_r),
       "no heap: free was linked in; remove the dynamic allocation (see the --cref list of the .map)")
ASSERT(!DEFINED(_sbrk) && !DEFINED(_sbrk_r),
       "no heap: _sbrk was linked in; remove the dynamic allocation (see the --cref list of the .map)")
ASSERT(!DEFINED(_Znwj) && !DEFINED(_Znaj) && !DEFINED(_ZnwjRKSt9nothrow_t) && !DEFINED(_ZnajRKSt9nothrow_t),
       "no heap: operator new was linked in; use static storage instead (see the --cref list of the .map)")
ASSERT(!DEFINED(_ZdlPv) && !DEFINED(_ZdaPv) && !DEFINED(_ZdlPvj) && !DEFINED(_ZdaPvj),
       "no heap: operator delete was linked in (a virtual destructor is enough to pull it in); remove it (see the --cref list of the .map)")
