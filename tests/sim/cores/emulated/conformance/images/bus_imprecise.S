@ A store to where the part has nothing goes through the write buffer, so its bus error is an
@ imprecise BusFault: CFSR has IMPRECISERR and not BFARVALID, and the stacked PC is past the
@ store, at the latest the instruction after the barrier that waits for it. Being asynchronous,
@ it waits as pending (SHCSR.BUSFAULTPENDED) while a handler of higher priority runs, and is
@ taken when that handler returns. Log: entry n, exit 0x80 + n.
        .include "conformance.inc"

        logging_fault_handler bus_fault_handler

        handler pendsv_handler
        enter_logged
        ldr     r0, =NOTHING
        str     r0, [r0]
        dsb
        peek    r0, SHCSR
        ldr     r1, =pended
        str     r0, [r1]
        leave_logged

        variable pended

        .thumb_func
        .global main
main:
        push    {r4-r7, lr}
        poke    SHCSR, SHCSR_BUSFAULTENA
        resume_at 0
        ldr     r0, =NOTHING
store:  str     r0, [r0]
        nop
        nop
        nop
        nop
        dsb
after_barrier:
        nop
        peek    r4, fault + FAULT_CFSR
        peek    r5, fault + FAULT_PC
        address_of r0, store
        subs    r5, r5, r0
        address_of r1, after_barrier
        subs    r6, r1, r0
        say     "imprecise", r4
        say     "pc-offset", r5, r6
        say_log "order"

        poke    SHPR1, 0x00004000         @ BusFault 0x40 against PendSV 0x00
        poke    SHPR3, 0x00000000
        poke    ICSR, ICSR_PENDSVSET
        settle
        peek    r4, pended
        peek    r5, fault + FAULT_CFSR
        poke    SHCSR, 0
        poke    SHPR1, 0
        say     "pended", r4
        say     "later", r5
        say_log "order"
        pop     {r4-r7, pc}
