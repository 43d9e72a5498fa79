// Register map of the part: addresses, offsets and bit masks the register-level layer uses, one
// block per peripheral. Peripheral blocks give offsets from the base the caller passes, because the
// operations take the base as an argument; system control and the core have one instance each and
// give absolute addresses. Freestanding (only <stdint.h>), so a host program can include it as
// well.
#pragma once

#include <stdint.h>

namespace regs {

// ---- System control -----------------------------------------------------------------------------
namespace sysctl {
inline constexpr uint32_t BASE = 0x400FE000u;
inline constexpr uint32_t DC1 = BASE + 0x010u;  // present peripherals beside RCGC0
inline constexpr uint32_t DC2 = BASE + 0x014u;  // beside RCGC1
inline constexpr uint32_t DC4 = BASE + 0x01Cu;  // beside RCGC2
inline constexpr uint32_t RIS = BASE + 0x050u;
inline constexpr uint32_t MISC = BASE + 0x058u;  // a 1 clears its RIS bit
inline constexpr uint32_t RCC = BASE + 0x060u;
inline constexpr uint32_t RCC2 = BASE + 0x070u;
inline constexpr uint32_t RCGC0 = BASE + 0x100u;  // RCGC1 and RCGC2 follow at +4 and +8

inline constexpr uint32_t RIS_PLL_LOCK = 1u << 6;
inline constexpr uint32_t RIS_MOSC_UP = 1u << 8;

inline constexpr uint32_t RCC_MOSCDIS = 1u << 0;
inline constexpr uint32_t RCC_OSCSRC_SHIFT = 4u;
inline constexpr uint32_t RCC_OSCSRC = 3u << RCC_OSCSRC_SHIFT;
inline constexpr uint32_t OSCSRC_MAIN = 0u;
inline constexpr uint32_t OSCSRC_INTERNAL = 1u;
inline constexpr uint32_t OSCSRC_INTERNAL_DIV4 = 2u;
inline constexpr uint32_t OSCSRC_LOW_FREQUENCY = 3u;
inline constexpr uint32_t RCC_XTAL_SHIFT = 6u;
inline constexpr uint32_t RCC_XTAL = 0x1Fu << RCC_XTAL_SHIFT;
inline constexpr uint32_t RCC_BYPASS = 1u << 11;
inline constexpr uint32_t RCC_PWRDN = 1u << 13;
inline constexpr uint32_t RCC_USESYSDIV = 1u << 22;
inline constexpr uint32_t RCC_SYSDIV_SHIFT = 23u;
inline constexpr uint32_t RCC_SYSDIV = 0xFu << RCC_SYSDIV_SHIFT;

inline constexpr uint32_t RCC2_USERCC2 = 1u << 31;
inline constexpr uint32_t RCC2_DIV400 = 1u << 30;
inline constexpr uint32_t RCC2_SYSDIV2 = 0x3Fu << RCC_SYSDIV_SHIFT;  // with SYSDIV2LSB below it
inline constexpr uint32_t RCC2_SYSDIV2LSB = 1u << 22;
// PWRDN2, BYPASS2 and OSCSRC2 (6:4) sit where RCC has PWRDN, BYPASS and OSCSRC (5:4).
inline constexpr uint32_t RCC2_PWRDN2 = RCC_PWRDN;
inline constexpr uint32_t RCC2_BYPASS2 = RCC_BYPASS;
inline constexpr uint32_t RCC2_OSCSRC2 = 7u << RCC_OSCSRC_SHIFT;
inline constexpr uint32_t PLL_HZ = 400000000u;

inline constexpr uint32_t INTERNAL_OSC_HZ = 16000000u;
inline constexpr uint32_t CRYSTAL_HZ = 16000000u;  // the board's crystal
}  // namespace sysctl

// ---- GPIO port (offsets from the port base) -----------------------------------------------------
namespace gpio {
inline constexpr uint32_t PORTA = 0x40004000u;
inline constexpr uint32_t DIR = 0x400u;
inline constexpr uint32_t AFSEL = 0x420u;
inline constexpr uint32_t DR2R = 0x500u;
inline constexpr uint32_t DEN = 0x51Cu;
inline constexpr uint32_t PCTL = 0x52Cu;
inline constexpr uint32_t PCTL_FIELD = 0xFu;  // one field per pin, at bit pin * 4
}  // namespace gpio

// ---- UART (offsets from the UART base) ----------------------------------------------------------
namespace uart {
inline constexpr uint32_t UART0 = 0x4000C000u;
inline constexpr uint32_t DR = 0x000u;
inline constexpr uint32_t FR = 0x018u;
inline constexpr uint32_t IBRD = 0x024u;
inline constexpr uint32_t FBRD = 0x028u;
inline constexpr uint32_t LCRH = 0x02Cu;
inline constexpr uint32_t CTL = 0x030u;
inline constexpr uint32_t IM = 0x038u;
inline constexpr uint32_t RIS = 0x03Cu;
inline constexpr uint32_t MIS = 0x040u;
inline constexpr uint32_t ICR = 0x044u;

inline constexpr uint32_t FR_BUSY = 1u << 3;
inline constexpr uint32_t FR_RXFE = 1u << 4;
inline constexpr uint32_t FR_TXFF = 1u << 5;
inline constexpr uint32_t FR_TXFE = 1u << 7;

inline constexpr uint32_t LCRH_FEN = 0x10u;

inline constexpr uint32_t CTL_UARTEN = 1u << 0;
inline constexpr uint32_t CTL_TXE = 1u << 8;
inline constexpr uint32_t CTL_RXE = 1u << 9;

inline constexpr uint32_t FBRD_BITS = 6u;  // the fractional divisor counts 64ths
}  // namespace uart

// ---- SSI (offsets from the SSI base) ------------------------------------------------------------
namespace ssi {
inline constexpr uint32_t SSI0 = 0x40008000u;
inline constexpr uint32_t CR0 = 0x000u;
inline constexpr uint32_t CR1 = 0x004u;
inline constexpr uint32_t DR = 0x008u;
inline constexpr uint32_t SR = 0x00Cu;
inline constexpr uint32_t CPSR = 0x010u;

inline constexpr uint32_t CR0_SCR_SHIFT = 8u;
inline constexpr uint32_t CR0_SPO_SHIFT = 6u;  // SPH follows at bit 7
inline constexpr uint32_t CR0_DSS = 0xFu;      // data size minus 1

inline constexpr uint32_t CR1_LBM = 1u << 0;
inline constexpr uint32_t CR1_SSE = 1u << 1;
inline constexpr uint32_t CR1_MS = 1u << 2;

inline constexpr uint32_t SR_TFE = 1u << 0;
inline constexpr uint32_t SR_TNF = 1u << 1;
inline constexpr uint32_t SR_RNE = 1u << 2;
inline constexpr uint32_t SR_RFF = 1u << 3;
inline constexpr uint32_t SR_BSY = 1u << 4;

inline constexpr uint32_t CPSR_MIN = 2u;
inline constexpr uint32_t CPSR_MAX = 254u;
inline constexpr uint32_t SCR_MAX = 255u;
}  // namespace ssi

// ---- General-purpose timer (offsets from the timer base) ----------------------------------------
namespace timer {
inline constexpr uint32_t TIMER0 = 0x40030000u;
inline constexpr uint32_t CFG = 0x000u;
inline constexpr uint32_t TAMR = 0x004u;
inline constexpr uint32_t CTL = 0x00Cu;
inline constexpr uint32_t IMR = 0x018u;
inline constexpr uint32_t RIS = 0x01Cu;
inline constexpr uint32_t MIS = 0x020u;
inline constexpr uint32_t ICR = 0x024u;
inline constexpr uint32_t TAILR = 0x028u;

inline constexpr uint32_t CFG_FULL_WIDTH = 0u;
inline constexpr uint32_t TAMR_MODE = 0x3u;  // 1 one-shot, 2 periodic
inline constexpr uint32_t CTL_TAEN = 1u << 0;
inline constexpr uint32_t CTL_TBEN = 1u << 8;
inline constexpr uint32_t SELECT_A = 0x00FFu;
}  // namespace timer

// ---- Core (ARMv7-M system control space) --------------------------------------------------------
namespace core {
inline constexpr uint32_t NVIC_ISER0 = 0xE000E100u;     // one register per 32 interrupts
inline constexpr uint32_t FIRST_INTERRUPT_ENTRY = 16u;  // vector entry of interrupt 0
inline constexpr uint32_t CPACR = 0xE000ED88u;
inline constexpr uint32_t CPACR_FPU_FULL = 0xFu << 20;
inline constexpr uint32_t FPCCR = 0xE000EF34u;
inline constexpr uint32_t FPCCR_LSPEN = 1u << 30;
inline constexpr uint32_t FPCCR_ASPEN = 1u << 31;
}  // namespace core

}  // namespace regs
