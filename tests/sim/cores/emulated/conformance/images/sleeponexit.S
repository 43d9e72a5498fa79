@ With SCR.SLEEPONEXIT set, the return from the last active handler to thread mode goes back
@ to sleep: thread code after the WFI runs only once the fourth tick's handler has cleared it.
@ Printed: passes of the thread loop, ticks.
        .include "conformance.inc"

        .equ    TICKS, 4

        handler irq19_handler
        ldr     r1, =ticks
        ldr     r0, [r1]
        adds    r0, r0, #1
        str     r0, [r1]
        cmp     r0, #TICKS
        bne     timer0_ack
        poke    SCR, 0
        dsb
        b       timer0_stop

        variable ticks

        .thumb_func
        .global main
main:
        push    {r4, r5, lr}
        bl      timer0_open
        movs    r0, #TIMER0_IRQ
        bl      irq_enable
        poke    SCR, SCR_SLEEPONEXIT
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
        say     "thread", r4, r5
        pop     {r4, r5, pc}
