@ UsageFaults with their handler enabled, each printed as CFSR and the stacked PC's offset from
@ the faulting instruction (0: precise, the instruction itself): UNDEFINSTR for an undefined
@ instruction, INVSTATE for executing with EPSR.T clear after a BX to an even address (the
@ stacked PC is that address, the stacked xPSR has T clear), NOCP for a floating-point
@ instruction while CPACR grants no access, DIVBYZERO for a division by zero with
@ CCR.DIV_0_TRP set; without it the quotient is 0 and nothing faults. SHCSR shows UsageFault
@ active inside its handler; CFSR is write-one-to-clear.
        .include "conformance.inc"

        fault_handler usage_fault_handler

@ `reg`, `reg2` = CFSR and the stacked PC's offset from `at`, as the handler saw them.
        .macro  fault_at reg, reg2, at
        peek    \reg, fault + FAULT_CFSR
        peek    \reg2, fault + FAULT_PC
        address_of r0, \at
        subs    \reg2, \reg2, r0
        .endm

        .thumb_func
        .global main
main:
        push    {r4-r11, lr}
        poke    CCR, CCR_STKALIGN
        poke    SHCSR, SHCSR_USGFAULTENA

        resume_at 1f
undefined:
        udf     #0
1:      fault_at r4, r5, undefined
        peek    r6, fault + FAULT_SHCSR
        say     "undefinstr", r4, r5
        say     "active", r6

        resume_at 1f
        address_of r0, even_target
        bx      r0
        .balign 4
even_target:
        nop
        nop
1:      fault_at r4, r5, even_target
        peek    r6, fault + FAULT_XPSR
        lsrs    r6, r6, #24
        and     r6, r6, #1
        say     "invstate", r4, r5, r6

        poke    CPACR, 0
        settle
        resume_at 1f
no_coprocessor:
        vmov    s0, r0
1:      fault_at r4, r5, no_coprocessor
        say     "nocp", r4, r5

        poke    CCR, CCR_STKALIGN | CCR_DIV_0_TRP
        movs    r0, #7
        movs    r1, #0
        resume_at 1f
unsigned_division:
        udiv    r2, r0, r1
1:      fault_at r4, r5, unsigned_division
        movs    r0, #7
        movs    r1, #0
        resume_at 1f
signed_division:
        sdiv    r2, r0, r1
1:      fault_at r6, r7, signed_division
        say     "udiv", r4, r5
        say     "sdiv", r6, r7

        poke    CCR, CCR_STKALIGN
        peek    r8, fault + FAULT_COUNT
        movs    r0, #7
        movs    r1, #0
        movs    r4, #0x55
        udiv    r4, r0, r1
        movs    r5, #0x55
        sdiv    r5, r0, r1
        peek    r6, fault + FAULT_COUNT
        subs    r6, r6, r8
        peek    r7, CFSR
        say     "untrapped", r4, r5, r6
        say     "cfsr", r7
        poke    SHCSR, 0
        pop     {r4-r11, pc}
