@ The memory protection unit is not modelled: enabling it must stop the run rather than let the
@ image believe it is protected.
        .include "conformance.inc"

        .thumb_func
        .global main
main:
        bl      armed
        poke    MPU_CTRL, 1
        settle
        say_line "not stopped"
        b       done
