@ Code that must be left to run: a poll with interrupts masked that opens them for one
@ instruction on every pass, while timer 0 (5 ms later) is due to make the tick it waits for.
        .include "conformance.inc"

        ticking_handler irq19_handler

        .thumb_func
        .global main
main:
        push    {r4, lr}
        movs    r0, #1
        ldr     r1, =80000
        bl      timer0_run
        ldr     r1, =ticks
        cpsid   i
1:      ldr     r4, [r1]
        cbnz    r4, 2f
        cpsie   i
        nop
        cpsid   i
        b       1b
2:      cpsie   i
        say     "ticks", r4
        pop     {r4, pc}
