@ Lowering a mask with MSR (not CPS) releases a pending interrupt at once: with the barrier the
@ architecture asks for after it, the interrupt is taken before the instruction after the ISB.
@ The stacked return address says where, as an offset from the MSR (4: at the ISB, 8: after it).
        .include "conformance.inc"

        capturing_handler irq0_handler

@ Sets the mask by `how` to `on`, pends interrupt 0, lowers the mask with MSR and leaves the
@ stacked PC's offset from that MSR in `reg`.
        .macro  release how, on, reg
        movs    r0, #\on
        msr     \how, r0
        movs    r0, #0
        bl      irq_pend
        settle
        movs    r0, #0
.Lmsr\@:
        msr     \how, r0
        isb
        movs    r1, #1                    @ work that touches no peripheral
        adds    r1, r1, r1
        adds    r1, r1, r1
        adds    r1, r1, r1
        peek    \reg, seen + SEEN_PC
        address_of r0, .Lmsr\@
        subs    \reg, \reg, r0
        .endm

        .thumb_func
        .global main
main:
        push    {r4-r6, lr}
        movs    r0, #0
        movs    r1, #0x40
        bl      irq_priority
        movs    r0, #0
        bl      irq_enable
        release primask, 1, r4
        release basepri, 0x40, r5
        release faultmask, 1, r6
        say     "primask", r4
        say     "basepri", r5
        say     "faultmask", r6
        pop     {r4-r6, pc}
