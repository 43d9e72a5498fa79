@ With SCR.SLEEPONEXIT set, the return from the last active handler to thread mode goes back
@ to sleep: thread code after the WFI runs only once the fourth tick's handler has cleared it.
@ Printed: passes of the thread loop, ticks.
        .include "conformance.inc"

        .equ    TICKS, 4

        handler irq19_handler
        push    {r4, lr}
        bl      tick
        cmp     r0, #TICKS
        bne     1f
        poke    SCR, 0
        dsb
        bl      timer0_stop
1:      pop     {r4, pc}

        .thumb_func
        .global main
main:
        push    {r4, r5, lr}
        poke    SCR, SCR_SLEEPONEXIT
        movs    r0, #2
        ldr     r1, =15999
        bl      timer0_run
        movs    r0, #TICKS
        bl      wfi_until
        mov     r4, r0
        peek    r5, ticks
        say     "thread", r4, r5
        pop     {r4, r5, pc}
