@ SHPR1-3 by word: PRI_4-6 in SHPR1, PRI_11 in SHPR2, PRI_12, PRI_14 and PRI_15 in SHPR3 hold
@ what is written, of the priority bits the part implements (7:5); the reserved fields (PRI_7,
@ PRI_8-10, PRI_13) are left at 0.
        .include "conformance.inc"

        .macro  written register, value, reg
        poke    \register, \value
        peek    \reg, \register
        .endm

        .thumb_func
        .global main
main:
        push    {r4-r9, lr}
        written SHPR1, 0x00604020, r4
        written SHPR1, 0x00FFFFFF, r5
        written SHPR2, 0xA0000000, r6
        written SHPR2, 0xFF000000, r7
        written SHPR3, 0x60400020, r8
        written SHPR3, 0xFFFF00FF, r9
        poke    SHPR1, 0
        poke    SHPR2, 0
        poke    SHPR3, 0
        say     "shpr1", r4, r5
        say     "shpr2", r6, r7
        say     "shpr3", r8, r9
        pop     {r4-r9, pc}
