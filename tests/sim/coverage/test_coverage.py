#!/usr/bin/env python3
"""--coverage: the lcov tracefile of a run on the emulated core.

On a fixture whose every line of code says how often it runs, the tracefile must list exactly
those lines with exactly those counts; on bridge-r5, the console's receive handler must run only
when something is typed, and its file must still be listed (with zero counts) when nothing is.
"""
import os
import re
import subprocess
import tempfile
import unittest

EMULATOR = os.environ["EMULATOR"]
FIXTURE = os.environ["FIXTURE"]
FIXTURE_SOURCE = os.environ["FIXTURE_SOURCE"]
IMAGE = os.environ["IMAGE"]
SOURCE_ROOT = os.environ["SOURCE_ROOT"]


def covered(image, *arguments):
    """Runs `image` with --coverage; returns {source path: {line: count}} and the run."""
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "run.info")
        run = subprocess.run([EMULATOR, image, "--strict", *arguments, "--coverage", path],
                             capture_output=True, text=True, check=False)
        files, current, summary = {}, None, {}
        if os.path.exists(path):
            with open(path) as tracefile:
                for line in tracefile.read().splitlines():
                    key, _, value = line.partition(":")
                    if key == "SF":
                        current = files.setdefault(value, {})
                    elif key == "DA":
                        number, count = value.split(",")
                        current[int(number)] = int(count)
                    elif key in ("LF", "LH"):
                        summary.setdefault(key, []).append(int(value))
                    elif line != "end_of_record" and key != "TN":
                        raise AssertionError("not a tracefile line: " + line)
        return files, run, summary


class Fixture(unittest.TestCase):
    def test_every_line_of_code_with_how_often_it_ran(self):
        expected = {}
        with open(FIXTURE_SOURCE) as source:
            for number, text in enumerate(source, start=1):
                said = re.search(r"@ ran (\d+)$", text.rstrip())
                if said:
                    expected[number] = int(said.group(1))
        files, run, summary = covered(FIXTURE, "--seconds", "0.001")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr, "")
        self.assertEqual(list(files), [os.path.normpath(FIXTURE_SOURCE)])
        self.assertEqual(files[os.path.normpath(FIXTURE_SOURCE)], expected)
        self.assertEqual(summary, {"LF": [len(expected)],
                                   "LH": [sum(1 for c in expected.values() if c > 0)]})

    def test_an_image_without_a_line_table_is_refused_before_the_run(self):
        with tempfile.TemporaryDirectory() as scratch:
            stripped = os.path.join(scratch, "stripped.elf")
            subprocess.run(["arm-none-eabi-objcopy", "--strip-debug", FIXTURE, stripped],
                           check=True)
            files, run, _ = covered(stripped, "--seconds", "0.001")
        self.assertEqual(run.returncode, 2)
        self.assertIn("has no DWARF line table", run.stderr)
        self.assertEqual(files, {})


class BridgeImage(unittest.TestCase):
    def test_the_receive_handler_runs_only_when_something_is_typed(self):
        receive = os.path.join(SOURCE_ROOT, "bridge", "uart_rx.cpp")
        quiet, run, _ = covered(IMAGE, "--seconds", "1.5")
        self.assertEqual(run.returncode, 0, run.stderr)
        typed, run, _ = covered(IMAGE, "--seconds", "1.5", "--type", "0.5:ab")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(quiet.keys(), typed.keys())
        for path in typed:
            self.assertTrue(path.startswith(SOURCE_ROOT + os.sep), path)
        self.assertTrue(quiet[receive])
        self.assertEqual(set(quiet[receive].values()), {0})
        self.assertEqual(quiet[receive].keys(), typed[receive].keys())
        self.assertTrue(any(count > 0 for count in typed[receive].values()))


if __name__ == "__main__":
    unittest.main()
