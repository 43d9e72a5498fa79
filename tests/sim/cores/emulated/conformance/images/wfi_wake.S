@ WFI waits for an interrupt: over five periods of timer 0 (1 ms each), a loop of WFI wakes once
@ per interrupt, never before it. The part's WFI returns only for an interrupt (or debug), so
@ wake-ups and interrupts must be the same count.
        .include "conformance.inc"

        .equ    TICKS, 5

        handler irq19_handler
        ldr     r1, =ticks
        ldr     r0, [r1]
        adds    r0, r0, #1
        str     r0, [r1]
        cmp     r0, #TICKS
        bne     timer0_ack
        b       timer0_stop

        variable ticks

        .thumb_func
        .global main
main:
        push    {r4, r5, lr}
        bl      timer0_open
        movs    r0, #TIMER0_IRQ
        bl      irq_enable
        movs    r0, #2
        ldr     r1, =15999
        bl      timer0_start
        movs    r4, #0
        ldr     r5, =ticks
1:      wfi
        adds    r4, r4, #1
        ldr     r0, [r5]
        cmp     r0, #TICKS
        blo     1b
        ldr     r5, [r5]
        say     "wakeups", r4, r5
        pop     {r4, r5, pc}
