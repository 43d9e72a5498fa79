// The part's register facts as the model's tests use them: written out here from the part's notes
// and, for the reset values the notes leave out, from the part's documented reset state; never
// taken from the model or the firmware, so that a wrong address or bit on either side shows.
#pragma once

#include <cstdint>

namespace part {

// System control.
inline constexpr std::uint32_t RIS = 0x400FE050u, MISC = 0x400FE058u, RCC = 0x400FE060u,
                               RCC2 = 0x400FE070u, RCGC0 = 0x400FE100u, RCGC1 = 0x400FE104u,
                               RCGC2 = 0x400FE108u;
inline constexpr std::uint32_t kRccReset = 0x078E3AD1u, kRcc2Reset = 0x07C06810u;
inline constexpr std::uint32_t kMoscDis = 1u << 0, kBypass = 1u << 11, kPwrDn = 1u << 13,
                               kUseSysDiv = 1u << 22, kUseRcc2 = 1u << 31;
inline constexpr std::uint32_t kOscSrcMask = 3u << 4, kSysDivMask = 0xFu << 23;
inline constexpr std::uint32_t kOscMain = 0, kOscInternal = 1, kOscInternalDiv4 = 2;
inline constexpr std::uint32_t kMoscUp = 1u << 8;
inline constexpr std::uint32_t kInternalHz = 16'000'000, kCrystalHz = 16'000'000;
// Gates: RCGC1 bits of UART0..2, SSI0, timer 0; RCGC2 bit 0 GPIO A.
inline constexpr std::uint32_t kGateUart0 = 1u << 0, kGateUart1 = 1u << 1, kGateSsi0 = 1u << 4,
                               kGateTimer0 = 1u << 16, kGateGpioA = 1u << 0;
// A peripheral answers this many system clocks after its gate opens.
inline constexpr unsigned kGateDelayClocks = 3;

// RCC with the given source and divider over its reset value, the PLL bypassed and off.
constexpr std::uint32_t rcc(std::uint32_t source, bool moscOff, unsigned sysdiv = 0) {
  std::uint32_t value = (kRccReset & ~(kMoscDis | kOscSrcMask | kSysDivMask | kUseSysDiv)) |
                        (source << 4) | (moscOff ? kMoscDis : 0u);
  if (sysdiv != 0)
    value |= kUseSysDiv | (sysdiv << 23);
  return value;
}

// GPIO port A.
inline constexpr std::uint32_t GPIOA = 0x40004000u, AFSEL = GPIOA + 0x420u, DEN = GPIOA + 0x51Cu,
                               PCTL = GPIOA + 0x52Cu;
inline constexpr std::uint32_t kPctlReset = 0x00000011u;  // PA0 and PA1 carry UART0

// UART n at 0x4000C000 + n * 0x1000.
inline constexpr std::uint32_t UART0 = 0x4000C000u, UART1 = 0x4000D000u;
inline constexpr std::uint32_t UDR = 0x000u, URSR = 0x004u, UFR = 0x018u, IBRD = 0x024u,
                               FBRD = 0x028u, LCRH = 0x02Cu, UCTL = 0x030u, UIFLS = 0x034u,
                               UIM = 0x038u, URIS = 0x03Cu, UMIS = 0x040u, UICR = 0x044u;
inline constexpr std::uint32_t kBusy = 1u << 3, kRxEmpty = 1u << 4, kRxFull = 1u << 6,
                               kTxEmpty = 1u << 7;
inline constexpr std::uint32_t kLcrh8N1Fifo = 0x70u, kLcrh8N1 = 0x60u, kFen = 0x10u,
                               kSendBreak = 0x01u;
// Interrupt sources: the ones the part has (IM, RIS, MIS, ICR).
inline constexpr std::uint32_t kUartSources = 0x17F2u, kUartClearToSendInt = 1u << 1,
                               kUartRxTimeoutInt = 1u << 6;
inline constexpr std::uint32_t kUartLoopback = 1u << 7;  // CTL LBE
inline constexpr std::uint32_t kUartCtlReset = 0x300u, kUartIflsReset = 0x12u;
inline constexpr std::uint32_t kUartEn = 1u << 0, kTxe = 1u << 8, kRxe = 1u << 9;
inline constexpr std::uint32_t kUartOn = kUartEn | kTxe | kRxe;
inline constexpr std::uint32_t kOverrunInt = 1u << 10, kOverrunError = 1u << 3;
inline constexpr unsigned kUartFifoDepth = 16;

// SSI0.
inline constexpr std::uint32_t SSI0 = 0x40008000u, CR0 = SSI0, CR1 = SSI0 + 0x004u,
                               SDR = SSI0 + 0x008u, SR = SSI0 + 0x00Cu, CPSR = SSI0 + 0x010u,
                               SIM = SSI0 + 0x014u, SRIS = SSI0 + 0x018u, SMIS = SSI0 + 0x01Cu,
                               SICR = SSI0 + 0x020u;
inline constexpr std::uint32_t kLoopback = 1u << 0, kSse = 1u << 1, kMasterSlave = 1u << 2,
                               kEndOfTransmission = 1u << 4;
inline constexpr std::uint32_t kTxNotFull = 1u << 1, kRxNotEmpty = 1u << 2, kSsiRxOverrun = 1u << 0,
                               kSsiRxTimeout = 1u << 1;
inline constexpr std::uint32_t kSsiSrReset = 0x3u, kSsiRisReset = 0x8u;  // transmit FIFO empty
inline constexpr unsigned kSsiFifoDepth = 8;
constexpr std::uint32_t cr0(unsigned bits, unsigned scr) {
  return (scr << 8) | (bits - 1u);
}

// Timer 0.
inline constexpr std::uint32_t TIMER0 = 0x40030000u, TCFG = TIMER0, TAMR = TIMER0 + 0x004u,
                               TCTL = TIMER0 + 0x00Cu, TIMR = TIMER0 + 0x018u,
                               TRIS = TIMER0 + 0x01Cu, TICR = TIMER0 + 0x024u,
                               TAILR = TIMER0 + 0x028u, TAR = TIMER0 + 0x048u,
                               TAV = TIMER0 + 0x050u;
inline constexpr std::uint32_t kOneShot = 1, kPeriodic = 2, kCapture = 3, kCountUp = 1u << 4,
                               kTaEn = 1u << 0, kTbEn = 1u << 8, kTimeoutA = 1u << 0;
inline constexpr std::uint32_t kTimerSources = 0x0F1Fu;

// Interrupt controller: interrupt k is bit k % 32 of register k / 32.
inline constexpr std::uint32_t ICTR = 0xE000E004u, ISER0 = 0xE000E100u, ICER0 = 0xE000E180u,
                               ISPR0 = 0xE000E200u, ICPR0 = 0xE000E280u, IPR0 = 0xE000E400u,
                               STIR = 0xE000EF00u;
inline constexpr unsigned kTimer0AInterrupt = 19;
// Interrupts 0 to 138, without 64-67, 72-91 and 115; ICTR reports 5 registers of 32 lines.
inline constexpr unsigned kInterruptBanks = 5;
inline constexpr std::uint32_t kBank2Lines = 0xF00000F0u, kBank3Lines = 0xFFF7FFFFu,
                               kBank4Lines = 0x000007FFu;

// System control block and floating-point unit (architecture).
inline constexpr std::uint32_t CPUID = 0xE000ED00u, ICSR = 0xE000ED04u, AIRCR = 0xE000ED0Cu,
                               SCR = 0xE000ED10u, CCR = 0xE000ED14u, SHCSR = 0xE000ED24u,
                               CPACR = 0xE000ED88u, FPCCR = 0xE000EF34u, FPDSCR = 0xE000EF3Cu,
                               STCTRL = 0xE000E010u, DEMCR = 0xE000EDFCu;
inline constexpr std::uint32_t MPU_CTRL = 0xE000ED94u, MPU_RNR = 0xE000ED98u;
inline constexpr std::uint32_t DWT_CTRL = 0xE0001000u, DWT_CYCCNT = 0xE0001004u;
inline constexpr std::uint32_t kTrcena = 1u << 24, kCycCntEna = 1u << 0, kPcSampleEna = 1u << 12;
inline constexpr std::uint32_t kDwtCtrlReset = 0x40000000u;  // NUMCOMP: four comparators
inline constexpr std::uint32_t kPendSvSet = 1u << 28, kPendSvClear = 1u << 27;
inline constexpr std::uint32_t kSleepDeep = 1u << 2;
inline constexpr std::uint32_t kSvCallActive = 1u << 7;  // SHCSR SVCALLACT
inline constexpr std::uint32_t kVectKey = 0x05FAu << 16, kAircrReads = 0xFA050000u;
inline constexpr std::uint32_t kVectReset = 1u << 0, kSysResetReq = 1u << 2;
inline constexpr std::uint32_t kCpuid = 0x410FC241u;  // Cortex-M4 r0p1
inline constexpr std::uint32_t kCcrReset = 0x200u;    // STKALIGN
inline constexpr std::uint32_t kAspen = 1u << 31, kLspen = 1u << 30;
inline constexpr std::uint32_t kBusFaultEnable = 1u << 17;  // SHCSR BUSFAULTENA

}  // namespace part
