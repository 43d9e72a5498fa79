@ A fault that cannot be taken as itself escalates to HardFault with HFSR.FORCED, and CFSR still
@ records the fault: the UsageFault handler disabled; enabled but at a priority (0x40) no higher
@ than the running handler's (PendSV at 0x20); enabled but held back by BASEPRI (0x40). Each
@ line: the exception taken, HFSR, CFSR, the stacked PC's offset from the faulting instruction.
        .include "conformance.inc"

        fault_handler hard_fault_handler
        fault_handler usage_fault_handler

        .macro  say_fault name
        peek    r4, fault + FAULT_EXCEPTION
        peek    r5, fault + FAULT_HFSR
        peek    r6, fault + FAULT_CFSR
        peek    r7, fault + FAULT_PC
        address_of r0, \name
        subs    r7, r7, r0
        say     "\name", r4, r5, r6, r7
        .endm

        handler pendsv_handler
        resume_at 1f
in_handler:
        udf     #0
1:      bx      lr

        .thumb_func
        .global main
main:
        push    {r4-r7, lr}
        poke    SHCSR, 0
        resume_at 1f
disabled:
        udf     #0
1:      say_fault disabled

        poke    SHCSR, SHCSR_USGFAULTENA
        poke    SHPR1, 0x00400000         @ UsageFault 0x40
        poke    SHPR3, 0x00200000         @ PendSV 0x20
        poke    ICSR, ICSR_PENDSVSET
        settle
        say_fault in_handler

        movs    r0, #0x40
        msr     basepri, r0
        resume_at 1f
masked:
        udf     #0
1:      movs    r0, #0
        msr     basepri, r0
        say_fault masked
        poke    SHCSR, 0
        poke    SHPR1, 0
        poke    SHPR3, 0
        pop     {r4-r7, pc}
