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

// Every line feed leaves as carriage return and line feed, whatever produced it. One call of
// UARTCharPut sends both, so its wait loop is in the image once.
void consolePut(char ch) {
  uint32_t base = g_ulConsoleBase;
  if (base == 0) {
    return;  // no console yet
  }
  for (char out = ch == '\n' ? '\r' : ch;; out = ch) {
    UARTCharPut(base, static_cast<unsigned char>(out));
    if (out == ch) {
      return;
    }
  }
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

// Each conversion is sent as the bytes of a string (base 0), one byte as it is (base 256: a NUL
// from %c goes out like any other byte) or a number's digits in base 10 or 16. The digits go out
// from the highest power of the base down, so no buffer holds them and the per-conversion state
// fits in registers: the console prints from handlers on top of thread-mode prints, all on one
// small stack.
extern "C" void UARTprintf(const char* pcString, ...) {
  va_list args;
  va_start(args, pcString);
  for (char ch; (ch = *pcString++) != '\0';) {
    if (ch != '%') {
      consolePut(ch);
      continue;
    }
    // Digits after '%' give a minimum width; a leading zero pads numbers with zeros.
    char fill = *pcString == '0' ? '0' : ' ';
    uint32_t width = 0;  // unsigned, so that an absurd width wraps instead of overflowing
    for (uint32_t digit;
         (digit = static_cast<unsigned char>(ch = *pcString++) - uint32_t{'0'}) <= 9u;) {
      width = width * 10u + digit;
    }
    if (ch == '\0') {
      break;  // a lone '%' at the end: nothing to convert, and nothing past the terminator to read
    }
    // The position of the conversion in this list decides its handling by ranges: 0 and 1 send
    // one byte, 2 to 4 hexadecimal, 5 and 6 decimal, 7 a string, and 8 (not listed) "ERROR".
    // All from 1 to 7 take an argument.
    static const char kConversions[] = "%cpxXuds";
    uint32_t kind = 0;
    while (kConversions[kind] != ch && kConversions[kind] != '\0') {
      ++kind;
    }
    uintptr_t value = kind == 0 ? '%' : reinterpret_cast<uintptr_t>("ERROR");
    if (kind - 1u < 7u) {
      // Each argument is read as the type it is passed as: pointers for %p and %s (on a 64-bit
      // host only the pointer read takes the whole argument), int for %c and %d. On the part all
      // are the same 32-bit read.
      if (kind == 2 || kind == 7) {
        value = reinterpret_cast<uintptr_t>(va_arg(args, void*));
      } else if (kind == 1 || kind == 6) {
        value = static_cast<uint32_t>(va_arg(args, int));
      } else {
        value = va_arg(args, uint32_t);
      }
    }
    uint32_t base = 0;
    if (kind < 7) {
      base = 10;
    }
    if (kind < 5) {
      base = 16;
    }
    if (kind < 2) {
      base = 256;
      value &= 0xFFu;
    }
    // Negating in unsigned arithmetic keeps the most negative value defined.
    bool negative = kind == 6 && static_cast<int32_t>(value) < 0;
    if (negative) {
      value = 0u - static_cast<uint32_t>(value);
    }
    const char* text = reinterpret_cast<const char*>(value);
    uintptr_t power = 1;
    int32_t used = negative;
    if (base == 0) {
      while (text[used] != '\0') {
        ++used;
      }
    } else {
      // Dividing before multiplying keeps the power from overflowing.
      for (++used; value / power >= base; ++used) {
        power *= base;
      }
    }
    if (base == 0 || base > 16) {
      fill = ' ';  // only numbers take zeros
    }
    int32_t pad = static_cast<int32_t>(width - static_cast<uint32_t>(used));
    // Zero fill goes between the sign and the digits, space fill before the sign.
    for (; pad > 0 && fill == ' '; --pad) {
      consolePut(' ');
    }
    if (negative) {
      consolePut('-');
    }
    for (; pad > 0; --pad) {
      consolePut('0');
    }
    if (base == 0) {
      while (*text != '\0') {
        consolePut(*text++);
      }
    } else {
      do {
        uintptr_t digit = value / power;
        consolePut(base > 16 ? static_cast<char>(digit) : "0123456789abcdef"[digit]);
        value -= digit * power;
        power /= base;
      } while (power != 0);
    }
  }
  va_end(args);
}
