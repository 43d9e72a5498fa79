@ A fault in the NMI handler cannot be taken (HardFault is below NMI): the core locks up, which
@ ends the run.
        .include "conformance.inc"

        handler nmi_handler
        udf     #0

        .thumb_func
        .global main
main:
        bl      armed
        poke    ICSR, ICSR_NMIPENDSET
        settle
        say_line "not locked up"
        b       done
