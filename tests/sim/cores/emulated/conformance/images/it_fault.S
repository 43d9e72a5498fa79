@ A fault the core raises before an instruction inside an IT block (here DIVBYZERO of a divide
@ whose condition passes, with CCR.DIV_0_TRP set) is beyond the emulated core: Unicorn would run
@ the instruction all the same. The run must stop as not modelled rather than go on wrongly.
        .include "conformance.inc"

        .thumb_func
        .global main
main:
        poke    CCR, CCR_STKALIGN | CCR_DIV_0_TRP
        bl      armed
        movs    r0, #7
        movs    r1, #0
        cmp     r0, r0
        it      eq
        udiveq  r2, r0, r1
        say_line "not stopped"
        b       done
