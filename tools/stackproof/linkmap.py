"""Input sections of a GNU ld map file, with the object each came from."""
import re
from dataclasses import dataclass

from .errors import ReportError


@dataclass(frozen=True)
class InputSection:
    name: str
    addr: int
    size: int
    origin: str   # "/tmp/ccXXXXXX.ltrans0.ltrans.o", "dir/x.S.obj" or "dir/libx.a(x.o)" as in the map


_SECTION_LINE = re.compile(r"^ (\.\S+)\s+0x([0-9a-fA-F]+)\s+0x([0-9a-fA-F]+)\s+(\S.*)$")
_SECTION_NAME_ONLY = re.compile(r"^ (\.\S+)$")
_SECTION_TAIL = re.compile(r"^\s+0x([0-9a-fA-F]+)\s+0x([0-9a-fA-F]+)\s+(\S.*)$")


def _input_section(name, addr, size, origin):
    return InputSection(name, int(addr, 16), int(size, 16), origin.strip())


def parse_map(text):
    """The input sections placed in the image: those of the memory map, not the discarded ones."""
    lines = text.splitlines()
    try:
        start = lines.index("Linker script and memory map")
    except ValueError:
        raise ReportError("map file has no memory map (link with -Wl,-Map=...)") from None
    placed = []
    pending = None
    for line in lines[start + 1:]:
        if line.startswith("Cross Reference Table"):
            break
        if pending is not None:
            tail = _SECTION_TAIL.match(line)
            if tail:
                placed.append(_input_section(pending, *tail.groups()))
            pending = None
            continue
        whole = _SECTION_LINE.match(line)
        if whole:
            placed.append(_input_section(*whole.groups()))
            continue
        alone = _SECTION_NAME_ONLY.match(line)
        if alone:
            pending = alone.group(1)
    return [s for s in placed if s.size > 0]
