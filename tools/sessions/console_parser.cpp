/*
 * Turns the console text of a simulated run into a Transcript of ticks and ring-full counts.
 * parseTranscript first removes the carriage returns the console added, then moves one Cursor
 * through the text: an optional banner, then ring messages and ticks until the end. The tick
 * function picks the layout for the given revision and shares helpers between layouts. Parsing is
 * strict, so text that does not fit throws with its offset and is not skipped.
 */
#include "console_parser.h"

#include <regex>
#include <stdexcept>

namespace sessions {

namespace {

const std::string kFullConsoleRing = "\nBuffer hit limit without read.\n";
const std::string kFullSsiRing = "\nSSI Buffer hit limit without read.\n";
const std::string kPattern = "Sent:\n  's' 'p' 'i' \nReceived:\n  's' 'p' 'i' ";

// Keeps a reference to the text, not a copy, so the string has to outlive the Cursor. The position
// only moves forward.
class Cursor {
 public:
  explicit Cursor(const std::string& text) : text_(text) {}

  bool atEnd() const { return pos_ == text_.size(); }
  // Near the end compare sees fewer characters than the literal has, which counts as no match.
  bool startsWith(const std::string& literal) const {
    return text_.compare(pos_, literal.size(), literal) == 0;
  }
  // Looks ahead without moving. An offset exactly at the end matches no non-empty literal; beyond
  // it, compare throws std::out_of_range.
  bool startsWithAt(size_t offset, const std::string& literal) const {
    return text_.compare(pos_ + offset, literal.size(), literal) == 0;
  }
  // Moves only on a match, so a caller can try one literal after another.
  bool take(const std::string& literal) {
    if (!startsWith(literal)) {
      return false;
    }
    pos_ += literal.size();
    return true;
  }
  void expect(const std::string& literal) {
    if (!take(literal)) {
      fail("\"" + literal + "\"");
    }
  }
  char byte() {
    if (atEnd()) {
      fail("a byte");
    }
    return text_[pos_++];
  }
  std::string bytes(size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
      out.push_back(byte());
    }
    return out;
  }
  // Takes as many digits as there are and leaves the character after them: "105 " gives 105 and
  // stops at the space.
  unsigned decimal() {
    size_t start = pos_;
    while (!atEnd() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      ++pos_;
    }
    if (start == pos_) {
      fail("a decimal");
    }
    return static_cast<unsigned>(std::stoul(text_.substr(start, pos_ - start)));
  }
  size_t pos() const { return pos_; }
  const std::string& text() const { return text_; }
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("at offset " + std::to_string(pos_) + ": expected " + what +
                             ", found \"" + text_.substr(pos_, 40) + "\"");
  }

 private:
  const std::string& text_;
  size_t pos_ = 0;
};

// "getUARTBuffer: " then each taken byte with its "(1)" or "(0)", then "\n".
void consoleToTransmit(Cursor& in, TickTrace& tick) {
  in.expect("getUARTBuffer: ");
  // A typed line feed is followed by its "(1)", so only the next header ends the list.
  while (!in.startsWith("\ngetSSITransmitBuffer: ")) {
    // The byte is taken before its mark is looked at, so a typed "(" is read correctly. A refused
    // byte goes into both lists: "a(1)b(0)" gives taken "ab" and refused "b".
    char ch = in.byte();
    tick.taken.push_back(ch);
    if (in.take("(0)")) {
      tick.refused.push_back(ch);
    } else {
      in.expect("(1)");
    }
  }
  in.expect("\n");
}

// Each number is one byte followed by a space, the last one too: "72 105 " is sent as "Hi".
void transmitDecimals(Cursor& in, TickTrace& tick) {
  in.expect("getSSITransmitBuffer: ");
  while (!in.startsWith("\n")) {
    tick.sent.push_back(static_cast<char>(in.decimal()));
    in.expect(" ");
  }
  in.expect("\n");
}

// Each dump is four raw bytes that may include line feeds, so they are counted and not searched
// for an end. They are stored in the order console, SSI transmit, SSI receive.
void storageDumps(Cursor& in, TickTrace& tick) {
  in.expect("UART0 Buffer 0-3: ");
  tick.dumps.push_back(in.bytes(4));
  in.expect("\n SSI0 Transmit Buffer 0-3: ");
  tick.dumps.push_back(in.bytes(4));
  in.expect("\n SSI0 Receive Buffer 0-3: ");
  tick.dumps.push_back(in.bytes(4));
  in.expect("\n");
}

// Cannot go below zero, because each refused byte is also in taken. It is valid once
// consoleToTransmit has run for the tick.
size_t deliveredCount(const TickTrace& tick) {
  return tick.taken.size() - tick.refused.size();
}

// What may follow a tick or message: another tick, another message, or the end.
bool atSegmentStart(const Cursor& in, size_t offset, int revision) {
  // The end of the text counts as a start, so that the last tick can be recognised as complete.
  if (in.pos() + offset == in.text().size()) {
    return true;
  }
  if (in.startsWithAt(offset, kFullConsoleRing) || in.startsWithAt(offset, kFullSsiRing)) {
    return true;
  }
  switch (revision) {
    case 3:
    case 4:
      return in.startsWithAt(offset, "Sent:\n");
    case 5:
      return in.startsWithAt(offset, "\nSSI Receive Flag:");
    default:
      return in.startsWithAt(offset, "getUARTBuffer: ");
  }
}

TickTrace tick(Cursor& in, int revision) {
  TickTrace tick;
  switch (revision) {
    case 3: {
      in.expect(kPattern);
      in.expect("\nflag:");
      in.decimal();
      in.expect("\n");
      // At most three bytes come out of the ring, then "\n"; the shortest reading that lands on
      // the start of what comes next is the one.
      for (size_t count = 0;; ++count) {
        // An echoed byte may itself be a line feed, so the first "\n" need not be the closing one.
        // With "\n\nSent:\n" ahead, count 0 fails because another line feed follows, while count 1
        // lands on "Sent:\n" and taken becomes "\n".
        if (count > 3) {
          in.fail("at most three echoed bytes and a line feed");
        }
        if (in.startsWithAt(count, "\n") && atSegmentStart(in, count + 1, revision)) {
          tick.taken = in.bytes(count);
          in.expect("\n");
          break;
        }
      }
      break;
    }
    case 4:
      in.expect(kPattern);
      in.expect("\nSSI flag:0\n");
      consoleToTransmit(in, tick);
      transmitDecimals(in, tick);
      storageDumps(in, tick);
      break;
    case 5:
      in.expect("\nSSI Receive Flag:");
      // The flag's value is checked to be a number and then dropped.
      in.decimal();
      in.expect("\n");
      consoleToTransmit(in, tick);
      transmitDecimals(in, tick);
      storageDumps(in, tick);
      in.expect("\nReceived:\n  \ngetSSIReceivedBuffer: ");
      // The received bytes carry no marks or terminator here, so their number has to come from the
      // bytes delivered in the same tick.
      tick.received = in.bytes(deliveredCount(tick));
      break;
    case 6:
      consoleToTransmit(in, tick);
      transmitDecimals(in, tick);
      storageDumps(in, tick);
      in.expect("getSSIReceivedBuffer: ");
      // In this layout each received byte is followed by "(1)"; any other mark is an error.
      for (size_t i = 0; i < deliveredCount(tick); ++i) {
        tick.received.push_back(in.byte());
        in.expect("(1)");
      }
      in.expect("\n\n");
      break;
    default:
      throw std::invalid_argument("no transcript parser for revision " + std::to_string(revision));
  }
  return tick;
}

}  // namespace

// Drops just the one carriage return directly before a line feed: "\r\r\n" becomes "\r\n". A lone
// carriage return, or one at the very end, stays as data.
std::string undoLineEndings(const std::string& console) {
  std::string out;
  for (size_t i = 0; i < console.size(); ++i) {
    if (console[i] == '\r' && i + 1 < console.size() && console[i + 1] == '\n') {
      continue;  // the carriage return the console put before a line feed
    }
    out.push_back(console[i]);
  }
  return out;
}

Transcript parseTranscript(int revision, const std::string& console) {
  const std::string text = undoLineEndings(console);
  Cursor in(text);
  Transcript transcript;
  // Static, so the expression is compiled once. The addresses and values it prints vary, which is
  // why a fixed literal would not do.
  static const std::regex kBanner(
      "^Starting!\n Memory location: [0-9a-f]+  has: [0-9]+\n"
      "Memory location: [0-9a-f]+  has: [0-9]+\n[0-9a-f]+: [0-9]+\n");
  std::smatch match;
  if (std::regex_search(text, match, kBanner)) {
    transcript.banner = true;
    in.expect(match[0].str());
  }
  // Each round either consumes text or throws, so the loop ends. Ring messages are tried first,
  // since tick would reject them as a bad header. They are only counted; their place between ticks
  // is not kept.
  while (!in.atEnd()) {
    if (in.take(kFullConsoleRing)) {
      ++transcript.fullConsoleRingMessages;
    } else if (in.take(kFullSsiRing)) {
      ++transcript.fullSsiRingMessages;
    } else {
      transcript.ticks.push_back(tick(in, revision));
    }
  }
  return transcript;
}

}  // namespace sessions
