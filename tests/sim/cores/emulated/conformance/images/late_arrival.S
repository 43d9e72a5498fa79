@ Late arrival: an exception of higher priority that becomes pending while a lower one is being
@ entered is taken first, on the frame already stacked, so its stacked return address is the
@ interrupted thread code. SVCall (priority 0x80) is taken while timer 0 (priority 0x00) times
@ out 1, 2, ... clocks after it was started a few instructions before the SVC; each step prints
@ what the timer's handler found:
@   b  the frame of the thread code before the SVC (the time-out came first)
@   l  the frame of the SVC, returning after it (late arrival, or both pending at once)
@   p  a frame of the SVC handler, EXC_RETURN 0xFFFFFFF1 (the time-out came after the entry)
@   a  anything else
@ The steps must go b..., then l for as long as the entry takes, then p...: on the part an entry
@ takes 12 clocks, so at least 4 steps of l is a bound well inside it that a core without late
@ arrival (at most the one step where both pend at once) does not reach.
        .include "conformance.inc"

        .equ    STEPS, 48

        handler irq19_handler
        ldr     r0, [sp, #24]
        ldr     r1, =timer_frame
        str     r0, [r1]
        str     lr, [r1, #4]
        ldr     r2, =TIMER0
        movs    r0, #1
        str     r0, [r2, #TIMER_ICR]
        str     r0, [r1, #8]
        bx      lr

@ Long enough for every time-out of the sweep to fall inside it.
        handler svc_handler
        movs    r0, #100
1:      subs    r0, r0, #1
        bne     1b
        bx      lr

        variable timer_frame, 12          @ stacked PC, EXC_RETURN, done
        variable line, 8 + STEPS

        .thumb_func
        .global main
main:
        push    {r4-r7, lr}
        bl      timer0_open
        movs    r0, #TIMER0_IRQ
        movs    r1, #0x00
        bl      irq_priority
        poke    SHPR2, 0x80000000
        ldr     r5, =line
        ldr     r0, =0x6574616C           @ "late "
        str     r0, [r5], #4
        movs    r0, #' '
        strb    r0, [r5], #1
        ldr     r2, =TIMER0
        movs    r0, #1                    @ one-shot
        str     r0, [r2, #TIMER_TAMR]
        movs    r4, #1
step:
        ldr     r6, =timer_frame
        movs    r0, #0
        str     r0, [r6, #8]
        ldr     r2, =TIMER0
        str     r4, [r2, #TIMER_TAILR]
        movs    r0, #1
        str     r0, [r2, #TIMER_CTL]
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        svc     #0
after_svc:
1:      ldr     r0, [r6, #8]
        cmp     r0, #0
        beq     1b
        ldm     r6, {r0, r1}
        movs    r7, #'p'
        ldr     r2, =0xFFFFFFF1
        cmp     r1, r2
        beq     2f
        movs    r7, #'a'
        address_of r2, after_svc
        cmp     r0, r2
        it      eq
        moveq   r7, #'l'
        it      lo
        movlo   r7, #'b'
2:      strb    r7, [r5], #1
        adds    r4, r4, #1
        cmp     r4, #STEPS
        bls     step
        ldr     r0, =line
        movs    r1, #0
        bl      put_values
        pop     {r4-r7, pc}
