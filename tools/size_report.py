#!/usr/bin/env python3
"""Flash, RAM and stack of each firmware image, against its goal and its recorded figure.

    size_report.py [--size TOOL] [--budget FILE] [--check | --update [--raise]] IMAGE.elf...

Reads the section-wise output of `size -A`, so it sees the same sections as the link script:
flash is everything stored in flash (vector table, code, constants and the initial image of .data),
RAM is the variables (.data and .bss), stack is the reserved .stack region.

Goals say where the images should get to; the recorded figures (the budget file, tools/size_budget.txt
by default) say where they are allowed to be now. Without an option the table is printed and nothing
fails. --check fails when an image has grown past its record or has none. --update writes the
current figures into the file when none of them is higher than recorded; --raise allows a higher
one, for the deliberate commit that says why.
"""
import argparse
import os
import subprocess
import sys

SRAM_ORIGIN = 0x20000000

# Where the images should get to: flash per image (first matching prefix), RAM besides the stack.
FLASH_GOALS = (("bridge-", 2048), ("flagwait-demo", 1400))
RAM_GOAL = 96

DEFAULT_BUDGET = os.path.join(os.path.dirname(os.path.abspath(__file__)), "size_budget.txt")
BUDGET_HEADER = """\
# Recorded flash and RAM bytes per firmware image: the figures the size check holds each image to.
#
# tools/size_report.py --check fails when an image needs more than its line here. Lower a line
# whenever an image shrinks (tools/size_report.py --update writes the current figures and refuses to
# raise any). Raise one only in a commit of its own that says why the image needs more; that commit
# runs --update --raise.
#
"""

# Sections whose placement is fixed by startup/part/link.ld.
FLASH_SECTIONS = {".isr_vector", ".text", ".rodata", ".ARM.extab", ".ARM.exidx", ".init_array"}
LOADED_RAM_SECTIONS = {".data"}   # in SRAM at run time, initial image in flash
ZEROED_RAM_SECTIONS = {".bss"}
STACK_SECTIONS = {".stack"}


class SizeError(Exception):
    pass


def read_sections(size_tool, elf):
    """[(name, size, addr)] from `size -A`; raises SizeError when the tool fails."""
    if not os.path.isfile(elf):
        raise SizeError(f"{elf} not found: build the target preset first "
                        "(cmake --preset target && cmake --build --preset target)")
    try:
        run = subprocess.run([size_tool, "-A", "-d", elf], capture_output=True, text=True)
    except OSError as exc:
        raise SizeError(f"cannot run {size_tool}: {exc}") from exc
    if run.returncode != 0:
        raise SizeError(f"{size_tool} failed on {elf}: {run.stderr.strip()}")
    sections = []
    for line in run.stdout.splitlines():
        fields = line.split()
        # Section lines are "name size addr"; the header, the total and the file name line are not.
        if len(fields) == 3 and fields[0].startswith(".") and fields[1].isdigit() and fields[2].isdigit():
            sections.append((fields[0], int(fields[1]), int(fields[2])))
    if not sections:
        raise SizeError(f"{size_tool} printed no sections for {elf}")
    return sections


def measure(sections):
    """Bytes of flash, RAM (variables) and stack from a section list."""
    flash = ram = stack = 0
    for name, size, addr in sections:
        if name in STACK_SECTIONS:
            stack += size
        elif name in LOADED_RAM_SECTIONS:
            flash += size
            ram += size
        elif name in ZEROED_RAM_SECTIONS:
            ram += size
        elif name in FLASH_SECTIONS:
            flash += size
        elif addr >= SRAM_ORIGIN:
            ram += size   # an unexpected section in SRAM still costs SRAM
        elif addr > 0:
            flash += size
        # Anything else at address 0 is not loaded (debug info, comments, attributes).
    return {"flash": flash, "ram": ram, "stack": stack}


def flash_goal(image):
    for prefix, goal in FLASH_GOALS:
        if image.startswith(prefix):
            return goal
    return None


# ---- the recorded figures --------------------------------------------------------------------

def read_budget(path):
    """{image: {"flash": n, "ram": n}}; a missing file records nothing."""
    if not os.path.exists(path):
        return {}
    budget = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, start=1):
            text = line.split("#", 1)[0].strip()
            if not text:
                continue
            fields = text.split()
            if len(fields) != 3 or not fields[1].isdigit() or not fields[2].isdigit():
                raise SizeError(f"{path}:{number}: expected 'image flash ram', got {line.strip()!r}")
            if fields[0] in budget:
                raise SizeError(f"{path}:{number}: {fields[0]} is recorded twice")
            budget[fields[0]] = {"flash": int(fields[1]), "ram": int(fields[2])}
    return budget


def write_budget(path, budget):
    width = max([len("# image")] + [len(image) for image in budget])
    lines = [f"{'# image'.ljust(width)}  flash  ram"]
    lines += [f"{image.ljust(width)}  {b['flash']:5d}  {b['ram']:3d}" for image, b in sorted(budget.items())]
    with open(path, "w", encoding="utf-8") as f:
        f.write(BUDGET_HEADER + "\n".join(lines) + "\n")


def compare(measured, budget):
    """(growths, unrecorded, shrinks) of measured images against their records.

    growths and shrinks are [(image, what, now, recorded)]; unrecorded is [image]."""
    growths, unrecorded, shrinks = [], [], []
    for image, m in measured:
        record = budget.get(image)
        if record is None:
            unrecorded.append(image)
            continue
        for what in ("flash", "ram"):
            if m[what] > record[what]:
                growths.append((image, what, m[what], record[what]))
            elif m[what] < record[what]:
                shrinks.append((image, what, m[what], record[what]))
    return growths, unrecorded, shrinks


def updated(measured, budget, allow_raise):
    """The budget with the measured figures in it, or SizeError naming each figure it would raise."""
    growths, _unrecorded, _shrinks = compare(measured, budget)
    if growths and not allow_raise:
        raised = ", ".join(f"{image} {what} {recorded} -> {now}" for image, what, now, recorded in growths)
        raise SizeError(f"not raising recorded figures without --raise: {raised}")
    result = dict(budget)
    for image, m in measured:
        result[image] = {"flash": m["flash"], "ram": m["ram"]}
    return result


# ---- the table -------------------------------------------------------------------------------

def render(measured, budget):
    header = ("image", "flash", "goal", "record", "RAM", "goal", "record", "stack", "")
    lines = []
    for image, m in measured:
        record = budget.get(image, {})
        goal = flash_goal(image)
        notes = []
        if goal is not None and m["flash"] > goal:
            notes.append(f"flash {m['flash'] - goal} over goal")
        if m["ram"] > RAM_GOAL:
            notes.append(f"RAM {m['ram'] - RAM_GOAL} over goal")
        lines.append((image, str(m["flash"]), str(goal) if goal is not None else "-",
                      str(record.get("flash", "-")), str(m["ram"]), str(RAM_GOAL),
                      str(record.get("ram", "-")), str(m["stack"]), "; ".join(notes)))
    widths = [max(len(r[i]) for r in [header] + lines) for i in range(len(header))]

    def fmt(r):
        return "  ".join([r[0].ljust(widths[0])] + [c.rjust(w) for c, w in zip(r[1:-1], widths[1:-1])]
                         + [r[-1]]).rstrip()

    out = ["Bytes per image: flash (code, constants, initial data) and RAM (variables), "
           "against goal and record",
           fmt(header), "  ".join("-" * w for w in widths[:-1])]
    out += [fmt(r) for r in lines]
    return "\n".join(out)


def image_name(elf):
    base = os.path.basename(elf)
    return base[:-4] if base.endswith(".elf") else base


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", default="arm-none-eabi-size", help="the size tool of the cross toolchain")
    parser.add_argument("--budget", default=DEFAULT_BUDGET, help="the file of recorded figures")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--check", action="store_true", help="fail when an image grew past its record")
    mode.add_argument("--update", action="store_true", help="record the current figures (never higher ones)")
    parser.add_argument("--raise", dest="allow_raise", action="store_true",
                        help="with --update: also record figures higher than the recorded ones")
    parser.add_argument("elfs", nargs="+", metavar="IMAGE.elf")
    args = parser.parse_args(argv)
    if args.allow_raise and not args.update:
        parser.error("--raise only goes with --update")

    try:
        measured = [(image_name(elf), measure(read_sections(args.size, elf))) for elf in args.elfs]
        budget = read_budget(args.budget)
        if args.update:
            budget = updated(measured, budget, args.allow_raise)
            write_budget(args.budget, budget)
    except SizeError as exc:
        print(f"size_report: {exc}", file=sys.stderr)
        return 1
    print(render(measured, budget))

    growths, unrecorded, shrinks = compare(measured, budget)
    for image, what, now, recorded in shrinks:
        print(f"size_report: {image} {what} is {now}, recorded {recorded}: lower the record "
              f"(tools/size_report.py --update IMAGE.elf...)")
    failed = False
    for image, what, now, recorded in growths:
        print(f"size_report: {image} {what} grew to {now}, recorded {recorded}", file=sys.stderr)
        failed = True
    for image in unrecorded:
        print(f"size_report: {image} has no recorded figure in {args.budget}", file=sys.stderr)
        failed = True
    if args.check and failed:
        print("size_report: shrink the image, or record it in a commit that says why it needs more "
              "(tools/size_report.py --update --raise IMAGE.elf...)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
