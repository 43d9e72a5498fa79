#!/usr/bin/env python3
"""--profile on an image whose costs the Cortex-M4's instruction timing fixes (fixtures/).

The file is read as speedscope reads it (an evented profile: frames open and close in order, every
close the innermost open frame's) and replayed into calls, self and total clocks per function;
those, and the summary's figures per function and per exception, must be the fixture's.
"""
import json
import os
import re
import subprocess
import tempfile
import unittest

EMULATOR = os.environ["EMULATOR"]
FIXTURE = os.environ["FIXTURE"]
SECONDS = "0.01"
CLOCKS = 160000  # 10 ms of the 16 MHz clock the part runs from at reset

SUMMARY = re.compile(r"profile: (\d+) clocks, ([\d.]+)% busy \((\d+) clocks\); frames in (.+) "
                     r"\(speedscope\)")
EXCEPTION = re.compile(r"profile: exception (\d+): (\d+) entr(?:y|ies); latency min (\d+), mean ([\d.]+), "
                       r"max (\d+) clocks; duration min (\d+), mean ([\d.]+), max (\d+) clocks, "
                       r"([\d.]+)% of it idle")
FUNCTION = re.compile(r"profile: +(\d+) +(\d+) +(\d+) +(\d+)  (.+)")


def replay(profile, names):
    """Calls (frames opened), self and total clocks per function name, from an evented profile."""
    figures = {name: {"calls": 0, "self": 0, "total": 0} for name in names}
    stack, last = [], profile["startValue"]
    for event in profile["events"]:
        at, frame = event["at"], event["frame"]
        if at < last:
            raise AssertionError(f"time goes back at {event}")
        if stack:
            figures[names[stack[-1]]]["self"] += at - last
        last = at
        if event["type"] == "O":
            if frame not in stack:
                figures[names[frame]]["opened"] = at
            stack.append(frame)
            figures[names[frame]]["calls"] += 1
        elif event["type"] == "C":
            if not stack or stack[-1] != frame:
                raise AssertionError(f"{event} closes a frame that is not the innermost")
            stack.pop()
            if frame not in stack:
                figures[names[frame]]["total"] += at - figures[names[frame]].pop("opened")
        else:
            raise AssertionError(f"unknown event {event}")
    if stack:
        raise AssertionError(f"frames left open: {stack}")
    if last != profile["endValue"]:
        raise AssertionError("the last event is not at the profile's end")
    return figures


class KnownCosts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory() as scratch:
            path = os.path.join(scratch, "profile.json")
            cls.run_ = subprocess.run(
                [EMULATOR, FIXTURE, "--seconds", SECONDS, "--strict", "--stats", "--profile", path],
                capture_output=True, text=True, check=False)
            with open(path) as file:
                cls.file = json.load(file)
        cls.lines = [line for line in cls.run_.stderr.splitlines() if line.startswith("profile:")]
        cls.stats = [line for line in cls.run_.stderr.splitlines() if line.startswith("core: ")]
        cls.exceptions = {int(m[1]): m for m in map(EXCEPTION.fullmatch, cls.lines) if m}
        cls.functions = {m[5]: [int(m[i]) for i in range(1, 5)]
                         for m in map(FUNCTION.fullmatch, cls.lines) if m}

    def test_the_run_ends_normally_with_its_summary(self):
        self.assertEqual(self.run_.returncode, 0, self.run_.stderr)
        self.assertTrue(SUMMARY.fullmatch(self.lines[0]), self.lines[0])
        self.assertEqual(sorted(self.exceptions), [35, 36])

    def test_the_file_is_a_speedscope_evented_profile_of_clocks(self):
        self.assertEqual(self.file["$schema"],
                         "https://www.speedscope.app/file-format-schema.json")
        (profile,) = self.file["profiles"]
        self.assertEqual((profile["type"], profile["unit"]), ("evented", "none"))
        self.assertEqual((profile["startValue"], profile["endValue"]), (0, CLOCKS))
        names = [frame["name"] for frame in self.file["shared"]["frames"]]
        for name in ("reset", "leaf", "outer", "tailer", "masked", "counted", "tick", "chained"):
            self.assertIn(name, names)

    def test_calls_and_clocks_per_function(self):
        entries = int(self.exceptions[35][2])
        self.assertGreater(entries, 1)  # once asleep, then while `counted` runs
        self.assertEqual(int(self.exceptions[36][2]), entries)  # each tick pends it once
        # name: calls, self, total (None: whatever the interrupts that came add)
        expected = {
            "outer": (1, 9, 13),
            "tailer": (1, 3, 3),
            "masked": (1, 4, 4),
            "counted": (200, 200 * 4, None),
            "leaf": (7 + entries, (7 + entries) * 4, (7 + entries) * 4),
            # entry 12, own 19, tail-chain 6; plus leaf's 4
            "tick": (entries, entries * 37, entries * 41),
            # own 3, return 10
            "chained": (entries, entries * 13, entries * 13),
            "reset": (1, None, CLOCKS),
        }
        names = [frame["name"] for frame in self.file["shared"]["frames"]]
        replayed = replay(self.file["profiles"][0], names)
        for name, (calls, own, total) in expected.items():
            with self.subTest(function=name):
                summary_calls, summary_self, _, summary_total = self.functions[name]
                self.assertEqual(replayed[name]["calls"], calls)
                self.assertEqual(summary_calls, calls)
                if own is not None:
                    self.assertEqual(replayed[name]["self"], own)
                    self.assertEqual(summary_self, own)
                if total is not None:
                    self.assertEqual(replayed[name]["total"], total)
                    self.assertEqual(summary_total, total)
        self.assertEqual(sum(f["self"] for f in replayed.values()), CLOCKS)

    def test_latency_and_duration_per_exception(self):
        tick, chained = self.exceptions[35], self.exceptions[36]
        # Woken from WFI by the time-out: the architecture's 12 clocks, the least any entry takes.
        self.assertEqual(int(tick[3]), 12)
        # Pended by a store with 6 clocks of tick to go (its own 2, the POP's 4), then the
        # tail-chain's 6: the pending time is the store's start or its end.
        for figure in (chained[3], chained[5]):
            self.assertIn(int(figure), range(10, 13))
        # Own 19 and leaf's 4, then the tail-chain's 6; own 3 and the return's 10.
        self.assertEqual([int(tick[i]) for i in (6, 8)], [29, 29])
        self.assertEqual([int(chained[i]) for i in (6, 8)], [13, 13])
        self.assertEqual(float(tick[9]), 0.0)

    def test_the_busy_share_leaves_out_the_sleep(self):
        summary = SUMMARY.fullmatch(self.lines[0])
        clocks, busy = int(summary[1]), int(summary[3])
        self.assertEqual(clocks, CLOCKS)
        # Only `reset` sleeps; every other clock of every function is busy.
        idle = {name: figures[2] for name, figures in self.functions.items() if figures[2] > 0}
        self.assertEqual(list(idle), ["reset"])
        self.assertEqual(busy, sum(self_ - idle_ for _, self_, idle_, _ in self.functions.values()))
        self.assertAlmostEqual(float(summary[2]), 100 * busy / clocks, places=2)

    def test_stats_count_as_asleep_what_the_profile_counts_idle(self):
        # The run ends in its last WFI: that sleep, to the end, is the longest of all.
        asleep = float(re.search(r", ([\d.]+) of them asleep", self.stats[0])[1])
        busy = int(SUMMARY.fullmatch(self.lines[0])[3])
        self.assertEqual(round(asleep * 16e6), CLOCKS - busy)

    def test_an_unwritable_file_is_refused_before_the_run(self):
        run = subprocess.run([EMULATOR, FIXTURE, "--seconds", SECONDS, "--profile",
                              "/nonexistent/profile.json"], capture_output=True, text=True,
                             check=False)
        self.assertEqual(run.returncode, 2)
        self.assertIn("--profile: cannot write /nonexistent/profile.json", run.stderr)


class WaitSkippedAhead(unittest.TestCase):
    """A poll loop that changes nothing is skipped to the event it waits for; the interrupt that
    event pends is still taken from inside the wait, as on the part."""

    def test_the_latency_is_the_entry_and_at_most_the_instruction_under_way(self):
        with tempfile.TemporaryDirectory() as scratch:
            path = os.path.join(scratch, "profile.json")
            run = subprocess.run([EMULATOR, os.environ["POLL_FIXTURE"], "--seconds", SECONDS,
                                  "--strict", "--profile", path],
                                 capture_output=True, text=True, check=False)
        self.assertEqual(run.returncode, 0, run.stderr)
        tick = {int(m[1]): m for m in map(EXCEPTION.fullmatch, run.stderr.splitlines()) if m}[35]
        self.assertEqual(int(tick[2]), 10)
        # The pass's longest instruction takes 2 clocks: at most 1 of it is left at the time-out.
        self.assertGreaterEqual(int(tick[3]), 12)
        self.assertLessEqual(int(tick[5]), 13)


class ClockRateChanges(unittest.TestCase):
    """The example image runs from the 16 MHz oscillator until its PLL has locked, then at
    80 MHz: clocks are counted at each rate for the time it ran, in the profile and --stats."""

    def test_clocks_are_counted_at_the_rate_of_their_time(self):
        with tempfile.TemporaryDirectory() as scratch:
            path, record = os.path.join(scratch, "profile.json"), os.path.join(scratch, "rec")
            run = subprocess.run([EMULATOR, os.environ["EXAMPLE"], "--seconds", "1", "--strict",
                                  "--stats", "--profile", path, "--record", record],
                                 capture_output=True, text=True, check=False)
            with open(record) as file:
                switch = [float(line.split()[0]) for line in file
                          if line.split()[1:2] == ["write"] and line.rstrip().endswith("RCC2")][-1]
        self.assertEqual(run.returncode, 0, run.stderr)
        expected = round(16e6 * switch) + round(80e6 * (1 - switch))
        stats = re.search(r"\((\d+) clocks\)", run.stderr)
        summary = SUMMARY.search(run.stderr)
        self.assertEqual(int(stats[1]), expected)
        self.assertEqual(int(summary[1]), expected)
        # The bring-up and nine SysTick handlers are a few hundred clocks; a count that jumped
        # when the rate changed would make the clocks before the change thousands.
        self.assertLess(int(summary[3]), 1000)


if __name__ == "__main__":
    unittest.main()
