@ AIRCR.SYSRESETREQ resets the part: the image starts again from the reset vector. SRAM keeps its
@ contents through a system reset, so a counter there tells the second start from the first.
        .include "conformance.inc"

        .equ    MAGIC, 0x5EC0A11C

        .section .noinit, "aw", %nobits
        .balign 4
magic:  .space  4
starts: .space  4

        .text
        .thumb_func
        .global main
main:
        push    {r4, lr}
        ldr     r0, =magic
        ldr     r1, [r0]
        ldr     r2, =MAGIC
        cmp     r1, r2
        beq     1f
        str     r2, [r0]                  @ the first start since power-on
        movs    r1, #0
        str     r1, [r0, #4]
1:      ldr     r4, [r0, #4]
        adds    r4, r4, #1
        str     r4, [r0, #4]
        say     "start", r4
        cmp     r4, #1
        bne     2f
        bl      flush
        poke    AIRCR, AIRCR_KEY | (1 << 2)
        dsb
3:      b       3b                        @ the reset is on its way
2:      ldr     r0, =magic
        movs    r1, #0
        str     r1, [r0]
        pop     {r4, pc}
