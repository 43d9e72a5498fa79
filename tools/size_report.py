#!/usr/bin/env python3
"""Flash, RAM and stack of each firmware image, as one table.

    size_report.py --size arm-none-eabi-size IMAGE.elf...

Reads the section-wise output of `size -A`, so it sees the same sections as the link script:
flash is everything stored in flash (vector table, code, constants and the initial image of .data),
RAM is the variables (.data and .bss), stack is the reserved .stack region. The percentages are of
the part's 256 KiB of flash and 32 KiB of SRAM (RAM column: variables plus stack).

The measuring (measure) is kept apart from the printing (render) so that a budget check can be
added as one more pass over the same numbers.
"""
import argparse
import os
import subprocess
import sys

FLASH_BYTES = 256 * 1024
SRAM_BYTES = 32 * 1024
SRAM_ORIGIN = 0x20000000

# Sections whose placement is fixed by startup/target/link.ld.
FLASH_SECTIONS = {".isr_vector", ".text", ".rodata", ".ARM.extab", ".ARM.exidx", ".init_array"}
LOADED_RAM_SECTIONS = {".data"}   # in SRAM at run time, initial image in flash
ZEROED_RAM_SECTIONS = {".bss"}
STACK_SECTIONS = {".stack"}


class SizeError(Exception):
    pass


def read_sections(size_tool, elf):
    """[(name, size, addr)] from `size -A`; raises SizeError when the tool fails."""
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


def render(rows):
    """rows: [(image, measures)] -> the table as text."""
    header = ("image", "flash", "flash %", "RAM", "stack", "RAM+stack %")
    lines = []
    for image, m in rows:
        lines.append((image, str(m["flash"]), f"{100.0 * m['flash'] / FLASH_BYTES:.1f}",
                      str(m["ram"]), str(m["stack"]),
                      f"{100.0 * (m['ram'] + m['stack']) / SRAM_BYTES:.1f}"))
    widths = [max(len(r[i]) for r in [header] + lines) for i in range(len(header))]

    def fmt(r):
        return "  ".join([r[0].ljust(widths[0])] + [c.rjust(w) for c, w in zip(r[1:], widths[1:])])

    out = [fmt(header), "  ".join("-" * w for w in widths)]
    out += [fmt(r) for r in lines]
    return "\n".join(out)


def image_name(elf):
    base = os.path.basename(elf)
    return base[:-4] if base.endswith(".elf") else base


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", default="arm-none-eabi-size", help="the size tool of the cross toolchain")
    parser.add_argument("elfs", nargs="+", metavar="IMAGE.elf")
    args = parser.parse_args(argv)

    rows = []
    try:
        for elf in args.elfs:
            rows.append((image_name(elf), measure(read_sections(args.size, elf))))
    except SizeError as exc:
        print(f"size_report: {exc}", file=sys.stderr)
        return 1
    print(render(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
