@ With SCR.SEVONPEND set, an interrupt becoming pending is a wake-up event for WFE, even while
@ it is disabled and so not taken: the WFE returns once timer 0 times out (10 ms), with its
@ interrupt pending and no handler run.
        .include "conformance.inc"

        ticking_handler irq19_handler

        .thumb_func
        .global main
main:
        push    {r4, r5, lr}
        bl      timer0_open
        movs    r0, #TIMER0_IRQ
        bl      irq_disable
        poke    SCR, SCR_SEVONPEND
        sev                               @ no event left over
        wfe
        movs    r0, #1
        ldr     r1, =160000
        bl      timer0_start
        wfe
        peek    r4, ISPR0
        peek    r5, ticks
        bl      timer0_ack
        movs    r0, #TIMER0_IRQ
        bl      irq_unpend
        poke    SCR, 0
        say     "woken", r4, r5
        pop     {r4, r5, pc}
