// The console formatter against a fake UART that records every byte and the port set-up calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hw/console.h"
#include "hw/driver.h"

namespace {

std::string g_sent;
// Holds one base address per byte sent. The fixture leaves it alone, so the port tests empty it
// right before they print.
std::vector<uint32_t> g_sentTo;
std::vector<std::string> g_calls;
bool g_uart1Present = true;

}  // namespace

// Only what the console utility needs from the driver layer.
extern "C" {
bool SysCtlPeripheralPresent(uint32_t peripheral) {
  return peripheral != SYSCTL_PERIPH_UART1 || g_uart1Present;
}
void SysCtlPeripheralEnable(uint32_t peripheral) {
  g_calls.push_back("enable " + std::to_string(peripheral));
}
uint32_t SysCtlClockGet(void) {
  return 16000000u;
}
void UARTConfigSetExpClk(uint32_t base, uint32_t clockHz, uint32_t baud, uint32_t config) {
  g_calls.push_back("config " + std::to_string(base) + " " + std::to_string(clockHz) + " " +
                    std::to_string(baud) + " " + std::to_string(config));
}
void UARTEnable(uint32_t base) {
  g_calls.push_back("uart enable " + std::to_string(base));
}
void UARTCharPut(uint32_t base, unsigned char data) {
  g_sent.push_back(static_cast<char>(data));
  g_sentTo.push_back(base);
}
}

namespace {

// The call is kept as a lambda because a variadic argument list cannot be stored as plain table
// data.
struct Case {
  const char* name;
  std::function<void()> print;
  std::string expected;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class Formatter : public ::testing::TestWithParam<Case> {
 protected:
  // Printing needs a selected port, and one selection serves the suite because the console utility
  // remembers it. The calls this makes land in g_calls, which is why the port tests clear that
  // list first.
  static void SetUpTestSuite() { UARTStdioInit(0); }
  void SetUp() override { g_sent.clear(); }
};

const char kText[] = "line\nnext";

// Expected strings with a NUL carry an explicit length, since building them from the literal alone
// would stop at the NUL: "[\0]" needs 3. The width counts the sign, so -42 under %05d gives '-',
// two zeros and two digits. 0x141 under %c keeps its low byte 0x41, 'A'. An unknown conversion
// must leave its argument for the next one, so %q%d with 5 ends in 5.
const Case kCases[] = {
    {"plain_text", [] { UARTprintf("Starting!"); }, "Starting!"},
    {"newline_in_format", [] { UARTprintf("a\nb\n"); }, "a\r\nb\r\n"},
    {"newline_from_c", [] { UARTprintf("%c", 10); }, "\r\n"},
    {"newline_from_s", [] { UARTprintf("<%s>", kText); }, "<line\r\nnext>"},
    {"nul_from_c", [] { UARTprintf("[%c]", 0); }, std::string("[\0]", 3)},
    {"c_low_byte", [] { UARTprintf("%c", 0x141); }, "A"},
    {"d_positive", [] { UARTprintf("%d", 97); }, "97"},
    {"d_zero", [] { UARTprintf("%d", 0); }, "0"},
    {"d_negative", [] { UARTprintf("%d", -1); }, "-1"},
    {"d_most_negative", [] { UARTprintf("%d", INT32_MIN); }, "-2147483648"},
    {"u_max", [] { UARTprintf("%u", UINT32_MAX); }, "4294967295"},
    {"u_of_negative", [] { UARTprintf("%u", -1); }, "4294967295"},
    {"x_lower_no_prefix", [] { UARTprintf("%x", 0xBEEFu); }, "beef"},
    {"X_also_lower", [] { UARTprintf("%X", 0xABCu); }, "abc"},
    {"x_zero", [] { UARTprintf("%x", 0u); }, "0"},
    {"p_pointer", [] { UARTprintf("%p", reinterpret_cast<void*>(0x20000104u)); }, "20000104"},
    {"s_string", [] { UARTprintf("%s!", "ok"); }, "ok!"},
    {"s_empty", [] { UARTprintf("[%s]", ""); }, "[]"},
    {"percent", [] { UARTprintf("100%%"); }, "100%"},
    {"unknown_takes_no_argument", [] { UARTprintf("%q%d", 5); }, "ERROR5"},
    {"width_spaces", [] { UARTprintf("[%5d]", 42); }, "[   42]"},
    {"width_zeros", [] { UARTprintf("[%05d]", -42); }, "[-0042]"},
    {"width_hex", [] { UARTprintf("[%08x]", 0x1Fu); }, "[0000001f]"},
    {"width_narrower_than_value", [] { UARTprintf("[%2u]", 12345u); }, "[12345]"},
    {"width_string", [] { UARTprintf("[%4s]", "ab"); }, "[  ab]"},
    {"width_char", [] { UARTprintf("[%3c]", 'a'); }, "[  a]"},
    {"width_percent", [] { UARTprintf("[%3%]"); }, "[  %]"},
    {"width_unknown", [] { UARTprintf("[%7q]"); }, "[  ERROR]"},
    {"zeros_only_for_numbers", [] { UARTprintf("[%03c|%04s|%03%]", 'a', "ab"); }, "[  a|  ab|  %]"},
    {"lone_percent_at_end", [] { UARTprintf("50%"); }, "50"},
    {"several_in_a_row", [] { UARTprintf("%c%c%c%c", 'a', 'b', 0, 0); }, std::string("ab\0\0", 4)},
    {"tick_trace", [] { UARTprintf("(%c)", '0' + 1); }, "(1)"},
    {"banner_line",
     [] { UARTprintf("Memory location: %p  has: %u\n", reinterpret_cast<void*>(0x20000100u), 97); },
     "Memory location: 20000100  has: 97\r\n"},
};

TEST_P(Formatter, SendsExactBytes) {
  GetParam().print();
  EXPECT_EQ(g_sent, GetParam().expected);
}

// Case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Conversions, Formatter, ::testing::ValuesIn(kCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(ConsolePort, Port0ConfiguresUart0At115200And8N1) {
  g_calls.clear();
  UARTStdioInit(0);
  // The clock gate has to open before the port is configured. 1073790976 is 0x4000C000, UART0's
  // base, 16000000 the fake clock and 96 the 8-N-1 setting.
  std::vector<std::string> expected = {"enable 268435457", "config 1073790976 16000000 115200 96",
                                       "uart enable 1073790976"};
  EXPECT_EQ(g_calls, expected);
  g_sentTo.clear();
  UARTprintf("x\n");
  // Two characters make three bytes, because the newline goes out as CR and LF.
  EXPECT_EQ(g_sentTo, (std::vector<uint32_t>{UART0_BASE, UART0_BASE, UART0_BASE}));
}

TEST(ConsolePort, AbsentPortChangesNothing) {
  UARTStdioInit(0);
  g_uart1Present = false;
  g_calls.clear();
  UARTStdioInitExpClk(1, 9600);
  EXPECT_TRUE(g_calls.empty());
  g_sentTo.clear();
  UARTprintf("y");
  EXPECT_EQ(g_sentTo, std::vector<uint32_t>{UART0_BASE}) << "the console must stay on UART0";
  // The flag outlives the test; left false, it would make the next test's switch to UART1 be
  // refused too.
  g_uart1Present = true;
}

TEST(ConsolePort, OtherPortTakesItsBaseAndBaud) {
  g_calls.clear();
  UARTStdioInitExpClk(1, 9600);
  // Index 1 is the config call, after the peripheral enable; at() throws if that call was not
  // made.
  EXPECT_EQ(g_calls.at(1), "config 1073795072 16000000 9600 96");
  g_sentTo.clear();
  UARTprintf("z");
  EXPECT_EQ(g_sentTo, std::vector<uint32_t>{UART1_BASE});
  // Puts the console back on UART0, since the selection persists and the formatter suite selects
  // its port just once.
  UARTStdioInit(0);
}

}  // namespace
