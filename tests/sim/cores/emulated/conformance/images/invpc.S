@ An exception return that is not valid is a UsageFault INVPC, taken with the offending
@ EXC_RETURN in LR and no unstacking: here PendSV, preempting SVCall, returns with 0xFFFFFFF9
@ (to thread mode) while SVCall is still active. The UsageFault handler then returns to SVCall
@ with 0xFFFFFFF1, which unstacks PendSV's frame. Priorities: UsageFault 0x00, PendSV 0x40,
@ SVCall 0x80. Log: entry n, exit 0x80 + n.
        .include "conformance.inc"

        handler svc_handler
        enter_logged
        poke    ICSR, ICSR_PENDSVSET
        settle
        leave_logged

        handler pendsv_handler
        mrs     r0, ipsr
        bl      log_append
        ldr     lr, =0xFFFFFFF9
        bx      lr

        handler usage_fault_handler
        mov     r0, lr
        ldr     r1, =fault_lr
        str     r0, [r1]
        peek    r0, CFSR
        ldr     r1, =fault_cfsr
        str     r0, [r1]
        ldr     r1, =CFSR
        str     r0, [r1]
        mrs     r0, ipsr
        bl      log_append
        ldr     lr, =0xFFFFFFF1
        bx      lr

        variable fault_lr
        variable fault_cfsr

        .thumb_func
        .global main
main:
        push    {r4, r5, lr}
        poke    SHPR1, 0x00000000
        poke    SHPR2, 0x80000000
        poke    SHPR3, 0x00400000
        poke    SHCSR, SHCSR_USGFAULTENA
        svc     #0
        peek    r4, fault_lr
        peek    r5, fault_cfsr
        poke    SHCSR, 0
        say     "usagefault", r4, r5
        say_log "order"
        pop     {r4, r5, pc}
