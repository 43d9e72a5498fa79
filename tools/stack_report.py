#!/usr/bin/env python3
"""Worst-case stack depth of each firmware image, from the compiler's own figures.

    stack_report.py [--objdump TOOL] [--gate BYTES] [--goal BYTES] IMAGE.elf...

Needs, for each image, IMAGE.map beside the ELF and, beside it too, the .su and .ci files that an
LTO link writes for each of its partitions when it is given -fstack-usage -fcallgraph-info=su
-dumpdir DIR/IMAGE. (IMAGE.ltransN.ltrans.su and .ci; the target build links that way).

What is counted, and why:
  * Only functions that are in the ELF, with the figures of the code that is in it. Link-time
    optimisation generates the code at the link, one temporary object per partition, so that is
    where the figures come from; the map names those objects, and the ELF's symbols and the map's
    input sections tell which partition each linked function came from. Functions that were
    inlined everywhere or dropped by --gc-sections do not count, and files of an earlier link,
    whose partitions had other names, are not read.
  * Frames: the compiler's figure per function. "dynamic" or "dynamic,bounded" frames, indirect
    calls, recursion and functions without a figure are errors: a figure that rests on a guess is
    not a proof. Assembly functions get a figure only from HAND_CHECKED in stackproof/image.py.
  * Calls: the edges of the .ci graph and, in addition, every branch the disassembly shows from one
    function into another. The second source sees what the compiler's graph cannot: branches in
    inline or stand-alone assembly, and calls into the support library that code generation adds.
  * A variadic function's register save area (the push of r0-r3 before its frame) is not part of
    its -fstack-usage figure. The disassembly of every function whose first instruction stores
    argument registers decides whether the figure already holds it, so it is counted exactly once.
  * Nesting: thread mode runs from the reset entry (entry 1) through the start-up runtime into main;
    every other vector entry is a handler. The firmware keeps every interrupt at the reset priority,
    so handlers never nest with each other: the worst case is the deepest thread chain, plus one
    exception entry frame, plus the deepest handler chain.
  * The entry frame is 8 words (32 bytes) plus the alignment word the core inserts to keep the
    stack 8-byte aligned (4 bytes). With lazy stacking the core pushes the 26-word floating-point
    frame only when the interrupted context has used the floating-point unit (CONTROL.FPCA); this
    tool checks that no instruction of the image touches it, and counts the 26-word frame when one
    does.
  * Not counted: a fault or NMI on top of a handler. Those handlers park the core for good, so
    what they push no longer matters to the program.

Each image's headroom is what its worst case leaves of its stack (the .stack section of the link).

Exit status: 0 when every image's worst case is within the gate and within its stack, 1 when one
exceeds either or anything could not be proven; the goal is reported, not enforced.
"""

import argparse
import os
import sys

# The tool runs from the source tree, which must stay free of compiled files.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from stackproof.errors import ReportError  # noqa: E402
from stackproof.image import load_image  # noqa: E402
from stackproof.walk import analyse  # noqa: E402

# The most an image may need of its 256-byte stack. The margin above it is for what a proof of
# today's build cannot see coming: one more local in a handler, or a compiler that inlines
# differently, must not take an image to the last bytes before the fault at the bottom of SRAM.
GATE_BYTES = 200
GOAL_BYTES = 160


def chain_text(functions, chain):
    parts = []
    for addr in chain.path:
        fn = functions[addr]
        figure = str(fn.stack)
        if fn.save_area:
            figure = f"{fn.stack - fn.save_area}+{fn.save_area}"
        elif fn.hand_checked:
            figure += " (hand-checked)"
        parts.append(f"{fn.name} {figure}")
    return " > ".join(parts) + f" = {chain.bytes}"


def verdict(result, gate, goal):
    if result.errors:
        return "ERROR"
    if result.total > result.image.limit:
        return "OVER THE STACK"
    if result.total > gate:
        return "OVER THE GATE"
    if result.total > goal:
        return "over goal"
    return "ok"


def render(results, gate, goal):
    header = ("image", "thread", "entry", "handler", "total", "headroom", "limit", "gate", "goal", "")
    rows = []
    for r in results:
        rows.append((r.image.name, str(r.thread.bytes), str(r.image.frame), str(r.handler.bytes),
                     str(r.total), str(r.image.limit - r.total), str(r.image.limit), str(gate), str(goal),
                     verdict(r, gate, goal)))
    widths = [max(len(row[i]) for row in [header] + rows) for i in range(len(header))]

    def fmt(row):
        return "  ".join([row[0].ljust(widths[0])] + [c.rjust(w) for c, w in zip(row[1:-1], widths[1:-1])]
                         + [row[-1]]).rstrip()

    out = ["Worst-case stack in bytes: thread chain + exception entry + deepest handler chain; "
           "headroom is what it leaves of the stack",
           fmt(header), "  ".join("-" * w for w in widths[:-1])]
    out += [fmt(row) for row in rows]
    for r in results:
        fns = r.image.functions
        out.append("")
        out.append(f"{r.image.name}")
        out.append(f"  thread:  {chain_text(fns, r.thread)}")
        out.append(f"  entry:   {r.image.frame_note} = {r.image.frame}")
        entries = ", ".join(str(n) for n in r.handler_entries)
        out.append(f"  handler: {chain_text(fns, r.handler)}  (vector entry {entries})")
        for route, message in r.errors:
            out.append(f"  ERROR {route}: {message}")
    return "\n".join(out)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--objdump", default="arm-none-eabi-objdump", help="the cross toolchain's objdump")
    parser.add_argument("--gate", type=int, default=GATE_BYTES, help="bytes no image may exceed")
    parser.add_argument("--goal", type=int, default=GOAL_BYTES, help="bytes every image should stay within")
    parser.add_argument("elfs", nargs="+", metavar="IMAGE.elf")
    args = parser.parse_args(argv)

    results = []
    try:
        for elf in args.elfs:
            results.append(analyse(load_image(elf, args.objdump)))
    except (ReportError, OSError) as exc:
        print(f"stack_report: {exc}", file=sys.stderr)
        return 1
    print(render(results, args.gate, args.goal))
    unproven = [r.image.name for r in results if r.errors or r.total > r.image.limit]
    over_gate = [r.image.name for r in results if r.image.name not in unproven and r.total > args.gate]
    if unproven:
        print(f"\nstack_report: no proof that the stack suffices for {', '.join(unproven)}", file=sys.stderr)
    if over_gate:
        print(f"\nstack_report: over the gate of {args.gate} bytes: {', '.join(over_gate)}", file=sys.stderr)
    return 1 if unproven or over_gate else 0


if __name__ == "__main__":
    sys.exit(main())
