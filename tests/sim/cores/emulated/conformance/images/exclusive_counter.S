@ A counter that thread code increments with LDREX/STREX and a handler with a plain load and
@ store (nothing can preempt it in between) loses no update: the exception clears the monitor,
@ so a thread STREX that the handler came before fails and retries. Timer 0 interrupts every
@ 100 clocks. Printed: updates lost (0), and whether the timer came in at all.
        .include "conformance.inc"

        .equ    ROUNDS, 3000

        handler irq19_handler
        ldr     r0, =counter
        ldr     r1, [r0]
        adds    r1, r1, #1
        str     r1, [r0]
        b       tick

        variable counter

        .thumb_func
        .global main
main:
        push    {r4-r6, lr}
        movs    r0, #2
        movs    r1, #99
        bl      timer0_run
        ldr     r0, =counter
        ldr     r4, =ROUNDS
1:      ldrex   r1, [r0]
        adds    r1, r1, #1
        .rept   8                         @ a wider window for the interrupt
        nop
        .endr
        strex   r2, r1, [r0]
        cmp     r2, #0
        bne     1b
        subs    r4, r4, #1
        bne     1b
        bl      timer0_stop
        peek    r5, counter
        peek    r6, ticks
        ldr     r4, =ROUNDS
        adds    r4, r4, r6
        subs    r4, r4, r5
        cmp     r6, #0
        ite     ne
        movne   r6, #1
        moveq   r6, #0
        say     "lost", r4
        say     "interrupted", r6
        pop     {r4-r6, pc}
