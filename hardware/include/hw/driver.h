// The firmware's view of the peripheral driver operations. Two implementations sit behind it: the
// register-level layer for the part (hardware/part) and the chip model of the host build
// (sim/, through the native core). Which one an image gets is decided by what CMake links, never
// by the sources.
#pragma once

#include <stdbool.h>
#include <stdint.h>

// ---- Identifier values the bring-up passes to the operations ------------------------------------

// Clock word: main oscillator with a 16 MHz crystal, divider 1, PLL bypassed -> 16 MHz.
inline constexpr uint32_t SYSCTL_CLOCK_MOSC_16MHZ = 0x07803D40u;

// Peripheral identifiers: bits 31:28 pick the gating register, the rest the bit within it.
inline constexpr uint32_t SYSCTL_PERIPH_GPIOA = 0x20000001u;
inline constexpr uint32_t SYSCTL_PERIPH_UART0 = 0x10000001u;
inline constexpr uint32_t SYSCTL_PERIPH_UART1 = 0x10000002u;
inline constexpr uint32_t SYSCTL_PERIPH_UART2 = 0x10000004u;
inline constexpr uint32_t SYSCTL_PERIPH_SSI0 = 0x10000010u;
inline constexpr uint32_t SYSCTL_PERIPH_TIMER0 = 0x10100001u;

// Pin functions: bits 15:8 the pin's field position in the port control register, bits 3:0 the
// function number.
inline constexpr uint32_t PIN_PA2_SSI0CLK = 0x00000802u;
inline constexpr uint32_t PIN_PA3_SSI0FSS = 0x00000C02u;
inline constexpr uint32_t PIN_PA4_SSI0RX = 0x00001002u;
inline constexpr uint32_t PIN_PA5_SSI0TX = 0x00001402u;

// Register bases.
inline constexpr uint32_t GPIOA_BASE = 0x40004000u;
inline constexpr uint32_t SSI0_BASE = 0x40008000u;
inline constexpr uint32_t UART0_BASE = 0x4000C000u;
inline constexpr uint32_t UART1_BASE = 0x4000D000u;
inline constexpr uint32_t UART2_BASE = 0x4000E000u;
inline constexpr uint32_t TIMER0_BASE = 0x40030000u;

// The one register the firmware writes directly: SSI control register 1, bit 0 internal loopback.
inline constexpr uint32_t SSI_CR1_OFFSET = 0x004u;
inline constexpr uint32_t SSI_CR1_LOOPBACK = 0x1u;

// GPIO pin masks.
inline constexpr uint8_t GPIO_PINS_UART0 = 0x03u;  // PA0 receive, PA1 transmit
inline constexpr uint8_t GPIO_PINS_SSI0 = 0x3Cu;   // PA2 to PA5

// Timer.
inline constexpr uint32_t TIMER_A = 0x00FFu;
inline constexpr uint32_t TIMER_B = 0xFF00u;
inline constexpr uint32_t TIMER_CFG_PERIODIC_32 = 0x22u;
inline constexpr uint32_t TIMER_INT_TIMEOUT_A = 0x1u;

// Interrupt numbers are vector-table entry numbers.
inline constexpr uint32_t INT_NUM_UART0 = 21u;
inline constexpr uint32_t INT_NUM_TIMER0A = 35u;

// UART.
inline constexpr uint32_t UART_INT_RX = 0x10u;
inline constexpr uint32_t UART_INT_RX_TIMEOUT = 0x40u;
inline constexpr uint32_t UART_CONFIG_8N1 = 0x60u;

// SSI.
inline constexpr uint32_t SSI_FRAME_MOTO_MODE_0 = 0x0u;  // clock idle low, capture on first edge
inline constexpr uint32_t SSI_MODE_MASTER = 0x0u;
inline constexpr uint32_t SSI_BIT_RATE_1MHZ = 1000000u;
inline constexpr uint32_t SSI_DATA_WIDTH_8 = 8u;

// ---- Operations ---------------------------------------------------------------------------------

extern "C" {

void SysCtlClockSet(uint32_t clockWord);
uint32_t SysCtlClockGet(void);
void SysCtlPeripheralEnable(uint32_t peripheral);
bool SysCtlPeripheralPresent(uint32_t peripheral);

void GPIOPinConfigure(uint32_t pinFunction);
void GPIOPinTypeUART(uint32_t base, uint8_t pins);
void GPIOPinTypeSSI(uint32_t base, uint8_t pins);

void IntEnable(uint32_t interruptNumber);
void IntMasterEnable(void);
void IntMasterDisable(void);

void TimerConfigure(uint32_t base, uint32_t config);
void TimerLoadSet(uint32_t base, uint32_t timer, uint32_t value);
void TimerEnable(uint32_t base, uint32_t timer);
void TimerIntEnable(uint32_t base, uint32_t flags);
void TimerIntClear(uint32_t base, uint32_t flags);

void UARTConfigSetExpClk(uint32_t base, uint32_t clockHz, uint32_t baud, uint32_t config);
void UARTEnable(uint32_t base);
void UARTIntEnable(uint32_t base, uint32_t sources);
uint32_t UARTIntStatus(uint32_t base, bool masked);
void UARTIntClear(uint32_t base, uint32_t sources);
bool UARTCharsAvail(uint32_t base);
int32_t UARTCharGetNonBlocking(uint32_t base);
void UARTCharPut(uint32_t base, unsigned char data);

void SSIConfigSetExpClk(uint32_t base, uint32_t clockHz, uint32_t protocol, uint32_t mode,
                        uint32_t bitRate, uint32_t dataWidth);
void SSIEnable(uint32_t base);
void SSIDataPut(uint32_t base, uint32_t data);
void SSIDataGet(uint32_t base, uint32_t* data);
int32_t SSIDataGetNonBlocking(uint32_t base, uint32_t* data);
bool SSIBusy(uint32_t base);

void FPULazyStackingEnable(void);

}  // extern "C"

// Direct register access and the idle pass: inline on the part, a model call on the host.
#include "hw/access.h"
