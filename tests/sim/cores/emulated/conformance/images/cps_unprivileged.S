@ CPS does nothing in unprivileged thread mode: with PRIMASK set and an interrupt pending,
@ `cpsie i` from unprivileged code leaves the interrupt waiting. An undefined instruction brings
@ the core back (the hard fault, which PRIMASK does not mask, clears nPRIV); `cpsie i` there,
@ privileged, takes the interrupt at once. The log: 1 and 2 from unprivileged code, the hard
@ fault (03), 3 after it, interrupt 0 (10), 4.
        .include "conformance.inc"

        logging_handler irq0_handler

        handler hard_fault_handler
        movs    r0, #0
        msr     control, r0               @ the thread privileged again after the return
        b       log_and_record_fault

        .thumb_func
        .global main
main:
        push    {r4, lr}
        movs    r0, #0
        movs    r1, #0x40
        bl      irq_priority
        movs    r0, #0
        bl      irq_enable
        cpsid   i
        movs    r0, #0
        bl      irq_pend
        settle
        mark    1
        movs    r0, #1
        msr     control, r0               @ nPRIV: unprivileged from here
        isb
        cpsie   i
        isb
        nop
        mark    2
        resume_at 1f
        udf     #0
1:      mark    3
        cpsie   i
        isb
        mark    4
        say_log "order"
        pop     {r4, pc}
