@ SHCSR: the fault-handler enables read back as written, and the active bits show every active
@ system handler: SVCall (priority 0x80), preempted by PendSV (0x40), preempted by SysTick (0x20).
        .include "conformance.inc"

@ Each keeps SHCSR as it read it and raises the next.
        handler svc_handler
        peek    r0, SHCSR
        ldr     r1, =reads
        str     r0, [r1]
        poke    ICSR, ICSR_PENDSVSET
        settle
        bx      lr
        handler pendsv_handler
        peek    r0, SHCSR
        ldr     r1, =reads
        str     r0, [r1, #4]
        poke    ICSR, ICSR_PENDSTSET
        settle
        bx      lr
        handler systick_handler
        peek    r0, SHCSR
        ldr     r1, =reads
        str     r0, [r1, #8]
        bx      lr

        variable reads, 12

        .equ    ENABLES, SHCSR_MEMFAULTENA | SHCSR_BUSFAULTENA | SHCSR_USGFAULTENA

        .thumb_func
        .global main
main:
        push    {r4-r8, lr}
        poke    SHPR2, 0x80000000
        poke    SHPR3, 0x20400000
        poke    SHCSR, ENABLES
        peek    r4, SHCSR
        svc     #0
        peek    r5, reads
        peek    r6, reads + 4
        peek    r7, reads + 8
        peek    r8, SHCSR
        poke    SHCSR, 0
        say     "enables", r4
        say     "svcall", r5
        say     "pendsv", r6
        say     "systick", r7
        say     "after", r8
        pop     {r4-r8, pc}
