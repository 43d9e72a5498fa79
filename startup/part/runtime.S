@ The start-up runtime of the part: everything between the reset hand-over and `main`.
@
@ It is assembly because nothing here may depend on memory being ready: C++ would assume a stack,
@ initialised variables and zeroed ones before its first statement, and may not call `main` at all.
@ Interrupts are left as the core comes out of reset (unmasked, but no source enabled), also after
@ `main` returns, so the handlers of an image whose `main` ends go on being served.
@
@ The steps, mirrored one-to-one by the numbered blocks of the code:
@   1. Full access to the floating-point unit (CPACR, coprocessors 10 and 11), made visible with
@      dsb; isb before any instruction that could touch a floating-point register.
@   2. Stack pointer to __STACK_TOP, aligned down to 8 as the procedure call standard requires.
@   3. Paint the stack from its bottom up to the stack pointer with STACK_PAINT, so that a debugger
@      can read how deep the stack has ever been (the first word from the bottom that differs).
@   4. Copy .data from its load image in flash, then zero .bss.
@   5. Call main.
@   6. If main returns, ignore its result and stay in thread mode for ever.

        .syntax unified
        .thumb

        .equ    CPACR, 0xE000ED88
        .equ    CPACR_CP10_CP11_FULL, 0xF << 20
        .equ    STACK_PAINT, 0x57AC57AC
        @ Exported, so that a tool reading the image knows what an untouched stack word holds.
        .global __stack_paint
        .set    __stack_paint, STACK_PAINT

        .section .text.StartupRuntimeEntry, "ax", %progbits
        .global StartupRuntimeEntry
        .type   StartupRuntimeEntry, %function
        .thumb_func
StartupRuntimeEntry:
        @ 1. Floating-point unit access.
        ldr     r0, =CPACR
        ldr     r1, [r0]
        orr     r1, r1, #CPACR_CP10_CP11_FULL
        str     r1, [r0]
        dsb
        isb

        @ 2. Stack pointer.
        ldr     r0, =__STACK_TOP
        bic     r0, r0, #7
        mov     sp, r0

        @ 3. Stack paint; nothing has been pushed yet, so everything below sp is unused.
        ldr     r1, =__stack_bottom
        ldr     r2, =STACK_PAINT
.Lpaint:
        cmp     r1, r0
        bhs     .Lpaint_done
        str     r2, [r1], #4
        b       .Lpaint
.Lpaint_done:

        @ 4. Memory: .data from flash, then .bss to zero. The link script keeps all four bounds
        @    word aligned, so word loops are exact.
        ldr     r0, =__data_load
        ldr     r1, =__data_start
        ldr     r2, =__data_end
.Lcopy:
        cmp     r1, r2
        bhs     .Lcopy_done
        ldr     r3, [r0], #4
        str     r3, [r1], #4
        b       .Lcopy
.Lcopy_done:
        ldr     r1, =__bss_start
        ldr     r2, =__bss_end
        movs    r3, #0
.Lzero:
        cmp     r1, r2
        bhs     .Lzero_done
        str     r3, [r1], #4
        b       .Lzero
.Lzero_done:

        @ 5. main, without arguments.
        bl      main

        @ 6. main returned: its result in r0 is dropped; no exit path exists.
.Lfinal:
        b       .Lfinal

        .ltorg
        .size   StartupRuntimeEntry, . - StartupRuntimeEntry
