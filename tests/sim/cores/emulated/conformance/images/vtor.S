@ VTOR moves the vector table: with a copy in SRAM whose entry for interrupt 0 differs, that
@ interrupt goes to the copy's handler (the table in flash would report it as unexpected).
        .include "conformance.inc"

        .equ    ENTRIES, 64

        .section .bss.table, "aw", %nobits
        .balign 1024                      @ the part's table, rounded up to a power of two
table:  .space  ENTRIES * 4

        .text
        handler moved_handler
        mrs     r0, ipsr
        b       log_append

        .thumb_func
        .global main
main:
        push    {r4, lr}
        movs    r0, #0
        ldr     r1, =table
        movs    r2, #ENTRIES
1:      ldr     r3, [r0], #4
        str     r3, [r1], #4
        subs    r2, r2, #1
        bne     1b
        ldr     r1, =table
        ldr     r0, =moved_handler
        str     r0, [r1, #16 * 4]
        ldr     r0, =VTOR
        str     r1, [r0]
        settle
        ldr     r4, [r0]
        subs    r4, r4, r1                @ reads back what was written
        movs    r0, #0
        bl      irq_enable
        movs    r0, #0
        bl      irq_pend
        settle
        poke    VTOR, 0
        say     "vtor", r4
        say_log "order"
        pop     {r4, pc}
