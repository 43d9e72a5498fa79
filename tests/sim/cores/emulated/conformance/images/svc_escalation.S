@ An SVC that cannot be taken escalates to HardFault (HFSR.FORCED) rather than staying pending:
@ with PRIMASK set, and from a handler of the same priority (PendSV and SVCall at 0x40). Each
@ line: the log (entry n, exit 0x80 + n), HFSR, and SHCSR.SVCALLPENDED afterwards.
        .include "conformance.inc"

        logging_handler svc_handler

        handler hard_fault_handler
        mrs     r0, ipsr
        push    {r4, lr}
        bl      log_append
        pop     {r4, lr}
        b       record_fault

        handler pendsv_handler
        push    {r4, lr}
        mrs     r0, ipsr
        bl      log_append
        resume_at 1f
        svc     #0
1:      mrs     r0, ipsr
        orr     r0, r0, #0x80
        bl      log_append
        pop     {r4, pc}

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
