@ A load from where the part has nothing is a precise BusFault: with its handler enabled, CFSR
@ has PRECISERR and BFARVALID, BFAR holds the address, and the stacked PC is the load.
        .include "conformance.inc"

        fault_handler bus_fault_handler

        .thumb_func
        .global main
main:
        push    {r4-r7, lr}
        poke    SHCSR, SHCSR_BUSFAULTENA
        ldr     r0, =NOTHING
        resume_at 1f
load:   ldr     r1, [r0]
1:      peek    r4, fault + FAULT_EXCEPTION
        peek    r5, fault + FAULT_CFSR
        peek    r6, fault + FAULT_BFAR
        peek    r7, fault + FAULT_PC
        address_of r0, load
        subs    r7, r7, r0
        poke    SHCSR, 0
        say     "busfault", r4, r5, r6, r7
        pop     {r4-r7, pc}
