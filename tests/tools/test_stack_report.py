#!/usr/bin/env python3
"""The stack report on small images built here with the cross compiler from stack_fixture/.

Each case links the same base (vector table, a two-branch thread chain, a variadic function) with
its own handler, an archive member and an object the link drops entirely, with link-time
optimisation as the target build does, so the report has to go through the map, the link's
per-partition figures, the ELF and the disassembly exactly as it does for the firmware.
"""
import contextlib
import glob
import io
import os
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import stack_report  # noqa: E402
from stackproof.image import Function, check_argument_save_area, load_image  # noqa: E402
from stackproof.walk import analyse  # noqa: E402

FIXTURE = os.path.join(HERE, "stack_fixture")
CC = os.environ.get("BRIDGE_CROSS_GCC", "arm-none-eabi-gcc")
AR = os.environ.get("BRIDGE_CROSS_AR", "arm-none-eabi-gcc-ar")
OBJDUMP = os.environ.get("BRIDGE_CROSS_OBJDUMP", "arm-none-eabi-objdump")
CPU = ["-mcpu=cortex-m4", "-mthumb", "-mfloat-abi=hard", "-mfpu=fpv4-sp-d16"]
PLAIN = CPU + ["-Os", "-ffunction-sections", "-fdata-sections"]
COMPILE = PLAIN + ["-flto", "-fno-fat-lto-objects"]
STACK_FLAGS = ["-fstack-usage", "-fcallgraph-info=su"]
# One partition per function: calls between partitions, and one figure file per partition.
EVERY_FUNCTION_APART = ["-flto-partition=max"]

CLEAN_TICK = 'void say(const char *format, ...);\nvoid Tick(void) { say("%d%d", 1, 2); }\n'

# Handlers whose chain the report must refuse to put a figure on, and what it must say.
REFUSED = [
    ("indirect call", {"tick.c": "void (*volatile hook)(void);\nvoid Tick(void) { hook(); }\n"},
     "indirect call"),
    ("dynamic frame", {"tick.c": "void sink(int);\nvolatile int n = 8;\n"
                                 "void Tick(void) { char b[n]; b[0] = 0; sink(b[n - 1]); }\n"},
     "dynamic stack"),
    ("recursion", {"tick.c": "void sink(int);\n"
                             "__attribute__((noinline)) static int down(int n) {\n"
                             "  int r = n > 0 ? down(n - 1) : 0;\n  sink(r);\n  return r + 1;\n}\n"
                             "void Tick(void) { down(3); }\n"},
     "recursion: down > down"),
    ("assembly without a figure",
     {"tick.c": "void helper(void);\nvoid Tick(void) { helper(); }\n",
      "helper.S": ".syntax unified\n.thumb\n.section .text.helper,\"ax\",%progbits\n.global helper\n"
                  ".type helper, %function\n.thumb_func\nhelper:\n  push {r4, lr}\n  pop {r4, pc}\n"
                  ".size helper, . - helper\n"},
     "no stack figure"),
    ("C compiled without link-time optimisation", {"plain-tick.c": CLEAN_TICK},
     "compiled without link-time optimisation"),
]


def run(command, cwd):
    done = subprocess.run(command, cwd=cwd, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed:\n{done.stderr}")


def build(work, handler_sources, link_flags=(), stack_flags=True):
    """Links the fixture with the given handler sources in work/; returns the ELF path.

    Sources named plain-* are compiled without link-time optimisation, .S files as assembly."""
    os.makedirs(os.path.join(work, "lib", "obj"), exist_ok=True)
    objects = []
    for name, text in handler_sources.items():
        with open(os.path.join(work, name), "w") as f:
            f.write(text)
    for source in [os.path.join(FIXTURE, "base.c"), os.path.join(FIXTURE, "unused.c")] + list(handler_sources):
        obj = os.path.basename(source) + ".obj"
        name = os.path.basename(source)
        flags = CPU if name.endswith(".S") else PLAIN if name.startswith("plain-") else COMPILE
        run([CC] + flags + ["-c", source, "-o", obj], work)
        objects.append(obj)
    run([CC] + COMPILE + ["-c", os.path.join(FIXTURE, "sink.c"), "-o", "lib/obj/sink.c.obj"], work)
    run(["rm", "-f", "lib/libsink.a"], work)
    run([AR, "rcs", "lib/libsink.a", "lib/obj/sink.c.obj"], work)
    stack = STACK_FLAGS + ["-dumpdir", os.path.join(work, "fixture.")] if stack_flags else []
    run([CC] + COMPILE + stack + list(link_flags)
        + ["-nostdlib", "-nostartfiles", "-Wl,--gc-sections", "-T", os.path.join(FIXTURE, "link.ld"),
           "-Wl,-Map=fixture.map", "-o", "fixture.elf"] + objects + ["lib/libsink.a"], work)
    return os.path.join(work, "fixture.elf")


def su_figures(work):
    """[(function, bytes)] straight from every .su file beside the fixture, clones by their original."""
    figures = []
    for path in glob.glob(os.path.join(work, "fixture.ltrans*.su")):
        with open(path) as f:
            for line in f:
                where, size, _kind = line.rstrip("\n").split("\t")
                figures.append((where.rsplit(":", 1)[1].split(".")[0], int(size)))
    return figures


def compiler_figures(work):
    """{function: bytes} of a fixture linked once."""
    return dict(su_figures(work))


def report(elf, *options):
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        status = stack_report.main(["--objdump", OBJDUMP, *options, elf])
    return status, out.getvalue() + err.getvalue()


def tick_with_frame(frame_bytes):
    return ("void sink(int);\n"
            f"void Tick(void) {{ volatile char b[{frame_bytes}]; b[0] = 0; sink(b[0]); }}\n")


class FixtureImage(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.work = self._dir.name

    def tearDown(self):
        self._dir.cleanup()

    def analyse(self, sources, **link):
        elf = build(self.work, sources, **link)
        return elf, analyse(load_image(elf, OBJDUMP))

    @staticmethod
    def names(result, chain):
        """Names along a chain; a copy the optimiser made (main.isra.0) goes by its original's."""
        return [result.image.functions[a].name.split(".")[0] for a in chain.path]


THREAD_CHAIN = ["Reset", "main", "deep", "deeper", "say", "sink"]


def thread_bytes(su):
    """The deepest thread chain by hand: every frame on it, and say's 16-byte save area once."""
    return su["Reset"] + su["main"] + su["deep"] + su["deeper"] + su["say"] + 16 + su["sink"]


class DeepestChain(FixtureImage):
    def test_follows_the_deepest_chain_not_the_largest_frame(self):
        _elf, result = self.analyse({"tick.c": CLEAN_TICK})
        su = compiler_figures(self.work)
        # The fixture is only a test of the walk if a greedy walk would go wrong on it.
        self.assertGreater(su["wide"], su["deep"])
        self.assertEqual(result.errors, [])
        self.assertEqual(self.names(result, result.thread), THREAD_CHAIN)
        self.assertEqual(result.thread.bytes, thread_bytes(su))
        self.assertGreater(result.thread.bytes, su["Reset"] + su["main"] + su["wide"] + su["sink"])

    def test_adds_entry_frame_and_save_area_once_per_chain(self):
        elf, result = self.analyse({"tick.c": CLEAN_TICK})
        su = compiler_figures(self.work)
        say = [f for f in result.image.functions.values() if f.name == "say"][0]
        self.assertEqual(say.stack, su["say"] + 16)
        self.assertEqual(self.names(result, result.handler), ["Tick", "say", "sink"])
        self.assertEqual(result.handler.bytes, su["Tick"] + su["say"] + 16 + su["sink"])
        self.assertEqual(result.image.frame, 32 + 4)
        self.assertEqual(result.total, result.thread.bytes + 36 + result.handler.bytes)
        # The dropped object's indirect call and dynamic frame are not in the image: no error.
        status, text = report(elf)
        self.assertEqual(status, 0, text)
        headroom = result.image.limit - result.total
        self.assertIn(f"fixture  {result.thread.bytes:6d}     36  {result.handler.bytes:7d}  {result.total:5d}"
                      f"  {headroom:8d}", text)

    def test_floating_point_code_gets_the_extended_frame(self):
        tick = CLEAN_TICK + "volatile float level = 1.5f;\nvoid Scale(void) { level = level * 2.0f; }\n"
        tick = tick.replace('{ say("%d%d", 1, 2); }', '{ Scale(); say("%d%d", 1, 2); }')
        _elf, result = self.analyse({"tick.c": tick})
        self.assertEqual(result.errors, [])
        self.assertEqual(result.image.frame, 104 + 4)


class LinkStageFigures(FixtureImage):
    def test_every_partition_of_the_link_counts(self):
        _elf, result = self.analyse({"tick.c": CLEAN_TICK}, link_flags=EVERY_FUNCTION_APART)
        # Only a test of partitions if the chain's frames and its calls are spread over several.
        self.assertGreater(len(glob.glob(os.path.join(self.work, "fixture.ltrans*.ci"))), len(THREAD_CHAIN))
        self.assertEqual(result.errors, [])
        self.assertEqual(self.names(result, result.thread), THREAD_CHAIN)
        self.assertEqual(result.thread.bytes, thread_bytes(compiler_figures(self.work)))

    def test_files_of_an_earlier_link_are_not_read(self):
        heavy_tick = "void sink(int);\nvoid Tick(void) { volatile char b[200]; b[0] = 0; sink(b[0]); }\n"
        build(self.work, {"tick.c": heavy_tick}, link_flags=EVERY_FUNCTION_APART)
        _elf, result = self.analyse({"tick.c": CLEAN_TICK})
        # Only a test if the first link's heavy Tick still lies beside the image.
        self.assertTrue([size for name, size in su_figures(self.work) if name == "Tick" and size >= 200])
        with tempfile.TemporaryDirectory() as fresh:
            clean = analyse(load_image(build(fresh, {"tick.c": CLEAN_TICK}), OBJDUMP))
        self.assertEqual(result.errors, [])
        self.assertEqual((result.thread.bytes, result.handler.bytes), (clean.thread.bytes, clean.handler.bytes))
        # Linked again without the stack flags: every file left is an earlier link's.
        status, text = report(build(self.work, {"tick.c": CLEAN_TICK}, stack_flags=False))
        self.assertEqual(status, 1, text)
        self.assertIn("left from an earlier link", text)


class Refusals(FixtureImage):
    def test_unprovable_chains_are_errors_not_zeros(self):
        for name, sources, message in REFUSED:
            with self.subTest(name), tempfile.TemporaryDirectory() as work:
                status, text = report(build(work, sources))
                self.assertEqual(status, 1, text)
                self.assertIn(message, text)
                self.assertIn("ERROR Tick", text)

    def test_a_chain_deeper_than_the_stack_fails(self):
        status, text = report(build(self.work, {"tick.c": tick_with_frame(300)}))
        self.assertEqual(status, 1, text)
        self.assertIn("OVER THE STACK", text)
        self.assertNotIn("ERROR", text)


class Gate(FixtureImage):
    def test_the_gate_is_the_most_an_image_may_need(self):
        elf, result = self.analyse({"tick.c": CLEAN_TICK})
        self.assertEqual(result.errors, [])
        for gate, status in [(result.total, 0), (result.total - 1, 1)]:
            with self.subTest(gate=gate):
                got, text = report(elf, "--gate", str(gate))
                self.assertEqual(got, status, text)
                self.assertEqual("OVER THE GATE" in text, status == 1, text)
                self.assertNotIn("OVER THE STACK", text)

    def test_by_default_a_chain_within_the_stack_but_over_the_gate_fails(self):
        _elf, clean = self.analyse({"tick.c": CLEAN_TICK})
        # A handler frame that puts the worst case halfway between the gate and the stack.
        target = (stack_report.GATE_BYTES + clean.image.limit) // 2
        elf, result = self.analyse({"tick.c": tick_with_frame(target - clean.thread.bytes - clean.image.frame - 16)})
        # Only a test of the gate if the image fits its stack and passes the gate by a few bytes.
        self.assertGreater(result.total, stack_report.GATE_BYTES)
        self.assertLessEqual(result.total, result.image.limit)
        status, text = report(elf)
        self.assertEqual(status, 1, text)
        self.assertIn("OVER THE GATE", text)
        self.assertIn(f"over the gate of {stack_report.GATE_BYTES} bytes: fixture", text)
        self.assertIn(f"{result.image.limit - result.total:8d}", text)


class SaveAreaDecision(unittest.TestCase):
    """Whether the compiler's figure holds the argument-register push, from the prologue."""

    CASES = [
        # (prologue, compiler's figure, expected figure or None for an error)
        ([("push", "{r0, r1, r2, r3}"), ("push", "{r4, lr}"), ("sub", "sp, #8")], 16, 32),
        ([("push", "{r0, r1, r2, r3}"), ("push", "{r4, lr}"), ("sub", "sp, #8")], 32, 32),
        ([("push", "{r1, r2, r3}"), ("stmdb", "sp!, {r0, r1, lr}")], 12, 24),
        ([("push", "{r0, r1, r2, r3}"), ("push", "{r4, lr}")], 20, None),
        ([("push", "{r4, lr}"), ("sub", "sp, #8")], 16, 16),
    ]

    def test_counts_the_save_area_exactly_once(self):
        for prologue, figure, expected in self.CASES:
            with self.subTest(prologue=prologue, figure=figure):
                code = [(2 * i, m, o) for i, (m, o) in enumerate(prologue)] + [(100, "bl", "200 <f>")]
                fn = Function(0, 102, ["f"], stack=figure)
                check_argument_save_area(fn, code)
                if expected is None:
                    self.assertTrue(fn.errors)
                else:
                    self.assertEqual((fn.stack, fn.errors), (expected, []))


if __name__ == "__main__":
    unittest.main()
