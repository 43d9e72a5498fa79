@ AIRCR.PRIGROUP splits a priority into group priority and subpriority, and only the group
@ priority preempts. PRIGROUP 5 makes bit 7:6 the group and bit 5 the subpriority; PRIGROUP 7
@ leaves no group bits, so no interrupt preempts another. Log: entry n, exit 0x80 + n.
        .include "conformance.inc"

        logging_handler irq1_handler

@ Pends interrupt 1 (priority 0x00) and notes whether it came in before this handler's end.
        handler pend_irq1_handler
        enter_logged
        movs    r0, #1
        bl      irq_pend
        settle
        leave_logged
        .global irq0_handler, irq2_handler
        .thumb_set irq0_handler, pend_irq1_handler
        .thumb_set irq2_handler, pend_irq1_handler

        .thumb_func
        .global main
main:
        push    {r4, lr}
        movs    r0, #0
        movs    r1, #0x20                 @ group 0, subpriority 1
        bl      irq_priority
        movs    r0, #1
        movs    r1, #0x00                 @ group 0, subpriority 0
        bl      irq_priority
        movs    r0, #2
        movs    r1, #0x40                 @ group 1
        bl      irq_priority
        poke    ISER0, 7
        poke    AIRCR, AIRCR_KEY | (5 << 8)
        peek    r4, AIRCR
        movs    r0, #0                    @ same group: waits for the end
        bl      irq_pend
        settle
        movs    r0, #2                    @ higher group: preempts
        bl      irq_pend
        settle
        say     "aircr", r4
        say_log "group5"
        poke    AIRCR, AIRCR_KEY | (7 << 8)
        movs    r0, #2
        bl      irq_pend
        settle
        poke    AIRCR, AIRCR_KEY
        say_log "group7"
        pop     {r4, pc}
