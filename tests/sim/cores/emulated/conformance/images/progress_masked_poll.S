@ Code that must be left to run: a poll with interrupts masked that opens them for one
@ instruction on every pass, while timer 0 (5 ms later) is due to set the flag it waits for.
        .include "conformance.inc"

        handler irq19_handler
        ldr     r1, =flag
        movs    r0, #1
        str     r0, [r1]
        b       timer0_ack

        variable flag

        .thumb_func
        .global main
main:
        push    {r4, lr}
        bl      timer0_open
        movs    r0, #TIMER0_IRQ
        bl      irq_enable
        movs    r0, #1
        ldr     r1, =80000
        bl      timer0_start
        ldr     r1, =flag
        cpsid   i
1:      ldr     r0, [r1]
        cbnz    r0, 2f
        cpsie   i
        nop
        cpsid   i
        b       1b
2:      cpsie   i
        peek    r4, flag
        say     "flag", r4
        pop     {r4, pc}
