@ After floating-point use (FPCCR.ASPEN set, lazy stacking off) CONTROL.FPCA is set, and
@ exception entry stacks the extended frame: 0x68 bytes, s0-s15 and FPSCR above the basic
@ eight words, EXC_RETURN 0xFFFFFFE9 (bit 4 clear). The extended frame is always 8-byte aligned,
@ even with CCR.STKALIGN clear (which the part allows). The handler starts with FPCA clear; the
@ return restores it. CONTROL reads only its defined bits: a write of bit 3 leaves it clear.
        .include "conformance.inc"

        capturing_handler svc_handler

        variable before

@ Takes an SVC with SP `misaligned` (0 or 4) mod 8 and prints the frame size, EXC_RETURN, the
@ stacked xPSR's bit 9, and CONTROL in the handler and after the return.
        .macro  svc_case name, misaligned
        align_sp \misaligned
        ldr     r1, =before
        str     r0, [r1]
        svc     #0
        mrs     r7, control
        mov     sp, r11
        peek    r4, before
        peek    r5, seen + SEEN_SP
        subs    r4, r4, r5
        peek    r5, seen + SEEN_LR
        peek    r6, seen + SEEN_XPSR
        lsrs    r6, r6, #9
        and     r6, r6, #1
        peek    r8, seen + SEEN_CONTROL
        say     "\name", r4, r5, r6
        say     "\name-control", r8, r7
        .endm

        .thumb_func
        .global main
main:
        push    {r4-r11, lr}
        mov     r11, sp
        fpu_on  1 << 31                   @ ASPEN, not LSPEN
        mrs     r4, control
        ldr     r0, =0x3F800000
        vmov    s0, r0
        ldr     r0, =0x40000000
        vmov    s15, r0
        ldr     r0, =0x03C00000           @ DN, FZ, round towards zero
        vmsr    fpscr, r0
        mrs     r5, control
        say     "control", r4, r5
        svc_case aligned, 0
        ldr     r0, =seen
        ldr     r4, [r0, #SEEN_S0]
        ldr     r5, [r0, #SEEN_S15]
        ldr     r6, [r0, #SEEN_FPSCR]
        say     "stacked", r4, r5, r6
        vmov    r4, s0
        vmrs    r5, fpscr
        say     "restored", r4, r5
        movs    r0, #0xC                  @ FPCA and bit 3
        msr     control, r0
        isb
        mrs     r4, control
        say     "bit3", r4
        poke    CCR, 0
        svc_case padded, 4
        poke    CCR, CCR_STKALIGN
        pop     {r4-r11, pc}
