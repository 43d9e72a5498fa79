// An example image for the simulator, in the everyday style of firmware for the part written at
// register level: the clock at 80 MHz from the PLL (through RCC2, from the internal oscillator),
// PF1 toggled from SysTick every 100 ms, and PF3 following the button on PF4 (pulled up, pressed
// to ground) through GPIO F's interrupt on both edges. No data or bss: nothing to set up at reset.
#include <stdint.h>

namespace {

volatile uint32_t& reg(uint32_t address) {
  return *reinterpret_cast<volatile uint32_t*>(address);
}

constexpr uint32_t RIS = 0x400FE050u, MISC = 0x400FE058u, RCC2 = 0x400FE070u, RCGC2 = 0x400FE108u;
constexpr uint32_t USERCC2 = 1u << 31, DIV400 = 1u << 30, SYSDIV2_AND_LSB = 0x7Fu << 22,
                   PWRDN2 = 1u << 13, BYPASS2 = 1u << 11, OSCSRC2 = 7u << 4, PLL_LOCK = 1u << 6;

constexpr uint32_t PORTF = 0x40025000u;
constexpr uint32_t DIR = 0x400u, IBE = 0x408u, IM = 0x410u, ICR = 0x41Cu, PUR = 0x510u,
                   DEN = 0x51Cu;
constexpr uint32_t LED = 1u << 1, ECHO = 1u << 3, BUTTON = 1u << 4;
// The data register seen through the pins of `mask` only.
constexpr uint32_t data(uint32_t mask) {
  return PORTF + (mask << 2);
}

constexpr uint32_t STCTRL = 0xE000E010u, STRELOAD = 0xE000E014u, STCURRENT = 0xE000E018u;
constexpr uint32_t ISER0 = 0xE000E100u;
constexpr unsigned PORTF_INTERRUPT = 30;

void clockAt80MHz() {
  reg(RCC2) = reg(RCC2) | USERCC2 | BYPASS2;
  // The internal oscillator, the PLL powered, 400 MHz divided by 4 + 1.
  reg(RCC2) = (reg(RCC2) & ~(OSCSRC2 | PWRDN2 | SYSDIV2_AND_LSB)) | (1u << 4) | DIV400 | (4u << 22);
  reg(MISC) = PLL_LOCK;
  while ((reg(RIS) & PLL_LOCK) == 0u) {
  }
  reg(RCC2) = reg(RCC2) & ~BYPASS2;
}

}  // namespace

extern "C" {

[[noreturn]] void reset();
void park();
void sysTick();
void portF();
extern char __STACK_TOP[];

// The SysTick count: every 100 ms.
void sysTick() {
  reg(data(LED)) = reg(data(LED)) ^ LED;
}

void portF() {
  reg(PORTF + ICR) = BUTTON;
  reg(data(ECHO)) = (reg(data(BUTTON)) & BUTTON) != 0u ? ECHO : 0u;
}

void park() {
  for (;;) {
  }
}

void reset() {
  clockAt80MHz();
  reg(RCGC2) = reg(RCGC2) | (1u << 5);
  const uint32_t gates = reg(RCGC2);  // read back: the port answers after it
  (void)gates;
  reg(PORTF + DIR) = LED | ECHO;
  reg(PORTF + PUR) = BUTTON;
  reg(PORTF + DEN) = LED | ECHO | BUTTON;
  reg(data(ECHO)) = ECHO;
  reg(PORTF + IBE) = BUTTON;
  reg(PORTF + ICR) = BUTTON;
  reg(PORTF + IM) = BUTTON;
  reg(ISER0) = 1u << PORTF_INTERRUPT;
  reg(STRELOAD) = 8'000'000u - 1u;
  reg(STCURRENT) = 0u;
  reg(STCTRL) = 7u;  // the system clock, TICKINT, enabled
  for (;;) {
    __asm volatile("wfi");
  }
}

// The vector table: the stack's top, then exceptions 1 to 15 and interrupts 0 to 30.
struct Vectors {
  char* stack;
  void (*handlers[15 + PORTF_INTERRUPT + 1])();
};

__attribute__((section(".vectors"), used)) const Vectors vectors = {
    __STACK_TOP, {reset, park, park,    park, park, park, park, park, park, park, park, park,
                  park,  park, sysTick, park, park, park, park, park, park, park, park, park,
                  park,  park, park,    park, park, park, park, park, park, park, park, park,
                  park,  park, park,    park, park, park, park, park, park, portF}};
}
