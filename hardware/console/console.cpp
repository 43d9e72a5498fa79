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

constexpr uint32_t kConsoleBase[] = {UART0_BASE, UART1_BASE, UART2_BASE};
constexpr uint32_t kConsolePeriph[] = {SYSCTL_PERIPH_UART0, SYSCTL_PERIPH_UART1,
                                       SYSCTL_PERIPH_UART2};
constexpr uint32_t kConsolePorts = sizeof(kConsoleBase) / sizeof(kConsoleBase[0]);

// Every line feed leaves as carriage return and line feed, whatever produced it.
void consolePut(char ch) {
  if (ch == '\n') {
    UARTCharPut(g_ulConsoleBase, '\r');
  }
  UARTCharPut(g_ulConsoleBase, static_cast<unsigned char>(ch));
}

void consolePad(uint32_t count, char fill) {
  for (; count != 0; --count) {
    consolePut(fill);
  }
}

// uintptr_t is the widest value any conversion takes: a pointer on a 64-bit host, 32 bits on the
// part, so the part never pulls in 64-bit division.
void consoleNumber(uintptr_t value, uint32_t base, bool negative, uint32_t width, char fill) {
  char digits[sizeof(uintptr_t) * 8 / 3 + 2];
  uint32_t count = 0;
  do {
    digits[count++] = "0123456789abcdef"[value % base];
    value /= base;
  } while (value != 0);
  uint32_t length = count + (negative ? 1u : 0u);
  uint32_t padding = width > length ? width - length : 0u;
  // Zero fill goes between the sign and the digits, space fill before the sign.
  if (fill == ' ') {
    consolePad(padding, fill);
  }
  if (negative) {
    consolePut('-');
  }
  if (fill == '0') {
    consolePad(padding, fill);
  }
  while (count != 0) {
    consolePut(digits[--count]);
  }
}

}  // namespace

extern "C" void UARTStdioInitExpClk(uint32_t ulPortNum, uint32_t ulBaud) {
  if (ulPortNum >= kConsolePorts || !SysCtlPeripheralPresent(kConsolePeriph[ulPortNum])) {
    return;
  }
  uint32_t base = kConsoleBase[ulPortNum];
  SysCtlPeripheralEnable(kConsolePeriph[ulPortNum]);
  UARTConfigSetExpClk(base, SysCtlClockGet(), ulBaud, UART_CONFIG_8N1);
  UARTEnable(base);
  g_ulConsoleBase = base;
}

extern "C" void UARTStdioInit(uint32_t ulPortNum) { UARTStdioInitExpClk(ulPortNum, 115200u); }

extern "C" void UARTprintf(const char* pcString, ...) {
  if (g_ulConsoleBase == 0) {
    return;
  }
  va_list args;
  va_start(args, pcString);
  while (*pcString != '\0') {
    char ch = *pcString++;
    if (ch != '%') {
      consolePut(ch);
      continue;
    }
    char fill = ' ';
    if (*pcString == '0') {
      fill = '0';
    }
    uint32_t width = 0;
    while (*pcString >= '0' && *pcString <= '9') {
      width = width * 10u + static_cast<uint32_t>(*pcString++ - '0');
    }
    ch = *pcString;
    if (ch == '\0') {
      break;  // a lone '%' at the end: nothing to convert, and nothing past the terminator to read
    }
    ++pcString;
    switch (ch) {
      case 'c':
        consolePad(width > 1 ? width - 1 : 0, ' ');
        consolePut(static_cast<char>(va_arg(args, int)));
        break;
      case 'd': {
        int32_t value = va_arg(args, int32_t);
        // Negating in unsigned arithmetic keeps the most negative value defined.
        uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
        consoleNumber(magnitude, 10, value < 0, width, fill);
        break;
      }
      case 'u':
        consoleNumber(va_arg(args, uint32_t), 10, false, width, fill);
        break;
      case 'x':
      case 'X':
        consoleNumber(va_arg(args, uint32_t), 16, false, width, fill);
        break;
      case 'p':
        // Read as a pointer, not as a 32-bit word: on the part they are the same, on a 64-bit
        // host only the pointer read takes the whole argument.
        consoleNumber(reinterpret_cast<uintptr_t>(va_arg(args, void*)), 16, false, width, fill);
        break;
      case 's': {
        const char* text = va_arg(args, const char*);
        size_t length = 0;
        while (text[length] != '\0') {
          ++length;
        }
        consolePad(width > length ? width - static_cast<uint32_t>(length) : 0, ' ');
        while (*text != '\0') {
          consolePut(*text++);
        }
        break;
      }
      case '%':
        consolePut('%');
        break;
      default:
        for (const char* error = "ERROR"; *error != '\0'; ++error) {
          consolePut(*error);
        }
        break;
    }
  }
  va_end(args);
}
