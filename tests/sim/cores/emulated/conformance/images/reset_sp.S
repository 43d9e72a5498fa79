@ Reset loads SP_main from vector table entry 0 with bits 1:0 cleared: SP is always word-aligned.
        .include "conformance.inc"

        .global __initial_sp
        .set    __initial_sp, 0x20000FFF

        .thumb_func
        .global main
main:
        push    {r4, lr}
        peek    r4, reset_sp
        say     "sp", r4
        pop     {r4, pc}
