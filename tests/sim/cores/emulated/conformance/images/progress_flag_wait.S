@ Code that must be left to run: a handler (interrupt 0, priority 0x60) waiting for a flag that
@ a higher-priority handler (timer 0, 0x20, 5 ms later) sets. The wait can end, so it is neither
@ parked nor hung.
        .include "conformance.inc"

        handler irq19_handler
        ldr     r1, =flag
        movs    r0, #1
        str     r0, [r1]
        b       timer0_ack

        handler irq0_handler
        push    {r4, lr}
        movs    r0, #1
        ldr     r1, =80000
        bl      timer0_start
        ldr     r1, =flag
1:      ldr     r0, [r1]
        cmp     r0, #0
        beq     1b
        pop     {r4, pc}

        variable flag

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
        movs    r0, #TIMER0_IRQ
        bl      irq_enable
        movs    r0, #0
        bl      irq_enable
        movs    r0, #0
        bl      irq_pend
        settle
        peek    r4, flag
        say     "flag", r4
        pop     {r4, pc}
