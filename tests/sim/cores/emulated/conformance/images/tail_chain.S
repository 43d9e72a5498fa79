@ Tail-chaining: with two interrupts pending, the second handler follows the first without the
@ frame being unstacked in between: it runs with SP as the first had it, gets the same
@ EXC_RETURN, and no thread instruction runs between the two (r4 counts the thread's steps).
        .include "conformance.inc"

        handler tail_handler
        mrs     r0, ipsr
        subs    r0, r0, #16
        ldr     r1, =entry
        add     r1, r1, r0, lsl #3
        mov     r2, sp
        str     r2, [r1]
        str     lr, [r1, #4]
        ldr     r1, =steps
        str     r4, [r1, r0, lsl #2]
        mrs     r0, ipsr
        b       log_append
        .global irq0_handler, irq1_handler
        .thumb_set irq0_handler, tail_handler
        .thumb_set irq1_handler, tail_handler

        variable entry, 16
        variable steps, 8
        variable before

        .thumb_func
        .global main
main:
        push    {r4-r11, lr}
        mov     r11, sp
        align_sp                          @ the frame size then does not depend on STKALIGN
        movs    r0, #0
        movs    r1, #0x40
        bl      irq_priority
        movs    r0, #1
        movs    r1, #0x40
        bl      irq_priority
        poke    ISER0, 3
        cpsid   i
        poke    ISPR0, 3
        settle
        mov     r0, sp
        ldr     r1, =before
        str     r0, [r1]
        movs    r4, #0
        cpsie   i
        adds    r4, r4, #1
        adds    r4, r4, #1
        adds    r4, r4, #1
        adds    r4, r4, #1
        mark    0
        ldr     r0, =entry
        ldm     r0, {r4-r7}               @ SP and LR of each
        peek    r8, before
        subs    r8, r8, r4                @ the frame below the thread's SP
        subs    r4, r6, r4                @ the second's SP against the first's
        ldr     r0, =steps
        ldm     r0, {r6, r9}
        subs    r6, r9, r6
        say     "frame", r8
        say     "second-sp", r4
        say     "exc-return", r5, r7
        say     "thread-steps", r6
        say_log "order"
        mov     sp, r11
        pop     {r4-r11, pc}
