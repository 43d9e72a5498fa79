@ EXC_RETURN and the stacks: from thread mode on MSP the handler gets 0xFFFFFFF9; with
@ CONTROL.SPSEL set the frame goes on PSP, the handler runs on MSP and gets 0xFFFFFFFD, and the
@ return goes back to PSP; a handler preempting a handler gets 0xFFFFFFF1. In handler mode
@ CONTROL.SPSEL reads 0; CONTROL.nPRIV is not changed by an exception.
        .include "conformance.inc"

        capturing_handler pendsv_handler

@ r0 (stacked) says what else to do: 1 clear nPRIV, 2 raise PendSV (priority 0) on top.
        handler svc_handler
        mov     r0, sp
        mov     r1, lr
        push    {r4, lr}
        bl      capture_from
        peek    r0, seen + SEEN_R0
        cmp     r0, #1
        bne     1f
        movs    r0, #0
        msr     control, r0
1:      cmp     r0, #2
        bne     2f
        poke    ICSR, ICSR_PENDSVSET
        settle
2:      pop     {r4, pc}

        variable process_stack, 256
        variable main_sp

        .thumb_func
        .global main
main:
        push    {r4-r11, lr}
        poke    SHPR2, 0x80000000
        poke    SHPR3, 0x00000000
        movs    r0, #0
        svc     #0
        peek    r4, seen + SEEN_LR
        say     "thread-msp", r4

        ldr     r0, =process_stack + 256
        msr     psp, r0
        mrs     r0, msp
        ldr     r1, =main_sp
        str     r0, [r1]
        movs    r0, #2
        msr     control, r0
        isb
        movs    r0, #0
        svc     #0
.Lafter_psp:
        mrs     r5, control
        peek    r6, seen + SEEN_LR
        ldr     r7, =process_stack + 256
        peek    r0, seen + SEEN_PSP
        subs    r7, r7, r0                @ the frame's size on PSP
        peek    r8, seen + SEEN_PC
        address_of r0, .Lafter_psp
        subs    r8, r8, r0
        peek    r9, seen + SEEN_SP
        peek    r0, main_sp
        subs    r9, r9, r0                @ the handler's SP is MSP as thread mode left it
        peek    r10, seen + SEEN_CONTROL
        say     "thread-psp", r6, r7, r8
        say     "handler-sp", r9
        say     "handler-control", r10
        say     "thread-control", r5

        movs    r0, #3                    @ unprivileged, on PSP
        msr     control, r0
        isb
        movs    r0, #0
        svc     #0
        mrs     r4, control
        peek    r5, seen + SEEN_CONTROL
        movs    r0, #1
        svc     #0
        mrs     r6, control
        movs    r0, #0                    @ privileged again: back to MSP
        msr     control, r0
        isb
        say     "npriv-handler", r5
        say     "npriv-thread", r4, r6

        movs    r0, #2
        svc     #0
        peek    r4, seen + SEEN_LR
        peek    r5, seen + SEEN_IPSR
        say     "nested", r4, r5
        pop     {r4-r11, pc}
