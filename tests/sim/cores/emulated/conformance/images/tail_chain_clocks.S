@ Tail-chaining takes 6 clocks from one handler's return to the next handler's first instruction,
@ where a return and a new entry would take 10 and 12. Two interrupts of one priority are pending;
@ each handler reads the cycle counter (DWT_CYCCNT, enabled by DEMCR.TRCENA and
@ DWT_CTRL.CYCCNTENA) as it starts and once more just before it returns. From the second read of
@ the first handler to the first read of the second, by the instruction timing table: that load
@ (2), the store after it (1, as a store straight after a load its address does not depend on),
@ BX LR (1 + P), the tail-chain (6), the second handler's literal load (2): 13 clocks.
        .include "conformance.inc"

        handler clock_handler
        ldr     r3, =DWT_CYCCNT
        ldr     r2, [r3]                  @ the handler's start
        mrs     r0, ipsr
        subs    r0, r0, #16
        ldr     r1, =entries
        str     r2, [r1, r0, lsl #2]
        ldr     r1, =exits
        add     r1, r1, r0, lsl #2
        nop
        ldr     r2, [r3]                  @ just before the return
        str     r2, [r1]
        bx      lr
        .global irq0_handler, irq1_handler
        .thumb_set irq0_handler, clock_handler
        .thumb_set irq1_handler, clock_handler

        variable entries, 8
        variable exits, 8

        .thumb_func
        .global main
main:
        push    {r4, lr}
        poke    DEMCR, 1 << 24
        ldr     r0, =DWT_CTRL
        ldr     r1, [r0]
        orr     r1, r1, #1
        str     r1, [r0]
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
        cpsie   i
        nop
        peek    r0, entries + 4
        peek    r1, exits
        subs    r4, r0, r1
        say     "gap", r4
        pop     {r4, pc}
