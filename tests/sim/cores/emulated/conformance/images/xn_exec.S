@ The peripheral region is execute-never in the default memory map, which holds with the MPU
@ off: executing there is a MemManage fault IACCVIOL, without MMARVALID (MMFAR is valid only
@ for data accesses), and the stacked PC is the address.
        .include "conformance.inc"

        fault_handler mem_manage_handler

        .thumb_func
        .global main
main:
        push    {r4-r6, lr}
        poke    SHCSR, SHCSR_MEMFAULTENA
        ldr     r0, =NOTHING + 1
        resume_at 1f
        blx     r0
1:      peek    r4, fault + FAULT_EXCEPTION
        peek    r5, fault + FAULT_CFSR
        peek    r6, fault + FAULT_PC
        poke    SHCSR, 0
        say     "iaccviol", r4, r5, r6
        pop     {r4-r6, pc}
