@ A write of an interrupt number to STIR pends that interrupt, as setting its ISPR bit does.
        .include "conformance.inc"

        logging_handler irq2_handler

        .thumb_func
        .global main
main:
        push    {r4, lr}
        movs    r0, #2
        bl      irq_enable
        cpsid   i
        poke    STIR, 2
        settle
        peek    r4, ISPR0
        cpsie   i
        isb
        say     "ispr", r4
        say_log "order"
        pop     {r4, pc}
