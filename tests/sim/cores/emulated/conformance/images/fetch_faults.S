@ Faults on instruction fetch, each printed as the exception taken, CFSR and the stacked PC,
@ which is the address that could not be executed:
@ - past the end of SRAM (an executable region where the part has nothing): a BusFault IBUSERR,
@   without BFARVALID (BFAR is for data accesses);
@ - in the peripheral region, execute-never in the default memory map, which holds with the MPU
@   off: a MemManage fault IACCVIOL, without MMARVALID (MMFAR is for data accesses).
        .include "conformance.inc"

        fault_handler bus_fault_handler
        fault_handler mem_manage_handler

@ Branches to `address` and prints what the fault handler recorded.
        .macro  fetch_from name, address
        ldr     r0, =\address + 1
        resume_at .Lresume\@
        blx     r0
.Lresume\@:
        peek    r4, fault + FAULT_EXCEPTION
        peek    r5, fault + FAULT_CFSR
        peek    r6, fault + FAULT_PC
        say     "\name", r4, r5, r6
        .endm

        .thumb_func
        .global main
main:
        push    {r4-r6, lr}
        poke    SHCSR, SHCSR_BUSFAULTENA | SHCSR_MEMFAULTENA
        fetch_from ibuserr, PAST_SRAM
        fetch_from iaccviol, NOTHING
        poke    SHCSR, 0
        pop     {r4-r6, pc}
