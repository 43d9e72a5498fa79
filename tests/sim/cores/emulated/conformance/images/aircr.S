@ AIRCR reads VECTKEYSTAT 0xFA05 in its top half and little-endian; a write takes effect only
@ with VECTKEY 0x05FA in its top half, otherwise it is ignored.
        .include "conformance.inc"

        .macro  written value, reg
        poke    AIRCR, \value
        peek    \reg, AIRCR
        .endm

        .thumb_func
        .global main
main:
        push    {r4-r8, lr}
        peek    r4, AIRCR
        written 0x00000500, r5            @ no key
        written AIRCR_KEY | 0x0500, r6
        written 0x12340300, r7            @ a wrong key
        written AIRCR_KEY, r8
        say     "reset", r4
        say     "keyless", r5
        say     "keyed", r6
        say     "wrong-key", r7
        say     "restored", r8
        pop     {r4-r8, pc}
