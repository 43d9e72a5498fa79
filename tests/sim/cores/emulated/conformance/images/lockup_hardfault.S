@ A fault in the HardFault handler cannot escalate any further: the core locks up, which ends
@ the run.
        .include "conformance.inc"

        handler hard_fault_handler
        udf     #0

        .thumb_func
        .global main
main:
        bl      armed
        udf     #0                        @ UsageFault disabled: HardFault
        say_line "not locked up"
        b       done
