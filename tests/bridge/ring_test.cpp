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

constexpr int kParked = 4;

// Which revision prints what on a refused write is stated here, not taken from the firmware.
//
// One ring seen from outside: its producer and consumer as the firmware calls them, its storage
// and positions by slot index, and what a refused write prints in this revision.
struct Ring {
  std::string name;
  std::function<bool(uint8_t)> put;  // true when the byte was stored
  std::function<int()> get;
  std::function<void(int write, int read)> place;
  std::function<int()> writeIndex;
  std::function<int()> readIndex;
  std::function<uint32_t(int slot)> slot;
  std::function<void(uint32_t slot0, uint32_t slot1, uint32_t slot2, uint32_t slot3)> fill;
  volatile uint32_t* flag;  // cleared by a reader that finds the ring empty; null if none
  std::string refusedMessage;
  bool producerParks;
};

void PrintTo(const Ring& ring, std::ostream* out) {
  *out << ring.name;
}

// A ring over its own globals: the storage and position views are the same for all three.
template <typename Slot>
Ring ringOver(std::string name, volatile Slot (&storage)[kRingSlots],
              volatile Slot* volatile& write, volatile Slot* volatile& read,
              std::function<bool(uint8_t)> put, std::function<int()> get, volatile uint32_t* flag,
              std::string refusedMessage, bool producerParks) {
  return {
      std::move(name),
      std::move(put),
      std::move(get),
      [&storage, &write, &read](int writeSlot, int readSlot) {
        write = &storage[writeSlot];
        read = &storage[readSlot];
      },
      [&storage, &write] { return static_cast<int>(write - storage); },
      [&storage, &read] { return static_cast<int>(read - storage); },
      [&storage](int slot) { return static_cast<uint32_t>(storage[slot]); },
      [&storage](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        const uint32_t values[] = {a, b, c, d};
        for (int slot = 0; slot < kRingSlots; ++slot) {
          storage[slot] = static_cast<Slot>(values[slot]);
        }
      },
      flag,
      std::move(refusedMessage),
      producerParks,
  };
}

Ring consoleRing() {
  return ringOver(
      "console", uart0DataReceived, uart0ReceivingNewLocation, uart0ReadLocation,
      [](uint8_t byte) {
        int before = static_cast<int>(uart0ReceivingNewLocation - uart0DataReceived);
        typeOnConsole(std::string(1, static_cast<char>(byte)));
        UART0IntHandler();
        return static_cast<int>(uart0ReceivingNewLocation - uart0DataReceived) != before;
      },
      [] { return getUARTBuffer(0); }, &UART0DataWaiting,
      kRevision <= 6 ? "\r\nBuffer hit limit without read.\r\n" : "", false);
}

Ring ssiReceiveRing() {
  return ringOver(
      "ssi_receive", ssi0DataReceived, ssi0ReceivingNewLocation, ssi0ReadLocation,
      [](uint8_t byte) { return putSSIReceivedBuffer(0, byte) == 0; },
      [] { return getSSIReceivedBuffer(0); }, &SSI0DataWaiting,
      kRevision == 5 || kRevision == 6 ? "\r\nSSI Buffer hit limit without read.\r\n" : "", false);
}

Ring ssiTransmitRing() {
  return ringOver(
      "ssi_transmit", ssi0DataToTransfer, ssi0BufferWriteLocation, ssi0CurrentSendingLocation,
      [](uint8_t byte) { return putSSITransmitBuffer(0, &byte, 1) == 1; },
      [] { return getSSITransmitBuffer(0); }, nullptr, "", true);
}

// The rings whose producer and consumer this revision carries.
std::vector<Ring> carriedRings() {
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
  void SetUp() override { resetBridgeState(); }
  const Ring& ring() const { return GetParam(); }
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
  EXPECT_EQ(ring().get(), -1);
  EXPECT_EQ(ring().get(), -1);
  if (ring().flag != nullptr) {
    EXPECT_EQ(*ring().flag, 0u);
  } else {
    EXPECT_EQ(SSI0DataWaiting, 1u);
  }
  EXPECT_EQ(ring().readIndex(), 0);
}

TEST_P(RingRules, HoldsThreeAndRefusesTheFourthUntouched) {
  EXPECT_TRUE(ring().put('a'));
  EXPECT_TRUE(ring().put('b'));
  EXPECT_TRUE(ring().put('c'));
  clearConsoleOutput();
  EXPECT_FALSE(ring().put('d'));
  EXPECT_EQ(consoleOutput(), ring().refusedMessage);
  EXPECT_EQ(ring().writeIndex(), 3);
  EXPECT_EQ(ring().slot(3), 0u) << "a refused byte must not reach the free slot";
  EXPECT_EQ(drain(), (std::vector<int>{'a', 'b', 'c'}));
}

TEST_P(RingRules, ReaderParkedAtFourWithWriterOnThreeIsFull) {
  ring().fill('x', 'y', 'z', 0);
  ring().place(3, kParked);
  clearConsoleOutput();
  EXPECT_FALSE(ring().put('w'));
  EXPECT_EQ(consoleOutput(), ring().refusedMessage);
  EXPECT_EQ(drain(), (std::vector<int>{'x', 'y', 'z'}));
}

TEST_P(RingRules, ReadingSlotThreeParksAndTheNextReadTakesSlotZero) {
  ring().fill('0', '1', '2', '3');
  ring().place(1, 3);  // slots 3 and 0 unread
  EXPECT_EQ(ring().get(), '3');
  EXPECT_EQ(ring().readIndex(), kParked);
  EXPECT_EQ(ring().get(), '0');
  EXPECT_EQ(ring().readIndex(), 1);
  EXPECT_EQ(ring().get(), -1);
}

TEST_P(RingRules, WriterOnSlotThreeWrapsItsOwnWay) {
  ring().place(3, 3);
  EXPECT_TRUE(ring().put('p'));
  EXPECT_EQ(ring().slot(3), static_cast<uint32_t>('p'));
  // The transmit ring's producer parks and wraps before its next store; the others wrap at once.
  EXPECT_EQ(ring().writeIndex(), ring().producerParks ? kParked : 0);
  EXPECT_TRUE(ring().put('q'));
  EXPECT_EQ(ring().slot(0), static_cast<uint32_t>('q'));
  EXPECT_EQ(ring().writeIndex(), 1);
  EXPECT_EQ(drain(), (std::vector<int>{'p', 'q'}));
}

TEST_P(RingRules, ByteFFReadsBackAs255AndSlotsKeepOldBytes) {
  EXPECT_TRUE(ring().put(0xFF));
  EXPECT_TRUE(ring().put(0x00));
  EXPECT_EQ(ring().slot(0), 0xFFu) << "slots hold the zero-extended byte";
  EXPECT_EQ(drain(), (std::vector<int>{255, 0}));
  EXPECT_EQ(ring().slot(0), 0xFFu);
  EXPECT_EQ(ring().slot(1), 0x00u);
}

INSTANTIATE_TEST_SUITE_P(Revision, RingRules, ::testing::ValuesIn(carriedRings()),
                         [](const auto& tested) { return tested.param.name; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RingRules);

class RingPorts : public ::testing::Test {
 protected:
  void SetUp() override { resetBridgeState(); }
};

TEST_F(RingPorts, OnlyPortZeroExists) {
  const uint8_t bytes[] = {'4', '5'};
  ssi0DataToTransfer[0] = 0;
  EXPECT_EQ(getUARTBuffer(1), -1);
  EXPECT_EQ(getSSITransmitBuffer(1), -1);
  EXPECT_EQ(getSSIReceivedBuffer(-1), -1);
  EXPECT_EQ(putSSITransmitBuffer(1, bytes, 2), 0);
  EXPECT_EQ(putSSIReceivedBuffer(1, '4'), -1);
  EXPECT_EQ(ssi0DataToTransfer[0], 0u);
  EXPECT_EQ(ssi0BufferWriteLocation, &ssi0DataToTransfer[0]);
  EXPECT_EQ(ssi0ReceivingNewLocation, &ssi0DataReceived[0]);
  EXPECT_EQ(SSI0DataWaiting, 0u);
}

TEST_F(RingPorts, TransmitPutStoresWhatFitsAndCountsIt) {
  struct Case {
    int write, read;
    std::string bytes;
    int stored;
    std::string slots;  // the four slots afterwards
  };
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
    resetBridgeState();
    ssi0BufferWriteLocation = &ssi0DataToTransfer[c.write];
    ssi0CurrentSendingLocation = &ssi0DataToTransfer[c.read];
    const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
    EXPECT_EQ(putSSITransmitBuffer(0, data, static_cast<unsigned>(c.bytes.size())), c.stored)
        << "write " << c.write << " read " << c.read << " bytes " << c.bytes;
    std::string slots;
    for (uint32_t word : ssi0DataToTransfer) {
      slots.push_back(static_cast<char>(word));
    }
    EXPECT_EQ(slots, c.slots) << "write " << c.write << " read " << c.read;
  }
}

}  // namespace
