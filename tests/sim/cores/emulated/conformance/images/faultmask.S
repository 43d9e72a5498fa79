@ FAULTMASK (`cpsid f`) raises the execution priority to -1: every interrupt and PendSV is held
@ back, NMI is not. An exception return clears it, except a return from NMI.
        .include "conformance.inc"

        logging_handler irq0_handler
        logging_handler irq2_handler
        logging_handler pendsv_handler
        logging_handler nmi_handler

@ Sets FAULTMASK itself and pends a higher-priority interrupt, which must wait for the return.
        handler irq1_handler
        enter_logged
        cpsid   f
        movs    r0, #2
        bl      irq_pend
        settle
        leave_logged

        .thumb_func
        .global main
main:
        push    {r4, r5, lr}
        movs    r0, #0
        movs    r1, #0x00
        bl      irq_priority
        movs    r0, #1
        movs    r1, #0x40
        bl      irq_priority
        movs    r0, #2
        movs    r1, #0x00
        bl      irq_priority
        movs    r0, #14
        movs    r1, #0x00
        bl      system_priority
        poke    ISER0, 7

        cpsid   f                         @ the highest configurable priority is held
        movs    r0, #0
        bl      irq_pend
        settle
        mark    0
        cpsie   f
        isb
        mark    0
        movs    r0, #1                    @ its handler sets FAULTMASK; the return clears it
        bl      irq_pend
        settle
        mark    0
        mrs     r4, faultmask
        say     "after-return", r4
        say_log "order"

        cpsid   f                         @ PendSV is held, NMI is taken
        poke    ICSR, ICSR_PENDSVSET
        settle
        mark    0
        poke    ICSR, ICSR_NMIPENDSET
        settle
        mark    0
        mrs     r5, faultmask
        cpsie   f
        isb
        say     "after-nmi", r5
        say_log "nmi"
        pop     {r4, r5, pc}
