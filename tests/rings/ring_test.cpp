// The ring rules, checked on every ring this revision carries, with the console receive handler as
// the console ring's producer. Compiled once per revision; kRevision says which.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "chip_fixture.h"
#include "handlers.h"
#include "revision.h"
#include "rings.h"

namespace {

// Index just past the last of the four slots. A position may rest here after slot 3 was used and
// moves to slot 0 on the next access.
constexpr int kParked = 4;

// Which revision prints what on a refused write is stated here, not taken from the firmware.
//
// One ring seen from outside: its producer and consumer as the firmware calls them, its storage
// and positions by slot index, and what a refused write prints in this revision.
struct Ring {
  std::string name;
  std::function<bool(uint8_t)> put;  // true when the byte was stored
  std::function<int()> get;
  // Sets both positions directly, so a test can start from any state without a run of puts and
  // gets.
  std::function<void(int write, int read)> place;
  std::function<int()> writeIndex;
  std::function<int()> readIndex;
  // Reads a slot without consuming it.
  std::function<uint32_t(int slot)> slot;
  std::function<void(uint32_t slot0, uint32_t slot1, uint32_t slot2, uint32_t slot3)> fill;
  volatile uint32_t* flag;  // cleared by a reader that finds the ring empty; null if none
  // The exact console output of a refused write; empty when the refusal is silent.
  std::string refusedMessage;
  // True if the write position stays at 4 after slot 3 is filled, false if it goes straight to 0.
  bool producerParks;
};

void PrintTo(const Ring& ring, std::ostream* out) {
  *out << ring.name;
}

// Here the producer is the real receive handler, so each put travels through the simulated UART
// before it reaches the ring.
Ring consoleRing() {
  return {
      "console",
      [](uint8_t byte) {
        // The handler's result is read from its write position: a stored byte moves it by one
        // slot, or from 3 to 0, while a refused byte leaves it alone. This works because only one
        // byte is offered at a time.
        int before = static_cast<int>(uart0ReceivingNewLocation - uart0DataReceived);
        // The count-and-character constructor also carries a zero byte, which a C string would
        // treat as its end.
        typeOnConsole(std::string(1, static_cast<char>(byte)));
        // Called by hand, because the fixture attaches no vector table through which the interrupt
        // could be taken.
        UART0IntHandler();
        return static_cast<int>(uart0ReceivingNewLocation - uart0DataReceived) != before;
      },
      [] { return getUARTBuffer(0); },
      [](int write, int read) {
        uart0ReceivingNewLocation = &uart0DataReceived[write];
        uart0ReadLocation = &uart0DataReceived[read];
      },
      [] { return static_cast<int>(uart0ReceivingNewLocation - uart0DataReceived); },
      [] { return static_cast<int>(uart0ReadLocation - uart0DataReceived); },
      [](int slot) { return static_cast<uint32_t>(uart0DataReceived[slot]); },
      [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        uart0DataReceived[0] = static_cast<uint8_t>(a);
        uart0DataReceived[1] = static_cast<uint8_t>(b);
        uart0DataReceived[2] = static_cast<uint8_t>(c);
        uart0DataReceived[3] = static_cast<uint8_t>(d);
      },
      &UART0DataWaiting,
      kRevision <= 6 ? "\r\nBuffer hit limit without read.\r\n" : "",
      false,
  };
}

// This producer reports a status, 0 for a stored byte, and the adapter turns it into true.
Ring ssiReceiveRing() {
  return {
      "ssi_receive",
      [](uint8_t byte) { return putSSIReceivedBuffer(0, byte) == 0; },
      [] { return getSSIReceivedBuffer(0); },
      [](int write, int read) {
        ssi0ReceivingNewLocation = &ssi0DataReceived[write];
        ssi0ReadLocation = &ssi0DataReceived[read];
      },
      [] { return static_cast<int>(ssi0ReceivingNewLocation - ssi0DataReceived); },
      [] { return static_cast<int>(ssi0ReadLocation - ssi0DataReceived); },
      [](int slot) { return ssi0DataReceived[slot]; },
      [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        ssi0DataReceived[0] = a;
        ssi0DataReceived[1] = b;
        ssi0DataReceived[2] = c;
        ssi0DataReceived[3] = d;
      },
      &SSI0DataWaiting,
      kRevision == 5 || kRevision == 6 ? "\r\nSSI Buffer hit limit without read.\r\n" : "",
      false,
  };
}

// This producer takes a block and returns how many bytes it stored, so a block of one gives 1 when
// stored and 0 when refused. No flag belongs to this ring.
Ring ssiTransmitRing() {
  return {
      "ssi_transmit",
      [](uint8_t byte) { return putSSITransmitBuffer(0, &byte, 1) == 1; },
      [] { return getSSITransmitBuffer(0); },
      [](int write, int read) {
        ssi0BufferWriteLocation = &ssi0DataToTransfer[write];
        ssi0CurrentSendingLocation = &ssi0DataToTransfer[read];
      },
      [] { return static_cast<int>(ssi0BufferWriteLocation - ssi0DataToTransfer); },
      [] { return static_cast<int>(ssi0CurrentSendingLocation - ssi0DataToTransfer); },
      [](int slot) { return ssi0DataToTransfer[slot]; },
      [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        ssi0DataToTransfer[0] = a;
        ssi0DataToTransfer[1] = b;
        ssi0DataToTransfer[2] = c;
        ssi0DataToTransfer[3] = d;
      },
      nullptr,
      "",
      true,
  };
}

// The rings whose producer and consumer this revision carries.
std::vector<Ring> carriedRings() {
  // Revisions 5 and 6 yield all three rings, revision 4 the console and transmit rings, revision 7
  // the transmit ring alone, and anything below 4 the console ring alone.
  std::vector<Ring> rings;
  if (kRevision != 7) {
    rings.push_back(consoleRing());
  }
  if (kRevision == 5 || kRevision == 6) {
    rings.push_back(ssiReceiveRing());
  }
  if (kRevision >= 4) {
    rings.push_back(ssiTransmitRing());
  }
  return rings;
}

class RingRules : public ::testing::TestWithParam<Ring> {
 protected:
  void SetUp() override {
    resetBridgeState();
    ring().place(0, 0);
  }
  const Ring& ring() const { return GetParam(); }
  // Reads until -1 and so leaves the ring empty. A stored 0xFF does not end the loop early,
  // because it reads back as 255.
  std::vector<int> drain() const {
    std::vector<int> values;
    for (int value; (value = ring().get()) != -1;) {
      values.push_back(value);
    }
    return values;
  }
};

TEST_P(RingRules, FreshRingReadsNothingAndClearsItsFlag) {
  if (ring().flag != nullptr) {
    *ring().flag = 1;
  }
  SSI0DataWaiting = 1;  // the transmit ring must leave every flag alone
  // Read twice because a read of an empty ring must be repeatable: it returns -1 again and leaves
  // the read position at 0.
  EXPECT_EQ(ring().get(), -1);
  EXPECT_EQ(ring().get(), -1);
  if (ring().flag != nullptr) {
    EXPECT_EQ(*ring().flag, 0u);
  } else {
    EXPECT_EQ(SSI0DataWaiting, 1u);
  }
  EXPECT_EQ(ring().readIndex(), 0);
}

// One of the four slots always stays free, since equal positions already stand for empty. After
// three puts the writer is on slot 3 and the slot after it is the reader's slot 0, so the ring is
// full.
TEST_P(RingRules, HoldsThreeAndRefusesTheFourthUntouched) {
  EXPECT_TRUE(ring().put('a'));
  EXPECT_TRUE(ring().put('b'));
  EXPECT_TRUE(ring().put('c'));
  // Drops earlier output, so that the comparison sees only what the refused write prints.
  clearConsoleOutput();
  EXPECT_FALSE(ring().put('d'));
  EXPECT_EQ(consoleOutput(), ring().refusedMessage);
  EXPECT_EQ(ring().writeIndex(), 3);
  EXPECT_EQ(ring().slot(3), 0u) << "a refused byte must not reach the free slot";
  EXPECT_EQ(drain(), (std::vector<int>{'a', 'b', 'c'}));
}

TEST_P(RingRules, ReaderParkedAtFourWithWriterOnThreeIsFull) {
  ring().fill('x', 'y', 'z', 0);
  // A reader at 4 is about to read slot 0, so the writer on 3 has no room, just as if the reader
  // stood on 0. A producer comparing only with index 0 would store here and make a full ring look
  // empty. The drain then reads slots 0 to 2 and stops at the writer.
  ring().place(3, kParked);
  clearConsoleOutput();
  EXPECT_FALSE(ring().put('w'));
  EXPECT_EQ(consoleOutput(), ring().refusedMessage);
  EXPECT_EQ(drain(), (std::vector<int>{'x', 'y', 'z'}));
}

TEST_P(RingRules, ReadingSlotThreeParksAndTheNextReadTakesSlotZero) {
  ring().fill('0', '1', '2', '3');
  ring().place(1, 3);  // slots 3 and 0 unread
  // The reader goes from 3 to 4, not to 0. The next read wraps first, takes slot 0 and ends on 1,
  // where it meets the writer, so the third read finds nothing.
  EXPECT_EQ(ring().get(), '3');
  EXPECT_EQ(ring().readIndex(), kParked);
  EXPECT_EQ(ring().get(), '0');
  EXPECT_EQ(ring().readIndex(), 1);
  EXPECT_EQ(ring().get(), -1);
}

TEST_P(RingRules, WriterOnSlotThreeWrapsItsOwnWay) {
  // An empty ring with both positions on the last slot, so the first put has to cross the end.
  ring().place(3, 3);
  EXPECT_TRUE(ring().put('p'));
  EXPECT_EQ(ring().slot(3), static_cast<uint32_t>('p'));
  // The transmit ring's producer parks and wraps before its next store; the others wrap at once.
  EXPECT_EQ(ring().writeIndex(), ring().producerParks ? kParked : 0);
  // Whether the writer rests on 4 or already on 0, the second byte must land in slot 0 and leave
  // the writer on 1.
  EXPECT_TRUE(ring().put('q'));
  EXPECT_EQ(ring().slot(0), static_cast<uint32_t>('q'));
  EXPECT_EQ(ring().writeIndex(), 1);
  EXPECT_EQ(drain(), (std::vector<int>{'p', 'q'}));
}

TEST_P(RingRules, ByteFFReadsBackAs255AndSlotsKeepOldBytes) {
  // A sign-extended 0xFF would read back as -1 and look like an empty ring. Zero is an ordinary
  // byte too and must not end the reading.
  EXPECT_TRUE(ring().put(0xFF));
  EXPECT_TRUE(ring().put(0x00));
  EXPECT_EQ(ring().slot(0), 0xFFu) << "slots hold the zero-extended byte";
  EXPECT_EQ(drain(), (std::vector<int>{255, 0}));
  // Reading moves only the position. The old byte stays in its slot until a later put overwrites
  // it.
  EXPECT_EQ(ring().slot(0), 0xFFu);
  EXPECT_EQ(ring().slot(1), 0x00u);
}

INSTANTIATE_TEST_SUITE_P(Revision, RingRules, ::testing::ValuesIn(carriedRings()),
                         [](const auto& tested) { return tested.param.name; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RingRules);

// Calls the firmware's functions directly, since the adapters above fix the port at 0 and store
// one byte at a time.
class RingPorts : public ::testing::Test {
 protected:
  void SetUp() override {
    resetBridgeState();
    for (const Ring& ring : carriedRings()) {
      ring.place(0, 0);
    }
  }
};

TEST_F(RingPorts, OnlyPortZeroExists) {
  const uint8_t bytes[] = {'4', '5'};
  ssi0DataToTransfer[0] = 0;
  EXPECT_EQ(getUARTBuffer(1), -1);
  EXPECT_EQ(getSSITransmitBuffer(1), -1);
  EXPECT_EQ(getSSIReceivedBuffer(-1), -1);
  // The two producers refuse in different ways: the transmit side returns a count, hence 0, and
  // the receive side a status, hence -1.
  EXPECT_EQ(putSSITransmitBuffer(1, bytes, 2), 0);
  EXPECT_EQ(putSSIReceivedBuffer(1, '4'), -1);
  EXPECT_EQ(ssi0DataToTransfer[0], 0u);
  EXPECT_EQ(ssi0BufferWriteLocation, &ssi0DataToTransfer[0]);
  EXPECT_EQ(ssi0ReceivingNewLocation, &ssi0DataReceived[0]);
  EXPECT_EQ(SSI0DataWaiting, 0u);
}

TEST_F(RingPorts, TransmitPutStoresWhatFitsAndCountsIt) {
  // Start positions, the bytes offered, how many must be stored, and the ring's contents
  // afterwards.
  struct Case {
    int write, read;
    std::string bytes;
    int stored;
    std::string slots;  // the four slots afterwards
  };
  // The explicit length 4 keeps the zero bytes in the strings. Some literals are split because a
  // digit right after \0 would be read as part of the octal escape. In the second case '4' goes to
  // slot 2 and the writer to 3, whose next slot is the reader's 0, so '5' is refused and the count
  // is 1.
  const Case cases[] = {
      {0, 0, "45", 2, std::string("45\0\0", 4)},
      {2, 0, "45", 1,
       std::string("\0\0"
                   "4\0",
                   4)},  // one slot free: '4' only
      {0, 0, "1234", 3, std::string("123\0", 4)},
      {0, 0, "", 0, std::string(4, '\0')},
      {3, 3, "45", 2,
       std::string("5\0\0"
                   "4",
                   4)},                       // parks after slot 3, wraps for '5'
      {1, 2, "45", 0, std::string(4, '\0')},  // full
  };
  for (const Case& c : cases) {
    // Clears the slots as well, so that the contents compared below come from this case alone.
    resetBridgeState();
    ssi0BufferWriteLocation = &ssi0DataToTransfer[c.write];
    ssi0CurrentSendingLocation = &ssi0DataToTransfer[c.read];
    const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
    EXPECT_EQ(putSSITransmitBuffer(0, data, static_cast<unsigned>(c.bytes.size())), c.stored)
        << "write " << c.write << " read " << c.read << " bytes " << c.bytes;
    std::string slots;
    // Each slot is a whole word holding one byte, so the four slots shrink to a four-character
    // string for the comparison.
    for (uint32_t word : ssi0DataToTransfer) {
      slots.push_back(static_cast<char>(word));
    }
    EXPECT_EQ(slots, c.slots) << "write " << c.write << " read " << c.read;
  }
}

}  // namespace
