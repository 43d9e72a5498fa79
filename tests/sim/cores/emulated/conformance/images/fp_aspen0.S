@ With FPCCR.ASPEN clear a floating-point instruction does not set CONTROL.FPCA, so exception
@ entry stacks the basic 8-word frame and EXC_RETURN is 0xFFFFFFF9 even after FP use.
        .include "conformance.inc"

        capturing_handler svc_handler

        variable before

        .thumb_func
        .global main
main:
        push    {r4-r11, lr}
        mov     r11, sp
        fpu_on  0                         @ neither ASPEN nor LSPEN
        ldr     r0, =0x3F800000
        vmov    s0, r0
        mrs     r4, control
        align_sp
        mov     r6, r0
        svc     #0
        mov     sp, r11
        peek    r5, seen + SEEN_SP
        subs    r5, r6, r5
        peek    r6, seen + SEEN_LR
        poke    FPCCR, 0xC0000000
        say     "control", r4
        say     "frame", r5, r6
        pop     {r4-r11, pc}
