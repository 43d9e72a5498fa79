// The console utility: port selection and a small formatter over UARTCharPut. It is firmware code,
// built the same way for the part and for the host model.
#include "hw/console.h"

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "hw/driver.h"

namespace {

// Zero until a console port is set up; output before that is not defined, so it goes nowhere.
uint32_t g_ulConsoleBase;

constexpr uint32_t kConsolePorts = 3;
// UART n sits at UART0_BASE + n * 0x1000 and is gated by bit n of the same gating register.
static_assert(UART1_BASE == UART0_BASE + 0x1000u && UART2_BASE == UART0_BASE + 0x2000u);
static_assert(SYSCTL_PERIPH_UART0 == 0x10000001u && SYSCTL_PERIPH_UART1 == 0x10000002u);
static_assert(SYSCTL_PERIPH_UART2 == 0x10000004u);

// Every line feed leaves as carriage return and line feed, whatever produced it.
void consolePut(char ch) {
  if (ch == '\n') {
    UARTCharPut(g_ulConsoleBase, '\r');
  }
  UARTCharPut(g_ulConsoleBase, static_cast<unsigned char>(ch));
}

}  // namespace

extern "C" void UARTStdioInitExpClk(uint32_t ulPortNum, uint32_t ulBaud) {
  if (ulPortNum >= kConsolePorts) {
    return;
  }
  uint32_t peripheral = 0x10000000u | (1u << ulPortNum);
  if (!SysCtlPeripheralPresent(peripheral)) {
    return;
  }
  uint32_t base = UART0_BASE + (ulPortNum << 12);
  SysCtlPeripheralEnable(peripheral);
  UARTConfigSetExpClk(base, SysCtlClockGet(), ulBaud, UART_CONFIG_8N1);
  UARTEnable(base);
  g_ulConsoleBase = base;
}

extern "C" void UARTStdioInit(uint32_t ulPortNum) {
  UARTStdioInitExpClk(ulPortNum, 115200u);
}

extern "C" void UARTprintf(const char* pcString, ...) {
  if (g_ulConsoleBase == 0) {
    return;
  }
  va_list args;
  va_start(args, pcString);
  for (char ch; (ch = *pcString++) != '\0';) {
    if (ch != '%') {
      consolePut(ch);
      continue;
    }
    // Digits after '%' give a minimum width; a leading zero pads numbers with zeros.
    char fill = *pcString == '0' ? '0' : ' ';
    uint32_t width = 0;
    while (*pcString >= '0' && *pcString <= '9') {
      width = width * 10u + static_cast<uint32_t>(*pcString++ - '0');
    }
    ch = *pcString;
    if (ch == '\0') {
      break;  // a lone '%' at the end: nothing to convert, and nothing past the terminator to read
    }
    ++pcString;

    // Each conversion leaves its bytes in [text, end): a NUL from "%c" is a byte like any other.
    // uintptr_t is the widest value: a pointer on a 64-bit host, 32 bits on the part, so the part
    // never pulls in 64-bit division.
    char buffer[sizeof(uintptr_t) * 3];
    const char* end = buffer + sizeof buffer;
    const char* text = end - 1;
    uintptr_t value = 0;
    uint32_t base = 0;
    char sign = 0;
    switch (ch) {
      case 'c':
        buffer[sizeof buffer - 1] = static_cast<char>(va_arg(args, int));
        break;
      case 's':
        text = va_arg(args, const char*);
        for (end = text; *end != '\0'; ++end) {
        }
        break;
      case '%':
        buffer[sizeof buffer - 1] = '%';
        break;
      case 'p':
        // Read as a pointer, not as a 32-bit word: on the part they are the same, on a 64-bit
        // host only the pointer read takes the whole argument.
        value = reinterpret_cast<uintptr_t>(va_arg(args, void*));
        base = 16;
        break;
      case 'x':
      case 'X':
        value = va_arg(args, uint32_t);
        base = 16;
        break;
      case 'u':
        value = va_arg(args, uint32_t);
        base = 10;
        break;
      case 'd': {
        int32_t number = va_arg(args, int32_t);
        sign = number < 0 ? '-' : 0;
        // Negating in unsigned arithmetic keeps the most negative value defined.
        value = number < 0 ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
        base = 10;
        break;
      }
      default:
        text = "ERROR";
        end = text + 5;
        break;
    }
    if (base != 0) {
      char* digit = buffer + sizeof buffer;
      do {
        *--digit = "0123456789abcdef"[value % base];
        value /= base;
      } while (value != 0);
      text = digit;
    } else {
      fill = ' ';  // only numbers take zeros
    }
    uint32_t used = static_cast<uint32_t>(end - text) + (sign != 0 ? 1u : 0u);
    // Zero fill goes between the sign and the digits, space fill before the sign.
    if (sign != 0 && fill == '0') {
      consolePut(sign);
      sign = 0;
    }
    for (; width > used; --width) {
      consolePut(fill);
    }
    if (sign != 0) {
      consolePut(sign);
    }
    while (text != end) {
      consolePut(*text++);
    }
  }
  va_end(args);
}
