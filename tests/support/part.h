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

// The clock through RCC2 and the PLL.
inline constexpr std::uint32_t kDiv400 = 1u << 30, kSysDiv2Lsb = 1u << 22, kPwrDn2 = 1u << 13,
                               kBypass2 = 1u << 11, kPllLock = 1u << 6;
inline constexpr std::uint32_t kXtalMask = 0x1Fu << 6, kXtal16MHz = 0x15u << 6;
inline constexpr std::uint32_t kUsbPwrDn = 1u << 14;  // beside the fields, set after reset
inline constexpr std::uint32_t kMaxHz = 80'000'000;
// RCC2 handing the clock to the PLL or the source given, with the 400 MHz divided by
// `divisor` + 1 (SYSDIV2 its upper six bits, SYSDIV2LSB its lowest), the PLL powered up.
constexpr std::uint32_t rcc2Div400(std::uint32_t source, unsigned divisor, bool bypass) {
  return kUseRcc2 | kDiv400 | kUsbPwrDn | ((divisor >> 1) << 23) |
         ((divisor & 1u) != 0 ? kSysDiv2Lsb : 0u) | (bypass ? kBypass2 : 0u) | (source << 4);
}
// RCC with the PLL powered up from the internal oscillator, SYSDIV and USESYSDIV as given.
constexpr std::uint32_t rccPll(unsigned sysdiv, bool bypass) {
  return (rcc(kOscInternal, true, sysdiv) & ~(kPwrDn | kBypass)) | (bypass ? kBypass : 0u);
}

// GPIO ports A to F; offsets from a port's base.
inline constexpr std::uint32_t GPIOA = 0x40004000u, AFSEL = GPIOA + 0x420u, DEN = GPIOA + 0x51Cu,
                               PCTL = GPIOA + 0x52Cu;
inline constexpr std::uint32_t kPctlReset = 0x00000011u;  // PA0 and PA1 carry UART0
inline constexpr std::uint32_t kGpioBase[] = {0x40004000u, 0x40005000u, 0x40006000u,
                                              0x40007000u, 0x40024000u, 0x40025000u};
inline constexpr std::uint32_t GPIOC = 0x40006000u, GPIOD = 0x40007000u, GPIOF = 0x40025000u;
inline constexpr std::uint32_t GDIR = 0x400u, GIS = 0x404u, GIBE = 0x408u, GIEV = 0x40Cu,
                               GIM = 0x410u, GRIS = 0x414u, GMIS = 0x418u, GICR = 0x41Cu,
                               GAFSEL = 0x420u, GDR2R = 0x500u, GDR8R = 0x508u, GODR = 0x50Cu,
                               GPUR = 0x510u, GPDR = 0x514u, GDEN = 0x51Cu, GLOCK = 0x520u,
                               GCR = 0x524u, GAMSEL = 0x528u, GPCTL = 0x52Cu;
// DATA at base + (mask << 2): the address bits 9:2 name the pins it reads and writes.
constexpr std::uint32_t gdata(std::uint32_t mask) {
  return mask << 2;
}
inline constexpr std::uint32_t kUnlockKey = 0x4C4F434Bu;
inline constexpr std::uint32_t kGpioInterrupt[] = {0, 1, 2, 3, 4, 30};
// Gates: RCGC2 bit n for port n.
inline constexpr std::uint32_t kGateGpioF = 1u << 5, kGateGpioC = 1u << 2, kGateGpioD = 1u << 3;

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
// Timers 0 to 3 at 0x40030000 + n * 0x1000; offsets from a timer's base.
constexpr std::uint32_t timerBase(unsigned n) {
  return 0x40030000u + n * 0x1000u;
}
inline constexpr std::uint32_t TM_CFG = 0x000u, TM_TAMR = 0x004u, TM_TBMR = 0x008u, TM_CTL = 0x00Cu,
                               TM_IMR = 0x018u, TM_RIS = 0x01Cu, TM_ICR = 0x024u, TM_TAILR = 0x028u,
                               TM_TBILR = 0x02Cu, TM_TAPR = 0x038u, TM_TBPR = 0x03Cu,
                               TM_TAR = 0x048u, TM_TBR = 0x04Cu, TM_TAV = 0x050u, TM_TBV = 0x054u;
inline constexpr std::uint32_t kCfg32 = 0, kCfg16 = 4, kTimeoutB = 1u << 8, kPwmMode = 1u << 3;
// Gates: RCGC1 bits 16 to 19; interrupts of the A and B halves.
constexpr std::uint32_t timerGate(unsigned n) {
  return 1u << (16 + n);
}
inline constexpr unsigned kTimerInterrupts[4][2] = {{19, 20}, {21, 22}, {23, 24}, {35, 36}};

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
inline constexpr std::uint32_t kSleepOnExit = 1u << 1, kSleepDeep = 1u << 2;
inline constexpr std::uint32_t kSvCallActive = 1u << 7;  // SHCSR SVCALLACT
inline constexpr std::uint32_t kVectKey = 0x05FAu << 16, kAircrReads = 0xFA050000u;
inline constexpr std::uint32_t kVectReset = 1u << 0, kSysResetReq = 1u << 2;
inline constexpr std::uint32_t kCpuid = 0x410FC241u;  // Cortex-M4 r0p1
inline constexpr std::uint32_t kCcrReset = 0x200u;    // STKALIGN
inline constexpr std::uint32_t kAspen = 1u << 31, kLspen = 1u << 30;
inline constexpr std::uint32_t kBusFaultEnable = 1u << 17;  // SHCSR BUSFAULTENA
inline constexpr std::uint32_t SHPR3 = 0xE000ED20u, CFSR = 0xE000ED28u;

// SysTick (architecture): exception 15.
inline constexpr std::uint32_t STRELOAD = 0xE000E014u, STCURRENT = 0xE000E018u,
                               STCALIB = 0xE000E01Cu;
inline constexpr std::uint32_t kStEnable = 1u << 0, kStTickInt = 1u << 1, kStSystemClock = 1u << 2,
                               kCountFlag = 1u << 16;
inline constexpr unsigned kSysTickException = 15;
inline constexpr std::uint32_t kSysTickReferenceHz = kInternalHz / 4;

// Bit-band: the alias word of bit `bit` of the byte at `address` (SRAM's first megabyte at
// 0x22000000, the peripherals' at 0x42000000).
constexpr std::uint32_t bitBand(std::uint32_t address, unsigned bit) {
  const std::uint32_t region = address & 0xF0000000u;
  return region + 0x02000000u + (address - region) * 32 + bit * 4;
}

}  // namespace part
