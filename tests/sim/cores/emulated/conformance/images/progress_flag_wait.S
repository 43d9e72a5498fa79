@ Code that must be left to run: a handler (interrupt 0, priority 0x60) waiting for the tick that
@ a higher-priority handler (timer 0, 0x20, 5 ms later) counts. The wait can end, so it is
@ neither parked nor hung.
        .include "conformance.inc"

        ticking_handler irq19_handler

        handler irq0_handler
        push    {r4, lr}
        movs    r0, #1
        ldr     r1, =80000
        bl      timer0_start
        ldr     r1, =ticks
1:      ldr     r0, [r1]
        cmp     r0, #0
        beq     1b
        pop     {r4, pc}

        .thumb_func
        .global main
main:
        push    {r4, lr}
        bl      timer0_open
        movs    r0, #TIMER0_IRQ
        movs    r1, #0x20
        bl      irq_priority
        movs    r0, #0
        movs    r1, #0x60
        bl      irq_priority
        movs    r0, #0
        bl      irq_enable
        movs    r0, #0
        bl      irq_pend
        settle
        peek    r4, ticks
        say     "ticks", r4
        pop     {r4, pc}
