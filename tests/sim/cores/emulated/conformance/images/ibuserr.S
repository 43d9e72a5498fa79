@ Executing from where the part has nothing (past the end of SRAM, in the executable SRAM
@ region) is an instruction bus error: CFSR IBUSERR without BFARVALID, and the stacked PC is the
@ address that could not be fetched.
        .include "conformance.inc"

        fault_handler bus_fault_handler

        .thumb_func
        .global main
main:
        push    {r4-r6, lr}
        poke    SHCSR, SHCSR_BUSFAULTENA
        ldr     r0, =PAST_SRAM + 1
        resume_at 1f
        blx     r0
1:      peek    r4, fault + FAULT_EXCEPTION
        peek    r5, fault + FAULT_CFSR
        peek    r6, fault + FAULT_PC
        poke    SHCSR, 0
        say     "ibuserr", r4, r5, r6
        pop     {r4-r6, pc}
