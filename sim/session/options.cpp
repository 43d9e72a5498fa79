/*
 * Converts command-line words into an Options value. parseOptions() walks the arguments once and
 * gives each value to the parser for its form: times become picoseconds, pin drives become port,
 * pin and level, and text or hex becomes raw bytes. Bad input throws UsageError from wherever it
 * is found, so the caller gets either complete options or an exception, not a partial result. Each
 * option is checked by itself; how options combine is left to the code that uses them.
 */
#include "session/options.h"

#include <cmath>
#include <cstdlib>

#include "chip/text.h"

namespace sim::session {

namespace {

// strtod needs a terminated string, hence the copy. The number must use up the whole text, so
// "1.5s" is refused, and so are "inf", "nan" and values that overflow to infinity; "1e-3" is
// accepted.
double parseNumber(std::string_view text, const char* what) {
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(value)) {
    throw UsageError(std::string(what) + ": not a number: '" + copy + "'");
  }
  return value;
}

// "T:REST" -> time and rest.
std::pair<Picos, std::string_view> splitTimed(std::string_view value, const char* option) {
  // Splits at the first colon, so the rest may contain more of them: "0.5:a:b" gives 0.5 s and
  // "a:b". The rest is a view into `value`, whose storage the caller must keep alive.
  const std::size_t colon = value.find(':');
  if (colon == std::string_view::npos) {
    throw UsageError(std::string(option) + " wants T:BYTES, with T in seconds since reset");
  }
  return {parseSeconds(value.substr(0, colon), option), value.substr(colon + 1)};
}

}  // namespace

Picos parseSeconds(std::string_view text, const char* what) {
  const double seconds = parseNumber(text, what);
  if (seconds < 0)
    throw UsageError(std::string(what) + ": time must not be negative");
  // The limit also protects the conversion below: 1e6 s is 1e18 ps, within the roughly 9.2e18 that
  // a 64-bit integer holds.
  if (seconds > 1e6)
    throw UsageError(std::string(what) + ": time too large");
  // Rounds to the nearest picosecond, because a decimal fraction may be stored slightly low and
  // truncation would then lose one.
  return std::llround(seconds * 1e12);
}

PinDrive parsePinDrive(std::string_view text) {
  const auto wrong = [&](const std::string& why) {
    return UsageError("--pin " + std::string(text) + ": " + why +
                      " (PIN=LEVEL@T: a pin PA0 to PF7, a level 0, 1 or z, a time in seconds)");
  };
  const std::size_t equals = text.find('=');
  const std::size_t at = text.find('@');
  if (equals == std::string_view::npos || at == std::string_view::npos || at < equals)
    throw wrong("not PIN=LEVEL@T");
  const std::string_view name = text.substr(0, equals);
  const std::string_view level = text.substr(equals + 1, at - equals - 1);
  PinDrive drive;
  // Clearing bit 0x20 makes a lower-case letter upper-case: 'f' (0x66) becomes 'F' (0x46). The
  // length is tested first so that name[1] exists.
  const char port = name.size() == 3 ? static_cast<char>(name[1] & ~0x20) : '\0';
  if (name.size() != 3 || (name[0] != 'P' && name[0] != 'p') || port < 'A' || port > 'F' ||
      name[2] < '0' || name[2] > '7')
    throw wrong("no pin named '" + std::string(name) + "'");
  // PF4 becomes port 5, pin 4.
  drive.port = static_cast<unsigned>(port - 'A');
  drive.pin = static_cast<unsigned>(name[2] - '0');
  if (level == "0" || level == "1")
    drive.level = level[0] - '0';
  else if (level == "z" || level == "Z")
    drive.level = -1;
  else
    throw wrong("the level is 0, 1 or z, not '" + std::string(level) + "'");
  drive.at = parseSeconds(text.substr(at + 1), "--pin");
  return drive;
}

std::string unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    // Steps on to the character after the backslash, which must exist.
    if (++i == text.size())
      throw UsageError("text ends in a lone backslash");
    switch (const char c = text[i]) {
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      // Takes the one digit only, not an octal number: \012 is a zero byte followed by "12".
      case '0':
        out.push_back('\0');
        break;
      case 'a':
        out.push_back('\a');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'e':
        out.push_back('\x1b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'v':
        out.push_back('\v');
        break;
      case '\\':
      case '\'':
      case '"':
        out.push_back(c);
        break;
      case 'x': {
        // Reads at most two digits, so \x414 is the byte 0x41 followed by the character '4', and
        // \x4g is 0x04 followed by 'g'.
        int value = 0;
        int digits = 0;
        while (digits < 2 && i + 1 < text.size() && hexDigit(text[i + 1]) >= 0) {
          value = value * 16 + hexDigit(text[++i]);
          ++digits;
        }
        if (digits == 0)
          throw UsageError("\\x needs one or two hex digits");
        out.push_back(static_cast<char>(value));
        break;
      }
      default:
        throw UsageError(std::string("unknown escape \\") + c);
    }
  }
  return out;
}

std::string parseHex(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    // The digits of a pair must be adjacent: "61 62" passes, while "6 1" and an odd digit at the
    // end are refused. Empty text gives no bytes.
    if (i + 1 >= text.size() || hexDigit(text[i]) < 0 || hexDigit(text[i + 1]) < 0) {
      throw UsageError("hex bytes are pairs of hex digits, like 616263 or '61 62 63'");
    }
    out.push_back(static_cast<char>(hexDigit(text[i]) * 16 + hexDigit(text[i + 1])));
    i += 2;
  }
  return out;
}

Options parseOptions(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inlineValue;
    if (const std::size_t eq = name.find('=');
        name.rfind("--", 0) == 0 && eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    // Without an inline value this consumes the next argument by advancing the loop's index, so a
    // branch must call it exactly once. That argument is taken even if it looks like an option:
    // "--seconds --stack" fails as not a number.
    auto value = [&]() -> std::string {
      if (inlineValue)
        return *inlineValue;
      if (i + 1 >= args.size())
        throw UsageError(name + " needs a value");
      return args[++i];
    };
    // Refuses an empty name, as in "--vcd=", here rather than when the file is written at the end
    // of the run.
    const auto file = [&] {
      std::string path = value();
      if (path.empty())
        throw UsageError(name + " needs a file name");
      return path;
    };
    if (name == "-h" || name == "--help") {
      // Parsing goes on after --help, so a bad argument later on is still an error.
      options.help = true;
    } else if (name == "--seconds") {
      options.seconds = parseSeconds(value(), "--seconds");
    } else if (name == "--type") {
      // Held in a local because splitTimed() returns a view into it; a temporary would be gone
      // before unescape() reads the text.
      const std::string v = value();
      const auto [at, text] = splitTimed(v, "--type");
      options.typed.push_back(Typed{at, unescape(text)});
    } else if (name == "--type-hex") {
      const std::string v = value();
      const auto [at, text] = splitTimed(v, "--type-hex");
      options.typed.push_back(Typed{at, parseHex(text)});
    } else if (name == "--pin") {
      options.pins.push_back(parsePinDrive(value()));
    } else if (name == "--record") {
      options.record = file();
    } else if (name == "--stack") {
      options.stack = true;
    } else if (name == "--stats") {
      options.statistics = true;
    } else if (name == "--vcd") {
      options.vcd = file();
    } else if (name == "--gdb") {
      const double port = parseNumber(value(), "--gdb");
      // The range is tested before the cast, since converting a double that does not fit an int is
      // undefined. The last test refuses fractions: 80.5 differs from 80.
      if (port < 0 || port > 65535 || port != static_cast<int>(port))
        throw UsageError("--gdb: a TCP port from 1 to 65535 (0: any free one)");
      options.gdb = static_cast<int>(port);
    } else if (name == "--pty") {
      options.pty = true;
    } else if (name == "--strict") {
      options.strict = true;
    } else if (name == "--profile") {
      options.profile = file();
    } else if (name == "--coverage") {
      options.coverage = file();
    } else if (name.rfind('-', 0) == 0) {
      throw UsageError("unknown option " + name);
    } else {
      throw UsageError("unexpected argument '" + name +
                       "' (the image is chosen by the program name)");
    }
  }
  return options;
}

// Kept in step with parseOptions() by hand: an option added there needs its lines here.
std::string usage(std::string_view image) {
  return "usage: tools/sim " + std::string(image) +
         " [--seconds S] [--type T:TEXT]... [--type-hex T:HEX]... [--pin PIN=L@T]...\n"
         "         [--record FILE] [--stack] [--stats] [--vcd FILE] [--gdb PORT] [--pty] "
         "[--strict]\n"
         "         [--profile FILE] [--coverage FILE]\n"
         "  --seconds S        scripted run: ends at S simulated seconds, once the ticks due by\n"
         "                     then have finished; stdout gets exactly the console's bytes\n"
         "  --type T:TEXT      types TEXT on the console at T seconds after reset, at 115200 "
         "baud;\n"
         "                     escapes \\n \\r \\t \\0 \\\\ \\xHH\n"
         "  --type-hex T:HEX   the same with bytes in hex: 616263 or '61 62 63'\n"
         "  --pin PIN=L@T      drives GPIO pin PIN (PA0 to PF7) from outside from T seconds after\n"
         "                     reset on: L is 0 (low), 1 (high) or z (let go), as a button does\n"
         "  --record FILE      writes every register access and event, with its time, to FILE\n"
         "  --stack            at the end, prints the stack's high-water mark and the deepest\n"
         "                     exception nesting (emulated core only)\n"
         "  --stats            at the end, prints what the core executed\n"
         "  --vcd FILE         writes the lines' waveforms (UART0, SSI0, interrupts, exception,\n"
         "                     every GPIO pin) to FILE as a Value Change Dump\n"
         "  --gdb PORT         waits halted at reset for gdb on 127.0.0.1:PORT (emulated core)\n"
         "  --pty              puts the console on a pseudo-terminal and prints its path\n"
         "  --strict           stops the run at every caution of the chip model (what the part\n"
         "                     tolerates: reserved bits, read-only registers, ...) as at a fault\n"
         "  --profile FILE     writes where the clocks went (per function and exception) to FILE\n"
         "                     for speedscope, and prints a summary at the end (emulated core)\n"
         "  --coverage FILE    writes the image's source lines and how often each ran to FILE,\n"
         "                     an lcov tracefile (emulated core)\n"
         "Without --seconds the session is interactive (a terminal on stdin): keys go to the\n"
         "console as typed, Ctrl-] ends it.\n";
}

}  // namespace sim::session
