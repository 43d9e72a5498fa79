@ WFI waits for an interrupt: over five periods of timer 0 (1 ms each), a loop of WFI wakes once
@ per interrupt, never before it. The part's WFI returns only for an interrupt (or debug), so
@ wake-ups and interrupts must be the same count.
        .include "conformance.inc"

        .equ    TICKS, 5

        handler irq19_handler
        push    {r4, lr}
        bl      tick
        cmp     r0, #TICKS
        it      eq
        bleq    timer0_stop
        pop     {r4, pc}

        .thumb_func
        .global main
main:
        push    {r4, r5, lr}
        movs    r0, #2
        ldr     r1, =15999
        bl      timer0_run
        movs    r0, #TICKS
        bl      wfi_until
        mov     r4, r0
        peek    r5, ticks
        say     "wakeups", r4, r5
        pop     {r4, r5, pc}
