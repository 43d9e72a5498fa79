@ Alignment: LDRD, STRD, LDM, STM, LDREX and STREX at an address that is not word-aligned are
@ a UsageFault UNALIGNED whatever CCR.UNALIGN_TRP says; LDR, STR and LDRH fault only with
@ UNALIGN_TRP set (without it they work, little-endian), and byte accesses never. Each line:
@ CFSR and the stacked PC's offset from the faulting instruction.
        .include "conformance.inc"

        fault_handler usage_fault_handler

        variable buffer, 16

@ Runs `instruction` (on r0 = buffer + 2) expecting a fault, and prints CFSR and the offset.
        .macro  faults name, instruction:vararg
        ldr     r0, =buffer + 2
        resume_at .Lresume\@
.Lat\@:
        \instruction
.Lresume\@:
        peek    r4, fault + FAULT_CFSR
        peek    r5, fault + FAULT_PC
        address_of r0, .Lat\@
        subs    r5, r5, r0
        movs    r0, #0
        ldr     r1, =fault + FAULT_CFSR
        str     r0, [r1]
        say     "\name", r4, r5
        .endm

        .thumb_func
        .global main
main:
        push    {r4-r8, lr}
        poke    SHCSR, SHCSR_USGFAULTENA
        poke    CCR, CCR_STKALIGN
        faults  ldrd, ldrd r2, r3, [r0]
        faults  strd, strd r2, r3, [r0]
        faults  ldm, ldm r0, {r2, r3}
        faults  stm, stm.w r0, {r2, r3}
        faults  ldrex, ldrex r2, [r0]
        faults  strex, strex r1, r2, [r0]

        ldr     r0, =buffer               @ the stores above must not have written it either way
        ldr     r1, =0x03020100
        ldr     r2, =0x07060504
        stm     r0, {r1, r2}
        peek    r8, fault + FAULT_COUNT
        ldr     r0, =buffer + 2
        ldr     r4, [r0]
        ldrh    r5, [r0, #1]
        ldrb    r6, [r0, #1]
        peek    r7, fault + FAULT_COUNT
        subs    r7, r7, r8
        say     "untrapped", r4, r5, r6, r7

        poke    CCR, CCR_STKALIGN | CCR_UNALIGN_TRP
        faults  ldr, ldr r2, [r0]
        faults  str, str r2, [r0]
        faults  ldrh, ldrh r2, [r0, #1]
        faults  strh, strh r2, [r0, #1]
        peek    r8, fault + FAULT_COUNT
        ldr     r0, =buffer + 2
        ldrb    r4, [r0, #1]
        peek    r5, fault + FAULT_COUNT
        subs    r5, r5, r8
        poke    CCR, CCR_STKALIGN
        poke    SHCSR, 0
        say     "trapped-byte", r4, r5
        pop     {r4-r8, pc}
