@ An SVC that cannot be taken escalates to HardFault (HFSR.FORCED) rather than staying pending:
@ with PRIMASK set, and from a handler of the same priority (PendSV and SVCall at 0x40). Each
@ line: the log (entry n, exit 0x80 + n), HFSR, and SHCSR.SVCALLPENDED afterwards.
        .include "conformance.inc"

        logging_handler svc_handler

        logging_fault_handler hard_fault_handler

        handler pendsv_handler
        enter_logged
        resume_at 1f
        svc     #0
1:      leave_logged

        .macro  say_case name
        peek    r4, fault + FAULT_HFSR
        peek    r5, SHCSR
        and     r5, r5, #1 << 15
        say     "\name", r4, r5
        say_log "order"
        .endm

        .thumb_func
        .global main
main:
        push    {r4, r5, lr}
        cpsid   i
        resume_at 1f
        svc     #0
1:      cpsie   i
        isb
        mark    0
        say_case primask

        poke    SHPR2, 0x40000000
        poke    SHPR3, 0x00400000
        poke    ICSR, ICSR_PENDSVSET
        settle
        mark    0
        poke    SHPR2, 0
        poke    SHPR3, 0
        say_case same-priority
        pop     {r4, r5, pc}
