@ The local exclusive monitor is cleared by exception entry and return: LDREX, an interrupt,
@ then STREX fails (returns 1) and leaves memory alone, and the retry succeeds; CLREX clears it
@ too. Word, halfword and byte forms alike. Each line: the first STREX's result, the attempts
@ the retry loop took, and the value in memory (one increment).
        .include "conformance.inc"

        logging_handler irq0_handler

        variable word
        variable half
        variable byte

@ An increment by LDREX/STREX of `size` (b, h or empty) at `at`: the first attempt is interrupted
@ between the two; prints the first STREX's result, the attempts and the value.
        .macro  interrupted name, size, at
        cpsid   i
        movs    r0, #0
        bl      irq_pend
        settle
        ldr     r0, =\at
        movs    r4, #0                    @ attempts
        movs    r5, #2                    @ the first STREX's result
1:      adds    r4, r4, #1
        ldrex\size r1, [r0]
        adds    r1, r1, #1
        cpsie   i
        isb
        strex\size r2, r1, [r0]
        cmp     r5, #2
        it      eq
        moveq   r5, r2
        cmp     r2, #0
        bne     1b
        ldr\size r6, [r0]
        say     "\name", r5, r4, r6
        .endm

        .thumb_func
        .global main
main:
        push    {r4-r6, lr}
        movs    r0, #0
        bl      irq_enable
        interrupted word,, word
        interrupted half, h, half
        interrupted byte, b, byte

        ldr     r0, =word
        ldrex   r1, [r0]
        clrex
        strex   r4, r1, [r0]
        say     "clrex", r4
        say_log "order"
        pop     {r4-r6, pc}
