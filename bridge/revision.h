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
