@ Lazy stacking (FPCCR.ASPEN and LSPEN set): entry reserves the extended frame's space but does
@ not store the FP registers; in the handler FPCCR.LSPACT is set (with THREAD, not USER) and
@ FPCAR points at the space for s0. The handler's first FP instruction stores them there and
@ clears LSPACT; its new FP context takes FPSCR from FPDSCR. The return restores the thread's.
        .include "conformance.inc"

        .equ    PATTERN, 0xDEADBEEF
        .equ    SHOWN_FPCCR, 0xC000000B   @ ASPEN, LSPEN, THREAD, USER, LSPACT

        handler svc_handler
        mov     r0, sp
        ldr     r12, =reads
        str     r0, [r12], #4
        str     lr, [r12], #4
        peek    r1, FPCCR
        ldr     r2, =SHOWN_FPCCR
        ands    r1, r1, r2
        str     r1, [r12], #4
        peek    r1, FPCAR
        subs    r1, r1, r0
        str     r1, [r12], #4
        ldr     r1, [r0, #0x20]           @ s0's slot, before any FP instruction
        str     r1, [r12], #4
        ldr     r1, [r0, #0x60]           @ FPSCR's slot
        str     r1, [r12], #4
        vmov    r2, s0                    @ the first FP instruction: the registers go out
        ldr     r1, [r0, #0x20]
        str     r1, [r12], #4
        ldr     r1, [r0, #0x60]
        str     r1, [r12], #4
        peek    r1, FPCCR
        and     r1, r1, #1
        str     r1, [r12], #4
        vmrs    r1, fpscr
        str     r1, [r12], #4
        mrs     r1, control
        str     r1, [r12], #4
        ldr     r1, =0x40400000
        vmov    s0, r1                    @ the thread must get its own s0 back
        vmsr    fpscr, r1
        bx      lr

        variable reads, 11 * 4
        variable before

        .thumb_func
        .global main
main:
        push    {r4-r11, lr}
        mov     r11, sp
        fpu_on  0xC0000000                @ ASPEN, LSPEN
        poke    FPDSCR, 0x00C00000        @ round towards zero
        movs    r0, #0
        vmsr    fpscr, r0
        ldr     r0, =0x3F800000
        vmov    s0, r0
        align_sp
        ldr     r1, =before
        str     r0, [r1]
        ldr     r2, =PATTERN              @ what the reserved space holds unless stored
        sub     r1, r0, #0x80
2:      str     r2, [r1], #4
        cmp     r1, r0
        blo     2b
        svc     #0
        vmov    r9, s0
        vmrs    r10, fpscr
        mov     sp, r11
        ldr     r0, =reads
        ldm     r0, {r1-r8}
        peek    r0, before
        subs    r1, r0, r1
        say     "frame", r1, r2
        say     "fpccr", r3
        say     "fpcar", r4
        say     "reserved", r5, r6
        say     "stored", r7, r8
        ldr     r0, =reads + 8 * 4
        ldm     r0, {r4-r6}
        say     "lspact", r4
        say     "handler-fpscr", r5
        say     "handler-control", r6
        say     "thread", r9, r10
        pop     {r4-r11, pc}
