#!/usr/bin/env python3
"""The size gate against a budget file of its own: it fails on growth and passes otherwise, and its
update never raises a record unless told to.

The images here are stand-ins: text files holding the section table that a stand-in size tool
prints, so each case states its figures in one line.
"""
import contextlib
import io
import os
import stat
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import size_report  # noqa: E402

# Prints a file's "name size addr" lines the way `size -A -d` lays them out.
FAKE_SIZE = f"""#!{sys.executable}
import sys
path = sys.argv[-1]
print(path + "  :")
print("section  size  addr")
print(open(path).read(), end="")
print("Total  0")
"""

RECORDED = "# image flash ram\nbridge-r5  3000  72\nflagwait-demo  1500  8\n"


class Gate(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.work = self._dir.name
        self.size_tool = os.path.join(self.work, "fake-size")
        with open(self.size_tool, "w") as f:
            f.write(FAKE_SIZE)
        os.chmod(self.size_tool, stat.S_IRWXU)
        self.budget = os.path.join(self.work, "budget.txt")
        with open(self.budget, "w") as f:
            f.write(RECORDED)

    def tearDown(self):
        self._dir.cleanup()

    def image(self, name, flash, ram):
        """A stand-in ELF whose flash is split over table, code and initial data, and RAM over
        .data and .bss, so the sums are what is tested."""
        path = os.path.join(self.work, name + ".elf")
        data = 4
        with open(path, "w") as f:
            f.write(f".isr_vector 620 0\n.text {flash - 620 - data} 620\n.stack 256 536870912\n"
                    f".data {data} 536871168\n.bss {ram - data} 536871172\n.comment 38 0\n")
        return path

    def gate(self, *args):
        out = io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(out):
            status = size_report.main(["--size", self.size_tool, "--budget", self.budget] + list(args))
        return status, out.getvalue()

    def recorded(self):
        return size_report.read_budget(self.budget)

    def test_check_fails_on_growth_and_passes_otherwise(self):
        cases = [
            # (bridge-r5 flash, ram, passes, text the output must hold; None: no remark at all)
            (3000, 72, True, None),
            (2990, 72, True, "bridge-r5 flash is 2990, recorded 3000: lower the record"),
            (3000, 60, True, "bridge-r5 ram is 60, recorded 72: lower the record"),
            (3001, 72, False, "bridge-r5 flash grew to 3001, recorded 3000"),
            (2900, 76, False, "bridge-r5 ram grew to 76, recorded 72"),
        ]
        for flash, ram, passes, text in cases:
            with self.subTest(flash=flash, ram=ram):
                status, out = self.gate("--check", self.image("bridge-r5", flash, ram),
                                        self.image("flagwait-demo", 1500, 8))
                self.assertEqual(status, 0 if passes else 1, out)
                if text is None:
                    self.assertNotIn("size_report:", out)
                else:
                    self.assertIn(text, out)

    def test_check_fails_for_an_image_without_a_record(self):
        status, out = self.gate("--check", self.image("bridge-r6", 1000, 8))
        self.assertEqual(status, 1)
        self.assertIn("bridge-r6 has no recorded figure", out)

    def test_table_shows_figures_against_goals(self):
        status, out = self.gate(self.image("bridge-r5", 3000, 100), self.image("flagwait-demo", 1300, 8))
        self.assertEqual(status, 0)
        row = [line.split() for line in out.splitlines() if line.startswith("bridge-r5")][0]
        self.assertEqual(row[:8], ["bridge-r5", "3000", "2048", "3000", "100", "96", "72", "256"])
        self.assertIn("flash 952 over goal; RAM 4 over goal", out)
        demo = [line for line in out.splitlines() if line.startswith("flagwait-demo")][0]
        self.assertNotIn("over goal", demo)

    def test_update_lowers_and_refuses_to_raise(self):
        status, _out = self.gate("--update", self.image("bridge-r5", 2900, 70))
        self.assertEqual(status, 0)
        self.assertEqual(self.recorded()["bridge-r5"], {"flash": 2900, "ram": 70})
        self.assertEqual(self.recorded()["flagwait-demo"], {"flash": 1500, "ram": 8})

        status, out = self.gate("--update", self.image("bridge-r5", 2950, 70))
        self.assertEqual(status, 1)
        self.assertIn("bridge-r5 flash 2900 -> 2950", out)
        self.assertEqual(self.recorded()["bridge-r5"], {"flash": 2900, "ram": 70})

        status, _out = self.gate("--update", "--raise", self.image("bridge-r5", 2950, 70))
        self.assertEqual(status, 0)
        self.assertEqual(self.recorded()["bridge-r5"], {"flash": 2950, "ram": 70})
        with open(self.budget) as f:
            self.assertTrue(f.read().startswith(size_report.BUDGET_HEADER))

    def test_missing_image_names_the_build_to_run(self):
        status, out = self.gate("--check", os.path.join(self.work, "bridge-r3.elf"))
        self.assertEqual(status, 1)
        self.assertIn("build the target preset first", out)


if __name__ == "__main__":
    unittest.main()
