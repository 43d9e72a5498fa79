@ A write to BASEPRI_MAX changes BASEPRI only when it raises the masking: a non-zero value of
@ higher priority than BASEPRI, or any non-zero value while BASEPRI is 0. BASEPRI keeps only
@ the priority bits the part implements (7:5).
        .include "conformance.inc"

        .macro  basepri_after how, value
        movs    r0, #\value
        msr     \how, r0
        mrs     r0, basepri
        .endm

        .thumb_func
        .global main
main:
        push    {r4-r9, lr}
        basepri_after basepri, 0x40
        mov     r4, r0
        basepri_after basepri_max, 0x60   @ would lower the masking
        mov     r5, r0
        basepri_after basepri_max, 0x20   @ raises it
        mov     r6, r0
        basepri_after basepri_max, 0      @ 0 would lift it
        mov     r7, r0
        basepri_after basepri, 0
        basepri_after basepri_max, 0x60   @ from 0 any value raises
        mov     r8, r0
        basepri_after basepri, 0xFF
        mov     r9, r0
        basepri_after basepri, 0
        say     "basepri", r4
        say     "max-lower", r5
        say     "max-raise", r6
        say     "max-zero", r7
        say     "max-from-zero", r8
        say     "implemented", r9
        pop     {r4-r9, pc}
