// Which bridge revision this image is, and everything that differs between revisions, in one place.
// The revision is fixed when the image is built; nothing is configured at run time.
#pragma once

#ifndef BRIDGE_REVISION
#error "BRIDGE_REVISION must be set by the build (3 to 7)"
#endif

inline constexpr int kRevision = BRIDGE_REVISION;
static_assert(kRevision >= 3 && kRevision <= 7, "bridge revisions run from r3 to r7");

// The console receive handler reports each character it drops on a full ring.
inline constexpr bool kReportsFullConsoleRing = kRevision <= 6;
// putSSIReceivedBuffer reports a refused byte.
inline constexpr bool kReportsFullSsiReceiveRing = kRevision == 5 || kRevision == 6;
// main puts the SPI rings' positions on slot 0 (r3 never touches the SPI rings).
inline constexpr bool kUsesSsiRings = kRevision >= 4;
// main flushes the SPI receive FIFO into one word instead of a three-word scratch.
inline constexpr bool kFlushesIntoTempLong = kRevision >= 6;
// r7 switches the loopback on only after the timer runs, then runs its suite and returns.
inline constexpr bool kRunsTestSuite = kRevision == 7;

// What the tick does after clearing its time-out.
enum class TickBody {
  patternThenEcho,    // r3: the s, p, i self-test, then the console ring echoed
  patternThenBuffer,  // r4: the self-test, then the console ring through the transmit ring
  roundTrip,          // r5, r6: the console ring through the SPI port and back
  spiOnly,            // r7: the transmit ring through the SPI port, silently, between dashes
};
inline constexpr TickBody kTickBody = kRevision == 3   ? TickBody::patternThenEcho
                                      : kRevision == 4 ? TickBody::patternThenBuffer
                                      : kRevision == 7 ? TickBody::spiOnly
                                                       : TickBody::roundTrip;
// The round trip opens with the SPI receive flag and heads the read-back with "Received:" (r5).
inline constexpr bool kTracesReadBack = kRevision == 5;
// Frames are read back into a three-word scratch, one word per frame (r5), not into one word.
inline constexpr bool kReadsBackIntoScratchArray = kRevision == 5;
// Each byte printed from the SPI receive ring is followed by the flag, and the tick ends with an
// empty line (r6).
inline constexpr bool kTracesFlagPerByte = kRevision == 6;
