@ Inside an IT block every instruction is conditional, whichever unit runs it: LDRD, MSR, MRS of
@ CONTROL and STREX (which the emulated core runs itself) are run or skipped by their own
@ condition, and the block's other instructions by theirs, wherever in the block they stand. The
@ cases run twice: as they are, and with the FPU in use (the emulated core then looks at every
@ instruction). Each line: what the instructions whose condition passed gave, then the
@ registers the skipped ones would have written, left as they were.
        .include "conformance.inc"

        variable pair, 8

        .macro  cases prefix
        ldr     r4, =pair
        ldr     r0, =0x11111111
        ldr     r1, =0x22222222
        strd    r0, r1, [r4]
        movs    r2, #0
        movs    r3, #0
        movs    r6, #0
        movs    r7, #0
        movs    r8, #0
        movs    r5, #1
        cmp     r5, #1                  @ EQ
        itete   eq
        ldrdeq  r2, r3, [r4]
        ldrdne  r6, r7, [r4]
        moveq   r8, #0x33
        movne   r8, #0x44
        say     "\prefix\()ldrd", r2, r3, r8, r6

        movs    r1, #1
        movs    r5, #0x40               @ a priority BASEPRI keeps
        movs    r9, #0x55
        cmp     r1, #0                  @ NE
        itte    ne
        msrne   primask, r1
        mrsne   r9, control
        msreq   basepri, r5
        mrs     r2, primask
        mrs     r3, basepri
        cpsie   i
        say     "\prefix\()msr", r2, r9, r3

        ldr     r0, =0x66666666
        movs    r2, #7
        movs    r3, #7
        ldrex   r1, [r4]
        cmp     r1, r1                  @ EQ
        ite     ne
        strexne r3, r0, [r4]
        strexeq r2, r0, [r4]
        ldr     r1, [r4]
        say     "\prefix\()strex", r2, r1, r3
        .endm

        .thumb_func
        .global main
main:
        push    {r4-r9, lr}
        cases
        fpu_on  0
        vmov    s0, r0
        cases   fpu-
        pop     {r4-r9, pc}
