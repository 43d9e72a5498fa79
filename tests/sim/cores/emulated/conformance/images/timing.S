@ The part's instruction timing, class by class: each case runs its instructions between two
@ reads of the cycle counter and prints how many clocks they took. The figures are the timing
@ table's (zero wait states, a pipeline refill P counted as 1, a divide at its most, 12); the
@ measure takes out its own clocks: the counter's load (2) and a NOP on each side of the case (2),
@ the NOPs keeping the counter's loads and the case's first and last load or store from pairing.
@ The printing between cases uses r0-r3 and r12: a case sets what it needs before its start.
        .include "conformance.inc"

@ A case: `start`, its instructions, `stop "label"`.
        .macro  start
        nop
        ldr     r5, [r7]
        nop
        .endm
        .macro  stop label:req
        nop
        ldr     r6, [r7]
        subs    r6, r6, r5
        subs    r6, r6, #4
        say     "\label", r6
        .endm

        variable scratch, 16

        .thumb_func
leaf:   bx      lr

        .thumb_func
        .global main
main:
        push    {r4-r8, lr}
        poke    CPACR, 0x00F00000         @ the FPU, for its cases
        settle
        poke    DEMCR, 1 << 24
        ldr     r0, =DWT_CTRL
        ldr     r1, [r0]
        orr     r1, r1, #1
        str     r1, [r0]
        ldr     r7, =DWT_CYCCNT
        ldr     r8, =scratch
        str     r8, [r8]                  @ a word that points at itself, for a dependent load

        start
        adds r0, r0, #1
        adds r1, r1, #2
        eors r0, r0, r1
        lsls r0, r0, #3
        stop    "alu"
        start
        movw r0, #0x1234
        movt r0, #0x5678
        stop    "movw-movt"
        start
        muls r0, r1, r0
        umull r0, r1, r2, r3
        mla r0, r1, r2, r3
        stop    "multiply"
        movs    r1, #7
        movs    r2, #3
        start
        udiv r0, r1, r2
        stop    "divide"
        start
        ldr r0, [r8]
        stop    "load"
        start
        ldr r0, [r8]
        ldr r1, [r8, #4]
        stop    "load-load"
        start
        ldr r0, [r8]
        ldr r1, [r0]
        stop    "load-dependent"
        start
        str r0, [r8, #4]
        stop    "store"
        start
        ldr r0, [r8]
        str r1, [r8, #8]
        stop    "load-store"
        start
        ldrd r0, r1, [r8]
        stop    "ldrd"
        start
        strd r0, r1, [r8, #8]
        stop    "strd"
        start
        ldm r8, {r0-r3}
        stop    "ldm"
        start
        push {r0-r3}
        pop {r0-r3}
        stop    "push-pop"
        start
        b 1f
1:
        stop    "branch"
        movs    r0, #0
        start
        cmp r0, #0
        beq 1f
1:
        stop    "beq-taken"
        movs    r0, #0
        start
        cmp r0, #0
        bne 1f
1:
        stop    "bne-not-taken"
        movs    r0, #0
        start
        cbz r0, 1f
        nop                               @ skipped
1:
        stop    "cbz-taken"
        movs    r0, #0
        start
        cbnz r0, 1f
        nop                               @ run
1:
        stop    "cbnz-not-taken"
        start
        bl leaf
        stop    "call-return"
        movs    r0, #0
        start
        tbb [pc, r0]
1:
        .byte 1, 1
2:
        stop    "table-branch"
        movs    r0, #0
        start
        it eq
        moveq r1, r2
        stop    "it"
        start
        nop
        nop
        nop
        stop    "nop"
        start
        mrs r0, primask
        msr primask, r0
        stop    "mrs-msr"
        start
        cpsid i
        cpsie i
        stop    "cps"
        start
        dsb
        isb
        stop    "barriers"
        start
        vadd.f32 s0, s1, s2
        vmul.f32 s0, s1, s2
        stop    "fp"
        start
        vdiv.f32 s0, s1, s2
        stop    "fp-divide"
        start
        vldr s0, [r8]
        stop    "fp-load"
        movs    r0, #100
        start
1:
        subs r0, r0, #1
        bne 1b
        stop    "delay-100"
        pop     {r4-r8, pc}
