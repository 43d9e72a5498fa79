@ For the debugger: a loop with an ITE block whose first instruction's condition passes and
@ whose second fails, and a global label on the instruction after the block.
        .include "conformance.inc"

        .thumb_func
        .global main
main:
        push    {r4, lr}
        movs    r4, #0
loop:
        cmp     r4, r4
        .global ite_block
ite_block:
        ite     eq
        moveq   r1, #1
        movne   r1, #2
        .global after_ite
after_ite:
        adds    r4, r4, #1
        cmp     r4, #100
        blo     loop
        pop     {r4, pc}
