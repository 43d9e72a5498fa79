@ SEV sets the event register, so the next WFE clears it and goes on without sleeping; a WFE
@ with the register clear sleeps until an interrupt (timer 0, 10 ms after it starts) wakes it.
@ Each line: interrupts taken so far and timer 0's raw time-out.
        .include "conformance.inc"

        ticking_handler irq19_handler

        .thumb_func
        .global main
main:
        push    {r4-r7, lr}
        movs    r0, #1
        ldr     r1, =160000
        bl      timer0_run
        sev
        wfe
        peek    r4, ticks
        peek    r5, TIMER0 + TIMER_RIS
        wfe
        peek    r6, ticks
        peek    r7, TIMER0 + TIMER_RIS
        say     "after-sev", r4, r5
        say     "asleep", r6, r7
        pop     {r4-r7, pc}
