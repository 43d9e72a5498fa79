@ Exception entry stacks r0-r3, r12, lr, the return address and xPSR below the stack pointer.
@ With CCR.STKALIGN set the frame starts 8-byte aligned: on a stack that is 4 mod 8 a padding
@ word goes above it and xPSR bit 9 says so; the return takes the padding back off. With
@ STKALIGN clear there is no padding (whether STKALIGN is writable is IMPLEMENTATION DEFINED; the
@ part documents it read-write, reset 1). Each case prints the frame's size (SP before the SVC minus
@ the handler's SP), the stacked xPSR, the stacked PC as an offset from the instruction after
@ the SVC, and SP after the return minus SP before.
        .include "conformance.inc"

        capturing_handler svc_handler

        variable before

@ Takes an SVC on a stack that is `misaligned` (0 or 4) mod 8 with CCR = `ccr`, with known
@ values in the stacked registers and flags NZCVQ set, and prints the case as `name`.
        .macro  svc_case name, ccr, misaligned
        poke    CCR, \ccr
        align_sp \misaligned
        ldr     r4, =before
        str     r0, [r4]
        ldr     r4, =0xF8000000
        msr     APSR_nzcvqg, r4
        ldr     r0, =0x10101010
        ldr     r1, =0x11111111
        ldr     r2, =0x12121212
        ldr     r3, =0x13131313
        ldr     r12, =0x1C1C1C1C
        ldr     lr, =0x14141414
        svc     #0
.Lafter\@:
        mov     r7, sp
        mov     sp, r11
        peek    r4, before
        peek    r5, seen + SEEN_SP
        subs    r5, r4, r5
        peek    r6, seen + SEEN_XPSR
        subs    r7, r7, r4
        peek    r8, seen + SEEN_PC
        address_of r0, .Lafter\@
        subs    r8, r8, r0
        say     "\name", r5, r6, r8, r7
        .endm

        .thumb_func
        .global main
main:
        push    {r4-r11, lr}
        mov     r11, sp
        svc_case aligned, CCR_STKALIGN, 0
        ldr     r0, =seen + SEEN_R0
        ldm     r0, {r4-r9}
        say     "words", r4, r5, r6, r7
        say     "words", r8, r9
        svc_case padded, CCR_STKALIGN, 4
        svc_case unpadded, 0, 4
        poke    CCR, CCR_STKALIGN
        pop     {r4-r11, pc}
