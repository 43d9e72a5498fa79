@ BASEPRI holds back an interrupt whose priority is equal to or lower than its value and lets a
@ higher one through; lowering it releases the held ones in priority order.
        .include "conformance.inc"

        logging_handler irq0_handler
        logging_handler irq1_handler
        logging_handler irq2_handler

        .thumb_func
        .global main
main:
        push    {r4, lr}
        movs    r0, #0
        movs    r1, #0x40                 @ equal to BASEPRI: held
        bl      irq_priority
        movs    r0, #1
        movs    r1, #0x60                 @ below it: held
        bl      irq_priority
        movs    r0, #2
        movs    r1, #0x20                 @ above it: taken
        bl      irq_priority
        poke    ISER0, 7
        movs    r0, #0x40
        msr     basepri, r0
        poke    ISPR0, 7
        settle
        peek    r4, ISPR0
        mark    0
        movs    r0, #0
        msr     basepri, r0
        isb
        say     "pending", r4
        say_log "order"
        pop     {r4, pc}
