@ Code that must be left to run: the sleep-wait `cpsid i; check; wfi; cpsie i`, while timer 0
@ (5 ms later) is due to make the tick it waits for.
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
1:      cpsid   i
        ldr     r4, [r1]
        cbnz    r4, 2f
        wfi
        cpsie   i
        b       1b
2:      cpsie   i
        say     "ticks", r4
        pop     {r4, pc}
