@ The part of every conformance image that is not the case itself: the vector table, the reset
@ entry, the report channel on UART0, the exception log, and the handlers that record a frame or
@ a fault. Routines follow the procedure call standard (r0-r3 and r12 are theirs to use) and
@ never touch the floating-point unit, so that they leave a measured FP state alone.
        .include "conformance.inc"

@ Every entry is a weak alias of `unexpected` unless the image defines the handler.
        .section .vectors, "a"
        .word   __initial_sp
        .word   reset
        .word   nmi_handler
        .word   hard_fault_handler
        .word   mem_manage_handler
        .word   bus_fault_handler
        .word   usage_fault_handler
        .rept   4                         @ 7-10 reserved
        .word   unexpected
        .endr
        .word   svc_handler
        .word   debug_monitor_handler
        .word   unexpected                @ 13 reserved
        .word   pendsv_handler
        .word   systick_handler
        .irp    n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23
        .word   irq\n\()_handler
        .endr
        .irp    n, 24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47
        .word   irq\n\()_handler
        .endr

        .text
@ Reports the exception that nobody expected and parks in it.
        .thumb_func
        .global unexpected
unexpected:
        mrs     r4, ipsr
        say     "unexpected", r4
        bl      flush
1:      b       1b

        .macro  unless_defined names:vararg
        .irp    name, \names
        .weak   \name
        .thumb_set \name, unexpected
        .endr
        .endm
        unless_defined nmi_handler, hard_fault_handler, mem_manage_handler, bus_fault_handler
        unless_defined usage_fault_handler, svc_handler, debug_monitor_handler, pendsv_handler
        unless_defined systick_handler
        .irp    n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23
        unless_defined irq\n\()_handler
        .endr
        .irp    n, 24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47
        unless_defined irq\n\()_handler
        .endr

@ Zeroes .bss, keeps the stack pointer the core started with (`reset_sp`), opens the console,
@ runs the image's `main`, and ends with `done`.
        .thumb_func
        .global reset
reset:
        mov     r4, sp
        ldr     r0, =__bss_start
        ldr     r1, =__bss_end
        movs    r2, #0
1:      cmp     r0, r1
        bhs     2f
        str     r2, [r0], #4
        b       1b
2:      ldr     r0, =reset_sp
        str     r4, [r0]
        bl      uart_open
        bl      main
        b       done

@ UART0 at 115200 8-N-1 from the 16 MHz internal oscillator the part starts on, on PA0/PA1.
        .thumb_func
uart_open:
        ldr     r0, =RCGC1
        movs    r1, #1
        str     r1, [r0]                  @ UART0's gate
        str     r1, [r0, #RCGC2 - RCGC1]  @ GPIO port A's gate
        nop                               @ three clocks before either answers
        nop
        nop
        ldr     r0, =GPIOA
        ldr     r1, [r0, #0x420]          @ AFSEL: PA0 and PA1 to their peripheral
        orr     r1, r1, #3
        str     r1, [r0, #0x420]
        ldr     r1, [r0, #0x500]          @ DR2R: 2 mA
        orr     r1, r1, #3
        str     r1, [r0, #0x500]
        ldr     r1, [r0, #0x51C]          @ DEN
        orr     r1, r1, #3
        str     r1, [r0, #0x51C]
        ldr     r1, [r0, #0x52C]          @ PCTL: function 1 on both
        bic     r1, r1, #0xFF
        orr     r1, r1, #0x11
        str     r1, [r0, #0x52C]
        ldr     r0, =UART0
        movs    r1, #8
        str     r1, [r0, #0x024]          @ IBRD
        movs    r1, #44
        str     r1, [r0, #0x028]          @ FBRD
        movs    r1, #0x60
        str     r1, [r0, #0x02C]          @ LCRH: 8 bits, no FIFO
        movw    r1, #0x301
        str     r1, [r0, #0x030]          @ CTL: UARTEN, TXE, RXE
        bx      lr

@ r0 = a byte for the console (uses r1, r2).
        .thumb_func
put_char:
        ldr     r1, =UART0
1:      ldr     r2, [r1, #UART_FR]
        tst     r2, #0x20                 @ TXFF
        bne     1b
        str     r0, [r1]
        bx      lr

@ Waits until the last character has left the line (BUSY clear).
        .thumb_func
        .global flush
flush:
        ldr     r1, =UART0
1:      ldr     r2, [r1, #UART_FR]
        tst     r2, #0x08
        bne     1b
        bx      lr

@ r0 = a NUL-terminated string.
        .thumb_func
put_str:
        push    {r4, lr}
        mov     r4, r0
1:      ldrb    r0, [r4], #1
        cbz     r0, 2f
        bl      put_char
        b       1b
2:      pop     {r4, pc}

@ A space, then the low r1 hex digits of r0.
        .thumb_func
put_hex:
        push    {r4, r5, r6, lr}
        mov     r4, r0
        lsls    r5, r1, #2
        movs    r0, #' '
        bl      put_char
1:      subs    r5, r5, #4
        lsr     r0, r4, r5
        and     r0, r0, #15
        cmp     r0, #10
        ite     lo
        addlo   r0, r0, #'0'
        addhs   r0, r0, #'a' - 10
        bl      put_char
        cmp     r5, #0
        bne     1b
        pop     {r4, r5, r6, pc}

@ r0 = label, r1 = how many words of `say_values` follow it on the line.
        .thumb_func
        .global put_values
put_values:
        push    {r4, r5, r6, lr}
        mov     r5, r1
        ldr     r6, =say_values
        bl      put_str
1:      cbz     r5, 2f
        ldr     r0, [r6], #4
        movs    r1, #8
        bl      put_hex
        subs    r5, r5, #1
        b       1b
2:      movs    r0, #'\n'
        bl      put_char
        pop     {r4, r5, r6, pc}

@ r0 = label; prints the log and empties it.
        .thumb_func
        .global put_log
put_log:
        push    {r4, r5, r6, lr}
        bl      put_str
        ldr     r4, =log_len
        ldr     r5, [r4]
        ldr     r6, =log_buf
        movs    r0, #0
        str     r0, [r4]
        adds    r5, r5, r6
1:      cmp     r6, r5
        bhs     2f
        ldrb    r0, [r6], #1
        movs    r1, #2
        bl      put_hex
        b       1b
2:      movs    r0, #'\n'
        bl      put_char
        pop     {r4, r5, r6, pc}

@ Prints the closing line, waits for it to leave, lifts every mask and idles.
        .thumb_func
        .global done
done:
        say_line "done"
        bl      flush
        cpsie   i
        cpsie   f
        movs    r0, #0
        msr     basepri, r0
1:      b       1b

@ Prints "armed" and waits for it to leave the line: for images whose run is to stop.
        .thumb_func
        .global armed
armed:
        push    {r4, lr}
        say_line "armed"
        bl      flush
        pop     {r4, pc}

@ r0 = a byte for the exception log (uses r1, r2). The slot is taken before it is written, so a
@ handler that preempts between the two writes its own entry after this one.
        .equ    LOG_SIZE, 64
        .thumb_func
        .global log_append
log_append:
        ldr     r1, =log_len
        ldr     r2, [r1]
        cmp     r2, #LOG_SIZE
        bhs     1f
        adds    r2, r2, #1
        str     r2, [r1]
        ldr     r1, =log_buf - 1
        strb    r0, [r1, r2]
1:      bx      lr

@ As a handler: logs the exception number and returns.
        .thumb_func
        .global log_handler
log_handler:
        mrs     r0, ipsr
        b       log_append

@ As a handler's first instruction (`b capture`, so SP and LR are the entry's): records what
@ `seen` holds and returns from the exception. `capture_from` does the same for a handler that
@ goes on: r0 = its SP at entry, r1 = its EXC_RETURN; it returns to the caller.
        .thumb_func
        .global capture
capture:
        mov     r0, sp
        mov     r1, lr
        .thumb_func
        .global capture_from
capture_from:
        ldr     r2, =seen
        str     r0, [r2, #SEEN_SP]
        str     r1, [r2, #SEEN_LR]
        mrs     r3, msp
        str     r3, [r2, #SEEN_MSP]
        mrs     r3, psp
        str     r3, [r2, #SEEN_PSP]
        mrs     r3, control
        str     r3, [r2, #SEEN_CONTROL]
        mrs     r3, ipsr
        str     r3, [r2, #SEEN_IPSR]
        tst     r1, #4                    @ the frame is on the process stack
        it      ne
        mrsne   r0, psp
        str     r0, [r2, #SEEN_FRAME_AT]
        add     r2, r2, #SEEN_FRAME
        movs    r3, #26
1:      ldr     r12, [r0], #4
        str     r12, [r2], #4
        subs    r3, r3, #1
        bne     1b
        bx      lr

@ As a fault handler: records the fault in `fault`, clears CFSR and HFSR, and resumes at the
@ address `resume` holds (in Thumb state), or where the frame says if it holds 0.
        .thumb_func
        .global record_fault
record_fault:
        tst     lr, #4
        ite     eq
        mrseq   r0, msp
        mrsne   r0, psp
        ldr     r1, =fault
        mrs     r2, ipsr
        str     r2, [r1, #FAULT_EXCEPTION]
        ldr     r3, =CFSR
        ldr     r2, [r3]
        str     r2, [r1, #FAULT_CFSR]
        str     r2, [r3]
        ldr     r2, [r3, #HFSR - CFSR]
        str     r2, [r1, #FAULT_HFSR]
        str     r2, [r3, #HFSR - CFSR]
        ldr     r2, [r3, #MMFAR - CFSR]
        str     r2, [r1, #FAULT_MMFAR]
        ldr     r2, [r3, #BFAR - CFSR]
        str     r2, [r1, #FAULT_BFAR]
        ldr     r2, [r3, #SHCSR - CFSR]
        str     r2, [r1, #FAULT_SHCSR]
        str     lr, [r1, #FAULT_LR]
        ldr     r2, [r0, #24]
        str     r2, [r1, #FAULT_PC]
        ldr     r2, [r0, #28]
        str     r2, [r1, #FAULT_XPSR]
        ldr     r2, [r1, #FAULT_COUNT]
        adds    r2, r2, #1
        str     r2, [r1, #FAULT_COUNT]
        ldr     r2, =resume
        ldr     r2, [r2]
        cbz     r2, 1f
        str     r2, [r0, #24]
        ldr     r2, [r0, #28]
        orr     r2, r2, #0x01000000
        str     r2, [r0, #28]
1:      bx      lr

@ As a fault handler: logs the exception number, then as `record_fault`.
        .thumb_func
        .global log_and_record_fault
log_and_record_fault:
        push    {r4, lr}
        mrs     r0, ipsr
        bl      log_append
        pop     {r4, lr}
        b       record_fault

@ Interrupt controller: r0 = interrupt number (uses r1-r3).
        .thumb_func
        .global irq_enable
irq_enable:
        ldr     r2, =ISER0
        b       irq_bit
        .thumb_func
        .global irq_disable
irq_disable:
        ldr     r2, =ICER0
        b       irq_bit
        .thumb_func
        .global irq_pend
irq_pend:
        ldr     r2, =ISPR0
        b       irq_bit
        .thumb_func
        .global irq_unpend
irq_unpend:
        ldr     r2, =ICPR0
irq_bit:
        lsrs    r3, r0, #5
        add     r2, r2, r3, lsl #2
        and     r0, r0, #31
        movs    r1, #1
        lsls    r1, r1, r0
        str     r1, [r2]
        bx      lr

@ Priorities by word accesses: `irq_priority` r0 = interrupt, `system_priority` r0 = exception
@ number 4-15; r1 = the priority byte (uses r2, r3, r12).
        .thumb_func
        .global system_priority
system_priority:
        ldr     r2, =SHPR1 - 4
        b       1f
        .thumb_func
        .global irq_priority
irq_priority:
        ldr     r2, =IPR0
1:      bic     r3, r0, #3
        add     r2, r2, r3
        and     r3, r0, #3
        lsls    r3, r3, #3
        ldr     r12, [r2]
        movs    r0, #0xFF
        lsls    r0, r0, r3
        bic     r12, r12, r0
        and     r1, r1, #0xFF
        lsls    r1, r1, r3
        orr     r12, r12, r1
        str     r12, [r2]
        bx      lr

@ Timer 0 as one 32-bit timer that interrupts at its time-out, its interrupt enabled at the
@ controller; the gate is opened here.
        .thumb_func
        .global timer0_open
timer0_open:
        ldr     r0, =RCGC1
        ldr     r1, [r0]
        orr     r1, r1, #1 << 16
        str     r1, [r0]
        nop
        nop
        nop
        ldr     r0, =TIMER0
        movs    r1, #0
        str     r1, [r0, #TIMER_CFG]
        movs    r1, #1
        str     r1, [r0, #TIMER_IMR]
        movs    r0, #TIMER0_IRQ
        b       irq_enable

@ Opens timer 0 and starts it: r0 = mode (1 one-shot, 2 periodic), r1 = load.
        .thumb_func
        .global timer0_run
timer0_run:
        push    {r0, r1, r2, lr}
        bl      timer0_open
        pop     {r0, r1, r2, lr}

@ r0 = mode (1 one-shot, 2 periodic), r1 = load: starts timer 0 (stopped before).
        .thumb_func
        .global timer0_start
timer0_start:
        ldr     r2, =TIMER0
        str     r0, [r2, #TIMER_TAMR]
        str     r1, [r2, #TIMER_TAILR]
        movs    r1, #1
        str     r1, [r2, #TIMER_CTL]
        bx      lr

@ Stops timer 0 and clears its time-out.
        .thumb_func
        .global timer0_stop
timer0_stop:
        ldr     r2, =TIMER0
        movs    r1, #0
        str     r1, [r2, #TIMER_CTL]
        .thumb_func
        .global timer0_ack
timer0_ack:
        ldr     r2, =TIMER0
        movs    r1, #1
        str     r1, [r2, #TIMER_ICR]
        bx      lr

@ As timer 0's handler (or called from one): counts the time-out in `ticks` and acknowledges
@ it; r0 = the count.
        .thumb_func
        .global tick
tick:
        ldr     r1, =ticks
        ldr     r0, [r1]
        adds    r0, r0, #1
        str     r0, [r1]
        ldr     r2, =TIMER0
        movs    r1, #1
        str     r1, [r2, #TIMER_ICR]
        bx      lr

@ Sleeps with WFI until `ticks` reaches r0; r0 = how often the loop ran (uses r1-r3).
        .thumb_func
        .global wfi_until
wfi_until:
        movs    r1, #0
        ldr     r2, =ticks
1:      wfi
        adds    r1, r1, #1
        ldr     r3, [r2]
        cmp     r3, r0
        blo     1b
        mov     r0, r1
        bx      lr

        .bss
        .balign 8
        .global seen, fault, resume, say_values, reset_sp, ticks
seen:   .space  SEEN_FRAME + 26 * 4
fault:  .space  FAULT_COUNT + 4
resume: .space  4
reset_sp: .space 4
ticks:  .space  4
say_values: .space 16
log_len: .space 4
log_buf: .space LOG_SIZE
