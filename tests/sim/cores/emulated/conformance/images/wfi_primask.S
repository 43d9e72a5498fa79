@ WFI with PRIMASK set still wakes for an interrupt that is pending and enabled and would preempt
@ but for PRIMASK; execution goes on after the WFI without taking it, and the interrupt is
@ taken once PRIMASK is cleared. Timer 0 times out 10 ms after it starts, so a WFI that does
@ not wait finds nothing pending.
        .include "conformance.inc"

        ticking_handler irq19_handler

        .thumb_func
        .global main
main:
        push    {r4-r6, lr}
        cpsid   i
        movs    r0, #1
        ldr     r1, =160000
        bl      timer0_run
        wfi
        peek    r4, ticks
        peek    r5, ISPR0
        cpsie   i
        isb
        peek    r6, ticks
        say     "woken", r4, r5
        say     "unmasked", r6
        pop     {r4-r6, pc}
