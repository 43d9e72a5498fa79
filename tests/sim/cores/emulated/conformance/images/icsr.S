@ ICSR as software and handlers read it: PENDSVSET/PENDSTSET pend PendSV and SysTick and their
@ CLR bits unpend them, NMIPENDSET takes NMI at once; VECTACTIVE is the running exception,
@ VECTPENDING the highest-priority pending one, RETTOBASE says no other exception is active, and
@ ISRPENDING that an interrupt (16 and up) is pending. Priorities: interrupt 0 0xA0, SysTick 0xC0,
@ PendSV 0xE0. Printed with the debug-only ISRPREEMPT and the reserved bits masked, and in
@ thread mode RETTOBASE too (UNKNOWN there).
        .include "conformance.inc"

        .equ    HANDLER_BITS, 0x945FF9FF
        .equ    THREAD_BITS,  0x945FF1FF

@ Keeps ICSR as its handler read it, in `reads` by exception number.
        handler icsr_handler
        push    {r4, lr}
        mrs     r4, ipsr
        peek    r0, ICSR
        ldr     r1, =HANDLER_BITS
        ands    r0, r0, r1
        ldr     r1, =reads
        str     r0, [r1, r4, lsl #2]
        mov     r0, r4
        bl      log_append
        cmp     r4, #16                   @ interrupt 0 raises NMI on top of itself
        bne     1f
        poke    ICSR, ICSR_NMIPENDSET
        settle
1:      pop     {r4, pc}
        .global irq0_handler, nmi_handler, systick_handler, pendsv_handler
        .thumb_set irq0_handler, icsr_handler
        .thumb_set nmi_handler, icsr_handler
        .thumb_set systick_handler, icsr_handler
        .thumb_set pendsv_handler, icsr_handler

        variable reads, 17 * 4

@ `reg` = ICSR in thread mode, masked.
        .macro  icsr_now reg
        peek    \reg, ICSR
        ldr     r0, =THREAD_BITS
        ands    \reg, \reg, r0
        .endm

        .thumb_func
        .global main
main:
        push    {r4-r9, lr}
        movs    r0, #0
        movs    r1, #0xA0
        bl      irq_priority
        movs    r0, #0
        bl      irq_enable
        poke    SHPR3, 0xC0E00000
        cpsid   i
        poke    ICSR, ICSR_PENDSVSET
        icsr_now r4
        poke    ICSR, ICSR_PENDSVCLR
        icsr_now r5
        poke    ICSR, ICSR_PENDSTSET
        icsr_now r6
        poke    ICSR, ICSR_PENDSTCLR
        icsr_now r7
        poke    ICSR, ICSR_PENDSVSET | ICSR_PENDSTSET
        movs    r0, #0
        bl      irq_pend
        settle
        icsr_now r8
        cpsie   i
        isb
        icsr_now r9
        say     "pendsvset", r4
        say     "pendsvclr", r5
        say     "pendstset", r6
        say     "pendstclr", r7
        say     "all-pending", r8
        peek    r4, reads + 16 * 4
        say     "irq0", r4
        peek    r4, reads + 2 * 4
        say     "nmi", r4
        peek    r4, reads + 15 * 4
        say     "systick", r4
        peek    r4, reads + 14 * 4
        say     "pendsv", r4
        say     "after", r9
        say_log "order"
        pop     {r4-r9, pc}
