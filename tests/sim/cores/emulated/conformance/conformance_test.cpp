// The emulated core against the ARMv7-M architecture: each image (images/*.S) exercises one rule
// of the exception model, the system control block, alignment, the floating-point context,
// sleep or the exclusive monitor, and prints what it measured on the console. The expectations
// are the manual's (section and rule named on each row); where the manual leaves something
// IMPLEMENTATION DEFINED, an image tests only what the part documents and says so.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "run_program.h"

namespace {

struct Case {
  const char* image;
  // A regular expression for the whole console output; for a run that ends normally, the image's
  // closing "done" line follows it. Mostly plain text: values are 8 hex digits, exception logs 2
  // per entry (exception number n on entry, 0x80 + n on exit where an image logs exits, 00 for a
  // checkpoint in thread mode).
  const char* console;
  int exitCode = 0;
  const char* diagnostics = "";  // searched for in stderr
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.image;
}

const Case kCases[] = {
    // Priorities and masks
    // B1.4.3/B1.5.4: BASEPRI raises the execution priority to its value: equal and lower wait.
    {"basepri", "pending 00000003\norder 12 00 10 11\n"},
    // B5.2.3 MSR: BASEPRI_MAX writes only when it raises the masking; B1.5.4: 3 priority bits.
    {"basepri_max",
     "basepri 00000040\nmax-lower 00000040\nmax-raise 00000020\nmax-zero 00000020\n"
     "max-from-zero 00000060\nimplemented 000000e0\n"},
    // B1.4.3/B1.5.8: FAULTMASK holds back all but NMI; any exception return but NMI's clears it.
    {"faultmask",
     "after-return 00000000\norder 00 10 00 11 91 12 00\nafter-nmi 00000001\nnmi 00 02 00 0e\n"},
    // B5.2.1 CPS: unprivileged it changes nothing; privileged, a `cpsie i` takes what is pending,
    // after a return from a handler too.
    {"cps_unprivileged", "order 01 02 03 03 10 04\n"},
    // B5.2.3 MSR: a lowered PRIMASK/BASEPRI/FAULTMASK releases the interrupt by the ISB after it.
    {"mask_release", "primask 0000000[48]\nbasepri 0000000[48]\nfaultmask 0000000[48]\n"},
    // B1.5.4: with PRIGROUP only the group priority preempts; subpriority alone does not.
    {"prigroup", "aircr fa050500\ngroup5 10 90 11 12 11 92\ngroup7 12 92 11\n"},

    // System control block
    // B3.2 ICSR: PENDSV/PENDST set and clear, NMIPENDSET, VECTACTIVE, VECTPENDING, RETTOBASE.
    {"icsr",
     "pendsvset 1000e000\npendsvclr 00000000\npendstset 0400f000\npendstclr 00000000\n"
     "all-pending 14410000\nirq0 1400f810\nnmi 1400f002\nsystick 1000e80f\npendsv 0000080e\n"
     "after 00000000\norder 10 02 0f 0e\n"},
    // B3.2 SHPR1-3: word accesses; implemented bits 7:5 of each system handler's priority.
    {"shpr", "shpr1 00604020 00e0e0e0\nshpr2 a0000000 e0000000\nshpr3 60400020 e0e000e0\n"},
    // B3.2 SHCSR: enables read back; the active bits of SVCall, PendSV and SysTick when nested.
    {"shcsr",
     "enables 00070000\nsvcall 00070080\npendsv 00070480\nsystick 00070c80\nafter 00070000\n"},
    // B3.2 AIRCR: VECTKEYSTAT reads 0xFA05; a write without VECTKEY 0x05FA is ignored.
    {"aircr",
     "reset fa050000\nkeyless fa050000\nkeyed fa050500\nwrong-key fa050500\nrestored fa050000\n"},
    // B3.2 AIRCR.SYSRESETREQ: a system reset, which leaves SRAM as it was.
    {"sysresetreq", "start 00000001\nstart 00000002\n"},
    // STIR (system control space): writing an interrupt number pends that interrupt.
    {"stir", "ispr 00000004\norder 12\n"},
    // B3.2 VTOR: exception entry reads the vector table where VTOR points.
    {"vtor", "vtor 00000000\norder 10\n"},
    // B1.5.5 reset: SP_main is vector entry 0 with bits 1:0 cleared.
    {"reset_sp", "sp 20000ffc\n"},

    // Exception entry and return
    // B1.5.6/B1.5.7: the eight-word frame; STKALIGN pads a 4 mod 8 stack, xPSR bit 9, undone.
    {"frame",
     "aligned 00000020 f9000000 00000000 00000000\n"
     "words 10101010 11111111 12121212 13131313\nwords 1c1c1c1c 14141414\n"
     "padded 00000024 f9000200 00000000 00000000\n"
     "unpadded 00000020 f9000000 00000000 00000000\n"},
    // B1.5.6/B1.5.8: EXC_RETURN F9/FD/F1; frame on PSP, handler on MSP; nPRIV kept.
    {"exc_return",
     "thread-msp fffffff9\nthread-psp fffffffd 00000020 00000000\nhandler-sp 00000000\n"
     "handler-control 00000000\nthread-control 00000002\nnpriv-handler 00000001\n"
     "npriv-thread 00000003 00000002\nnested fffffff1 0000000e\n"},
    // B1.5.8: a return to thread mode with another exception active is INVPC, LR the bad value.
    {"invpc", "usagefault fffffff9 00040000\norder 0b 0e 06 8b\n"},
    // B1.5: a pending exception is taken at the return without a thread instruction in between.
    {"tail_chain",
     "frame 00000020\nsecond-sp 00000000\nexc-return fffffff9 fffffff9\nthread-steps 00000000\n"
     "order 10 11 00\n"},
    // Tail-chaining's clocks (the part's timing: 6, against 10 to return and 12 to enter).
    {"tail_chain_clocks", "gap 0000000d\n"},
    // The part's instruction timing, a class per line (the timing table; P counted as 1; a
    // divide at its most, 12; IT 1; a barrier 2; a branch taken to the next instruction refills
    // all the same; CBZ over a NOP taken, CBNZ not taken and the NOP run); a delay loop of N
    // passes at 3 clocks a pass, the last falling through: 3N - 1.
    {"timing",
     "alu 00000004\nmovw-movt 00000002\nmultiply 00000003\ndivide 0000000c\nload 00000002\n"
     "load-load 00000003\nload-dependent 00000004\nstore 00000002\nload-store 00000003\n"
     "ldrd 00000003\nstrd 00000003\nldm 00000005\npush-pop 0000000a\nbranch 00000002\n"
     "beq-taken 00000003\nbne-not-taken 00000002\ncbz-taken 00000002\n"
     "cbnz-not-taken 00000002\ncall-return 00000004\ntable-branch 00000003\nit 00000002\n"
     "nop 00000003\nmrs-msr 00000002\ncps 00000002\nbarriers 00000004\nfp 00000002\n"
     "fp-divide 0000000e\nfp-load 00000002\ndelay-100 0000012b\n"},
    // B1.5 late arrival: a higher priority pending during an entry is taken first on its frame.
    {"late_arrival", "late b+l{4,}p+\n"},

    // Faults
    // B3.2 UFSR: UNDEFINSTR, INVSTATE, NOCP, DIVBYZERO (DIV_0_TRP), each precise.
    {"usage_faults",
     "undefinstr 00010000 00000000\nactive 00040008\ninvstate 00020000 00000000 00000000\n"
     "nocp 00080000 00000000\nudiv 02000000 00000000\nsdiv 02000000 00000000\n"
     "untrapped 00000000 00000000 00000000\ncfsr 00000000\n"},
    // A3.2.1: LDRD/STRD/LDM/STM/LDREX/STREX always need alignment; LDR/STR/LDRH only with the trap.
    {"unaligned",
     "ldrd 01000000 00000000\nstrd 01000000 00000000\nldm 01000000 00000000\n"
     "stm 01000000 00000000\nldrex 01000000 00000000\nstrex 01000000 00000000\n"
     "untrapped 05040302 00000403 00000003 00000000\nldr 01000000 00000000\n"
     "str 01000000 00000000\nldrh 01000000 00000000\nstrh 01000000 00000000\n"
     "trapped-byte 00000003 00000000\n"},
    // B3.2 BFSR/BFAR: a load's bus error is precise, BFAR valid, the stacked PC the load.
    {"bus_precise", "busfault 00000005 00008200 40080000 00000000\n"},
    // B3.2 BFSR: a buffered store's bus error is imprecise, BFAR not valid; it waits as pending.
    {"bus_imprecise",
     "imprecise 00000400\npc-offset 0000000[2-9a-e] 0000000e\norder 05\npended 00024400\n"
     "later 00000400\norder 0e 8e 05\n"},
    // B3.2 BFSR, B3.1 XN regions with the MPU off, MMFSR: fetch faults, stacked PC the address.
    {"fetch_faults", "ibuserr 00000005 00000100 20010000\niaccviol 00000004 00000001 40080000\n"},
    // B1.5.4 priority escalation: a fault disabled or without the priority is HardFault, FORCED.
    {"escalation",
     "disabled 00000003 40000000 00010000 00000000\n"
     "in_handler 00000003 40000000 00010000 00000000\n"
     "masked 00000003 40000000 00010000 00000000\n"},
    // B1.5.4 priority escalation: an SVC that cannot be taken is HardFault, not left pending.
    {"svc_escalation",
     "primask 40000000 00000000\norder 03 00\nsame-priority 40000000 00000000\n"
     "order 0e 03 8e 00\n"},
    // B1.5.4 lockup: a fault in the HardFault handler.
    {"lockup_hardfault", "armed\n", 3, "lock"},
    // B1.5.4 lockup: a fault in the NMI handler.
    {"lockup_nmi", "armed\n", 3, "lock"},

    // Floating point
    // B1.5.6/B1.5.7: the 0x68-byte extended frame, EXC_RETURN E9, always 8-aligned; CONTROL bits.
    {"fp_frame",
     "control 00000000 00000004\naligned 00000068 ffffffe9 00000000\n"
     "aligned-control 00000000 00000004\nstacked 3f800000 40000000 03c00000\n"
     "restored 3f800000 03c00000\nbit3 00000004\npadded 0000006c ffffffe9 00000001\n"
     "padded-control 00000000 00000004\n"},
    // B3.2 FPCCR.ASPEN clear: FP use does not set CONTROL.FPCA; the basic frame, EXC_RETURN F9.
    {"fp_aspen0", "control 00000000\nframe 00000020 fffffff9\n"},
    // B3.2 FPCCR/FPCAR/FPDSCR: lazy context save, registers stored at the handler's first FP use.
    {"fp_lazy",
     "frame 00000068 ffffffe9\nfpccr c0000009\nfpcar 00000020\nreserved deadbeef deadbeef\n"
     "stored 3f800000 00000000\nlspact 00000000\nhandler-fpscr 00c00000\n"
     "handler-control 00000004\nthread 3f800000 00000000\n"},

    // Sleep (the part: WFI and WFE wake only for their architected events)
    // B1.5 WFI: one wake-up per interrupt.
    {"wfi_wake", "wakeups 00000005 00000005\n"},
    // B1.5 WFI: with PRIMASK set, a pending enabled interrupt wakes it but is not taken.
    {"wfi_primask", "woken 00000000 00080000\nunmasked 00000001\n"},
    // B1.5 WFE/SEV: a set event register makes WFE go on; a clear one sleeps to an interrupt.
    {"wfe", "after-sev 00000000 00000000\nasleep 00000001 00000000\n"},
    // B3.2 SCR.SEVONPEND: an interrupt turning pending wakes WFE, enabled or not.
    {"sevonpend", "woken 00080000 00000000\n"},
    // B3.2 SCR.SLEEPONEXIT: back to sleep on the return to thread mode.
    {"sleeponexit", "thread 00000001 00000004\n"},

    // Exclusive monitor
    // A3.4: exception entry and return clear the local monitor; so does CLREX.
    {"exclusive",
     "word 00000001 00000002 00000001\nhalf 00000001 00000002 00000001\n"
     "byte 00000001 00000002 00000001\nclrex 00000001\norder 10 10 10\n"},
    // A3.4: the exception's clearing makes a thread LDREX/STREX increment safe against a handler.
    {"exclusive_counter", "lost 00000000\ninterrupted 00000001\n"},

    // Conditional execution
    // A7.3.3 IT: each instruction of the block runs only if its own condition passes, LDRD, MSR,
    // MRS and STREX among them, first, inside or last in the block.
    {"it_run_by_core",
     "ldrd 11111111 22222222 00000033 00000000\nmsr 00000001 00000000 00000000\n"
     "strex 00000000 66666666 00000007\n"
     "fpu-ldrd 11111111 22222222 00000033 00000000\nfpu-msr 00000001 00000000 00000000\n"
     "fpu-strex 00000000 66666666 00000007\n"},

    // Progress: code that can end must be left to run
    // B1.5.4: a handler waits for what a handler of higher priority does.
    {"progress_flag_wait", "ticks 00000001\n"},
    // B1.4.3: a masked poll that opens the mask for one instruction on every pass.
    {"progress_masked_poll", "ticks 00000001\n"},
    // B1.5 WFI: the sleep-wait with PRIMASK set around the check.
    {"progress_sleep_wait", "ticks 00000001\n"},

    // Out of scope
    // B3.5 MPU: not modelled, so enabling it stops the run.
    {"mpu", "armed\n", 3, "not modelled"},
    // A7.3.3 IT with B1.5.14: a fault raised before an instruction of an IT block, which the
    // emulated core cannot hold back (Unicorn runs it), stops the run.
    {"it_fault", "armed\n", 3, "inside an IT block"},
};

class Conformance : public ::testing::TestWithParam<Case> {};

TEST_P(Conformance, PrintsWhatTheArchitectureSays) {
  const Case& c = GetParam();
  const sessions::Run run = sessions::runProgram(
      EMULATOR, {std::string(IMAGE_DIR) + "/" + c.image + ".elf", "--seconds", "1"});
  std::string expected = c.console;
  if (c.exitCode == 0)
    expected += "done\n";
  EXPECT_EQ(run.exitCode, c.exitCode) << run.diagnostics;
  EXPECT_TRUE(std::regex_match(run.console, std::regex(expected))) << "console:\n"
                                                                   << run.console << "expected:\n"
                                                                   << expected << "stderr:\n"
                                                                   << run.diagnostics;
  EXPECT_TRUE(std::regex_search(run.diagnostics, std::regex(c.diagnostics, std::regex::icase)))
      << run.diagnostics;
}

INSTANTIATE_TEST_SUITE_P(Images, Conformance, ::testing::ValuesIn(kCases),
                         [](const auto& tested) { return std::string(tested.param.image); });

}  // namespace
