#!/usr/bin/env python3
"""Worst-case stack depth of each firmware image, from the compiler's own figures.

    stack_report.py [--objdump TOOL] [--goal BYTES] IMAGE.elf...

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
    not a proof. Assembly functions get a figure only from HAND_CHECKED below.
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

Exit status: 0 when every image is within its stack (the .stack section of the link), 1 when one
exceeds it or anything could not be proven; the goal is reported, not enforced.
"""
import argparse
import bisect
import glob
import os
import re
import struct
import subprocess
import sys
from dataclasses import dataclass, field

GOAL_BYTES = 160
BASIC_FRAME = 32       # r0-r3, r12, lr, pc, xPSR
EXTENDED_FRAME = 104   # the basic frame plus s0-s15, FPSCR and a reserved word
ALIGN_WORD = 4         # inserted on entry when sp is not 8-byte aligned


@dataclass(frozen=True)
class HandFigure:
    stack: int        # bytes the function itself adds below the sp it was entered with
    code_bytes: int   # its size when the figure was read; any change means reading it again
    why: str


# Functions the compiler never saw. Each figure was read off the code; it is re-checked on every
# run against the code size it was read at, and no instruction in the function may lower sp.
HAND_CHECKED = {
    # startup/target/runtime.S: loads sp with the top of the stack itself and reaches main by bl,
    # which pushes nothing; the loops around it only move data. After main returns it spins.
    "StartupRuntimeEntry": HandFigure(0, 0x78, "start-up runtime: sets sp, pushes nothing before bl main"),
}


class ReportError(Exception):
    """The image cannot be analysed at all (missing files, unreadable input)."""


# ---- ELF -------------------------------------------------------------------------------------

@dataclass
class Elf:
    data: bytes
    sections: dict   # name -> (addr, size, offset, type, flags)
    symbols: list    # (name, value, size, type, bind)

    def read(self, addr, size):
        for s_addr, s_size, offset, s_type, flags in self.sections.values():
            loaded = flags & 2 and s_type != 8   # SHF_ALLOC, and not NOBITS
            if loaded and s_addr <= addr and addr + size <= s_addr + s_size:
                start = offset + addr - s_addr
                return self.data[start:start + size]
        raise ReportError(f"address 0x{addr:x} is not in any loaded section")

    def symbol(self, name):
        found = [s for s in self.symbols if s[0] == name]
        return found[0] if found else None


def read_elf(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF" or data[4] != 1 or data[5] != 1:
        raise ReportError(f"{path} is not a little-endian 32-bit ELF file")
    shoff, = struct.unpack_from("<I", data, 0x20)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x2E)
    raw = [struct.unpack_from("<IIIIIIIIII", data, shoff + i * shentsize) for i in range(shnum)]

    def text_at(table_offset, index):
        end = data.index(b"\0", table_offset + index)
        return data[table_offset + index:end].decode()

    names_offset = raw[shstrndx][4]
    sections = {}
    symbols = []
    for sh in raw:
        name = text_at(names_offset, sh[0])
        sections[name] = (sh[3], sh[5], sh[4], sh[1], sh[2])
    for sh in raw:
        if sh[1] != 2:  # SYMTAB
            continue
        strtab_offset = raw[sh[6]][4]
        for i in range(sh[5] // 16):
            st_name, value, size, info, _other, shndx = struct.unpack_from("<IIIBBH", data, sh[4] + i * 16)
            if st_name and shndx != 0:
                symbols.append((text_at(strtab_offset, st_name), value, size, info & 0xF, info >> 4))
    return Elf(data, sections, symbols)


# ---- map file --------------------------------------------------------------------------------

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


# ---- the compiler's figures ------------------------------------------------------------------

@dataclass
class CiNode:
    title: str
    decl: str
    location: str
    stack: int = None       # None: declared here, defined elsewhere
    qualifier: str = ""


_CI_NODE = re.compile(r'^node: \{ title: "([^"]*)" label: "([^"]*)"')
_CI_EDGE = re.compile(r'^edge: \{ sourcename: "([^"]*)" targetname: "([^"]*)"')
_CI_BYTES = re.compile(r"^(\d+) bytes \(([a-z,]+)\)$")
INDIRECT_CALL = "__indirect_call"


def parse_ci(text):
    """(nodes by title, [(source title, target title)]) of one -fcallgraph-info file."""
    nodes = {}
    edges = []
    for line in text.splitlines():
        node = _CI_NODE.match(line)
        if node:
            parts = node.group(2).split("\\n")
            entry = CiNode(node.group(1), parts[0], parts[1] if len(parts) > 1 else "")
            figure = _CI_BYTES.match(parts[2]) if len(parts) > 2 else None
            if figure:
                entry.stack, entry.qualifier = int(figure.group(1)), figure.group(2)
            nodes[entry.title] = entry
            continue
        edge = _CI_EDGE.match(line)
        if edge:
            edges.append((edge.group(1), edge.group(2)))
    return nodes, edges


def parse_su(text):
    """{"file:line:col": [(bytes, qualifier)]}: a location may hold several template instances."""
    figures = {}
    for line in text.splitlines():
        fields = line.split("\t")
        if len(fields) != 3:
            continue
        # The declaration after the location may itself hold colons; the location is three fields.
        location = ":".join(fields[0].split(":")[:3])
        figures.setdefault(location, []).append((int(fields[1]), fields[2]))
    return figures


def asm_name(title):
    """Assembler name of a .ci title: locals are "file:name", asm-labelled ones "file:*name"."""
    return title.rpartition(":")[2].lstrip("*")


def display_name(asm, decl):
    """A readable name: the declaration's for C++ symbols, when GCC wrote one.

    A link-time compile writes the bare name, a compile of the source the whole declaration."""
    if not asm.startswith("_Z") or not decl:
        return asm
    name = decl[:decl.index("(")].split(" ")[-1] if "(" in decl else decl
    return name.replace("{anonymous}::", "") or asm


# ---- the link's compiler output --------------------------------------------------------------

# The link generates the code: each LTO partition is compiled to a temporary object, which the map
# names as it places its sections, and with -fstack-usage -fcallgraph-info=su on the link the same
# compile writes a .su and a .ci for it, named after -dumpdir: NAME.ltransN.ltrans.su/.ci. The .ci's
# graph title is that temporary object's name without its ".ltrans" part, and that name is new on
# every link, so it tells which files belong to the link that wrote this map.
_PARTITION_OBJECT = re.compile(r"^(.+\.ltrans\d+)\.ltrans\.o$")
_CI_GRAPH = re.compile(r'^graph: \{ title: "([^"]*)"', re.MULTILINE)


def partition_title(origin):
    """The .ci graph title of the LTO partition that a map origin is, or None for other objects."""
    partition = _PARTITION_OBJECT.match(origin)
    return partition.group(1) + ".o" if partition else None


def read_partitions(elf_path, origins):
    """{origin: (nodes, edges, su, ci path)} for every LTO partition among the map's origins.

    Only files whose graph title names a partition of this link count: those of an earlier link of
    the same image (more partitions then, or a link without the stack flags since) are left out,
    and a partition without its own pair is an error rather than a guess."""
    wanted = {partition_title(o): o for o in origins if partition_title(o)}
    stem = os.path.splitext(elf_path)[0]
    found = {}
    for ci_path in sorted(glob.glob(glob.escape(stem) + ".ltrans*.ltrans.ci")):
        with open(ci_path, encoding="utf-8") as f:
            text = f.read()
        graph = _CI_GRAPH.search(text)
        if graph is None or graph.group(1) not in wanted:
            continue
        su_path = ci_path[:-len(".ci")] + ".su"
        if not os.path.isfile(su_path):
            raise ReportError(f"{su_path} not found beside {ci_path}: link again")
        with open(su_path, encoding="utf-8") as f:
            su = parse_su(f.read())
        nodes, edges = parse_ci(text)
        found[wanted[graph.group(1)]] = (nodes, edges, su, ci_path)
    missing = sorted(set(wanted.values()) - set(found))
    if missing:
        raise ReportError(
            f"{elf_path}: no call graph of this link for LTO partition {', '.join(missing)} "
            f"({stem}.ltrans*.ltrans.ci are missing or left from an earlier link): link the image again "
            f"with -fstack-usage -fcallgraph-info=su -dumpdir {stem}. (the target build does)")
    return found


_ARCHIVE_MEMBER = re.compile(r"^(.*\.a)\((.+)\)$")


def built_here(build_dir, origin):
    """Whether a map origin is an object or archive of the build directory, not the toolchain's."""
    member = _ARCHIVE_MEMBER.match(origin)
    path = os.path.normpath(os.path.join(build_dir, member.group(1) if member else origin))
    top = os.path.abspath(build_dir)
    return os.path.commonpath([os.path.abspath(path), top]) == top and os.path.isfile(path)


# ---- disassembly -----------------------------------------------------------------------------

_INSN = re.compile(r"^\s*([0-9a-f]+):\t(\S+)(?:\t([^@;]*))?")
_CONDITIONS = "eq|ne|cs|cc|hs|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al"
_BRANCH = re.compile(rf"^(b|bl|blx|bx)({_CONDITIONS})?(\.n|\.w)?$")
_TARGET = re.compile(r"^([0-9a-f]+)\s+<")


def disassemble(objdump, elf_path):
    """[(address, mnemonic, operands)] of every instruction, data words left out."""
    try:
        run = subprocess.run([objdump, "-d", "--no-show-raw-insn", elf_path], capture_output=True, text=True)
    except OSError as exc:
        raise ReportError(f"cannot run {objdump}: {exc}") from exc
    if run.returncode != 0:
        raise ReportError(f"{objdump} failed on {elf_path}: {run.stderr.strip()}")
    code = []
    for line in run.stdout.splitlines():
        insn = _INSN.match(line)
        if insn and not insn.group(2).startswith("."):
            code.append((int(insn.group(1), 16), insn.group(2), (insn.group(3) or "").strip()))
    return code


def register_count(operands):
    inside = operands[operands.index("{") + 1:operands.index("}")]
    count = 0
    for item in inside.split(","):
        item = item.strip()
        if "-" in item:
            low, high = item.split("-")
            count += int(high[1:]) - int(low[1:]) + 1
        elif item:
            count += 1
    return count


def sp_lowering(mnemonic, operands):
    """Bytes by which one instruction lowers sp, or None when it is not a frame-building store."""
    base = mnemonic.split(".")[0]
    if base in ("push", "stmdb", "stmfd") and (base == "push" or operands.startswith("sp!")):
        return 4 * register_count(operands)
    if base in ("vpush", "vstmdb") and (base == "vpush" or operands.startswith("sp!")):
        per_register = 8 if operands[operands.index("{") + 1] == "d" else 4
        return per_register * register_count(operands)
    sub = re.match(r"^sp,\s*(?:sp,\s*)?#(\d+)$", operands)
    if base in ("sub", "subw") and sub:
        return int(sub.group(1))
    pre_indexed = re.match(r"^\w+,\s*\[sp,\s*#-(\d+)\]!$", operands)
    if base == "str" and pre_indexed:
        return int(pre_indexed.group(1))
    return None


def ends_prologue(mnemonic, operands):
    base = mnemonic.split(".")[0]
    return (bool(_BRANCH.match(mnemonic)) or base in ("cbz", "cbnz", "tbb", "tbh", "pop", "ldmia", "ldm")
            or (base == "add" and operands.startswith("sp")))


def argument_save_area(code):
    """Bytes of a leading store of argument registers (a variadic function's save area), or 0."""
    if not code:
        return 0
    mnemonic, operands = code[0][1], code[0][2]
    if mnemonic.split(".")[0] == "push":
        registers = [r.strip() for r in operands.strip("{}").split(",")]
        if registers and all(r in ("r0", "r1", "r2", "r3") for r in registers):
            return 4 * len(registers)
    return 0


def prologue_bytes(code):
    """sp lowered by the instructions before the first branch or sp-raising instruction."""
    total = 0
    for _addr, mnemonic, operands in code:
        if ends_prologue(mnemonic, operands):
            break
        lowered = sp_lowering(mnemonic, operands)
        total += lowered or 0
    return total


@dataclass
class Branches:
    targets: set = field(default_factory=set)   # addresses outside the function
    indirect: list = field(default_factory=list)   # instruction texts


def jump_table(code, index, read):
    """Entries of a switch table that GCC dispatches with `ldr pc, [base, idx, lsl #2]`, or None.

    GCC emits a fixed sequence for it: cmp idx, #N; bhi default; adr base, table; ldr pc, [...].
    The table then holds N + 1 addresses, right where the adr points."""
    if index < 3:
        return None
    load = re.match(r"^pc, \[(r\d+), (r\d+), lsl #2\]$", code[index][2])
    bound = re.match(r"^(r\d+), #(\d+)$", code[index - 3][2])
    adr = re.match(r"^(r\d+), pc, #(\d+)$", code[index - 1][2])
    if not (load and bound and adr and code[index - 3][1] == "cmp" and code[index - 2][1].startswith("bhi")
            and code[index - 1][1] in ("add", "addw", "adr") and adr.group(1) == load.group(1)
            and bound.group(1) == load.group(2)):
        return None
    table = ((code[index - 1][0] + 4) & ~3) + int(adr.group(2))
    count = int(bound.group(2)) + 1
    return [entry & ~1 for entry in struct.unpack(f"<{count}I", read(table, 4 * count))]


def branches_out(code, start, end, read):
    found = Branches()
    for index, (addr, mnemonic, operands) in enumerate(code):
        if not _BRANCH.match(mnemonic):
            writes_pc = mnemonic.split(".")[0] in ("mov", "ldr", "add") and operands.startswith("pc,")
            if writes_pc and "[sp]" not in operands:   # ldr pc, [sp], #4 is a return
                entries = jump_table(code, index, read)
                if entries is None:
                    found.indirect.append(f"{addr:x}: {mnemonic} {operands}")
                else:
                    found.targets.update(e for e in entries if not start <= e < end)
            continue
        target = _TARGET.match(operands)
        if target:
            t = int(target.group(1), 16)
            if not start <= t < end:
                found.targets.add(t)
        elif operands != "lr":
            found.indirect.append(f"{addr:x}: {mnemonic} {operands}")
    return found


def uses_floating_point(code):
    return any(mnemonic.startswith("v") for _addr, mnemonic, _ops in code)


# ---- the image's call graph ------------------------------------------------------------------

@dataclass
class Function:
    addr: int
    size: int
    names: list
    global_names: list = field(default_factory=list)
    origin: str = ""
    name: str = ""
    stack: int = 0
    note: str = ""          # what was added to the compiler's figure, for the chain
    errors: list = field(default_factory=list)
    callees: set = field(default_factory=set)


@dataclass
class Image:
    name: str
    limit: int
    frame: int
    frame_note: str
    functions: dict         # address -> Function
    thread_root: int
    handler_roots: dict     # address -> [vector entry numbers]


def load_image(elf_path, objdump):
    name = os.path.basename(elf_path)[:-4] if elf_path.endswith(".elf") else os.path.basename(elf_path)
    map_path = os.path.splitext(elf_path)[0] + ".map"
    for path in (elf_path, map_path):
        if not os.path.isfile(path):
            raise ReportError(f"{path} not found: build the target preset first "
                              "(cmake --preset target && cmake --build --preset target)")
    elf = read_elf(elf_path)
    with open(map_path, encoding="utf-8", errors="replace") as f:
        placed = parse_map(f.read())

    if ".stack" not in elf.sections:
        raise ReportError(f"{elf_path} has no .stack section: the link script must reserve the stack there")
    stack_addr, limit = elf.sections[".stack"][0], elf.sections[".stack"][1]

    functions = {}
    for sym_name, value, size, sym_type, bind in elf.symbols:
        if sym_type != 2:  # FUNC
            continue
        addr = value & ~1
        entry = functions.setdefault(addr, Function(addr, size, []))
        entry.size = max(entry.size, size)
        entry.names.append(sym_name)
        if bind != 0:  # GLOBAL or WEAK: what a call from another object binds to
            entry.global_names.append(sym_name)
    code = disassemble(objdump, elf_path)
    addresses = sorted(functions)
    for index, addr in enumerate(addresses):
        fn = functions[addr]
        holder = [s for s in placed if s.addr <= addr < s.addr + s.size]
        fn.origin = holder[0].origin if holder else ""
        if fn.size == 0:   # assembly without .size: up to the next function or the section's end
            ends = [s.addr + s.size for s in holder] + addresses[index + 1:index + 2]
            fn.size = min(ends) - addr if ends else 0
        fn.name = sorted(fn.names, key=lambda n: (n.startswith("_"), n))[0]

    by_function = {addr: [] for addr in functions}
    for insn in code:
        index = _containing(addresses, functions, insn[0])
        if index is not None:
            by_function[index].append(insn)

    attach_compiler_figures(functions, placed, elf_path)
    for addr, fn in functions.items():
        own = by_function[addr]
        out = branches_out(own, addr, addr + fn.size, elf.read)
        for target in out.targets:
            callee = _containing(addresses, functions, target)
            if callee is None:
                fn.errors.append(f"branches to 0x{target:x}, which is in no function")
            else:
                fn.callees.add(callee)
        for text in out.indirect:
            fn.errors.append(f"indirect branch the tool cannot follow ({text})")
        check_argument_save_area(fn, own)
        check_hand_figure(fn, own)

    frame, frame_note = BASIC_FRAME, "8-word entry frame (no floating-point instruction in the image)"
    if uses_floating_point(code):
        frame, frame_note = EXTENDED_FRAME, "26-word entry frame (the image has floating-point instructions)"
    frame_note += f" + {ALIGN_WORD}-byte alignment word"

    vectors = elf.symbol("g_pfnVectors")
    if vectors is None or vectors[2] < 8:
        raise ReportError(f"{elf_path} has no vector table g_pfnVectors")
    words = struct.unpack(f"<{vectors[2] // 4}I", elf.read(vectors[1], vectors[2]))
    if words[0] != stack_addr + limit:
        raise ReportError(f"vector entry 0 is 0x{words[0]:x}, not the top of .stack "
                          f"(0x{stack_addr + limit:x})")
    roots = {}
    for number, word in enumerate(words[1:], start=1):
        if word == 0:
            continue   # reserved entry
        if (word & ~1) not in functions:
            raise ReportError(f"vector entry {number} (0x{word:x}) is not the address of a function")
        roots.setdefault(word & ~1, []).append(number)
    thread_root = words[1] & ~1
    handlers = {addr: numbers for addr, numbers in roots.items() if numbers != [1]}
    return Image(name, limit, frame + ALIGN_WORD, frame_note, functions, thread_root, handlers)


def _containing(addresses, functions, target):
    """Start of the function that holds address target, or None."""
    index = bisect.bisect_right(addresses, target)
    if index == 0:
        return None
    addr = addresses[index - 1]
    return addr if target < addr + max(functions[addr].size, 1) else None


def attach_compiler_figures(functions, placed, elf_path):
    """Frame and call graph of each linked function from the .ci and .su of its own partition."""
    build_dir = os.path.dirname(os.path.abspath(elf_path))
    partitions = read_partitions(elf_path, {s.origin for s in placed})

    symbol_names, global_names = {}, {}
    for addr, fn in functions.items():
        for n in fn.names:
            symbol_names.setdefault(n, set()).add(addr)
        for n in fn.global_names:
            global_names.setdefault(n, set()).add(addr)

    for fn in functions.values():
        data = partitions.get(fn.origin)
        hand = HAND_CHECKED.get(fn.name)
        if data is None:
            if hand is not None:
                fn.stack, fn.note = hand.stack, "hand-checked"
            elif _from_assembly(fn.origin):
                fn.errors.append(f"no stack figure for assembly ({fn.origin}): read it by hand and add "
                                 "it to HAND_CHECKED")
            elif built_here(build_dir, fn.origin):
                fn.errors.append(f"no stack figure: {fn.origin} was compiled without link-time "
                                 "optimisation, so the link wrote none for it; configure the target "
                                 "build again")
            else:
                fn.errors.append(f"no stack figure ({fn.origin or 'no object'} is not compiled by this "
                                 "build); read it by hand and add it to HAND_CHECKED")
            continue
        nodes, edges, su, ci_path = data
        mine = [n for n in nodes.values() if n.stack is not None and asm_name(n.title) in fn.names]
        if not mine:
            if hand is not None:
                fn.stack, fn.note = hand.stack, "hand-checked"
            else:
                fn.errors.append(f"no stack figure in {ci_path}")
            continue
        node = mine[0]
        fn.name = display_name(asm_name(node.title), node.decl)
        fn.stack = node.stack
        if (node.stack, node.qualifier) not in su.get(node.location, []):
            fn.errors.append(f".ci says {node.stack} bytes ({node.qualifier}) at {node.location}, "
                             f"the .su does not agree")
        if node.qualifier != "static":
            fn.errors.append(f"{node.qualifier} stack: {node.stack} bytes plus an amount known only at run "
                             "time (alloca or a variable-length array)")
        for source, target in edges:
            if source != node.title:
                continue
            if target == INDIRECT_CALL:
                fn.errors.append("indirect call: the compiler cannot say where it goes")
                continue
            local = nodes.get(target)
            name = asm_name(target)
            if local is not None and local.stack is not None:   # defined in the same object
                callee = [a for a in symbol_names.get(name, ()) if functions[a].origin == fn.origin]
            else:
                callee = list(global_names.get(name, ()))
            if len(callee) != 1:
                fn.errors.append(f"call to {name} that matches {len(callee)} functions of the image")
            else:
                fn.callees.add(callee[0])


def _from_assembly(origin):
    source = os.path.splitext(origin.rstrip(")"))[0]
    return source.endswith((".S", ".s", ".asm"))


def check_argument_save_area(fn, code):
    """Counts a leading push of argument registers once: in the figure, or added to it."""
    area = argument_save_area(code)
    if not area or fn.note == "hand-checked" or fn.errors:
        return
    lowered = prologue_bytes(code)
    if lowered == fn.stack + area:
        fn.stack += area
        fn.note = f"+{area} register save area"
    elif lowered != fn.stack:
        fn.errors.append(f"prologue lowers sp by {lowered} bytes, the compiler's figure is {fn.stack}: "
                         f"cannot tell whether the {area}-byte register save area is in it")


def check_hand_figure(fn, code):
    hand = HAND_CHECKED.get(fn.name)
    if hand is None or fn.note != "hand-checked":
        return
    if fn.size != hand.code_bytes:
        fn.errors.append(f"is {fn.size} bytes of code, its hand-checked figure was read at "
                         f"{hand.code_bytes}: read it again and update HAND_CHECKED")
    lowering = [f"{a:x}: {m} {o}" for a, m, o in code if sp_lowering(m, o)]
    if lowering:
        fn.errors.append(f"lowers sp ({lowering[0]}), its hand-checked figure says it does not")


# ---- the walk --------------------------------------------------------------------------------

@dataclass
class Chain:
    bytes: int
    path: list        # addresses from the root down
    errors: list      # (path of names, message)


def deepest(functions, root):
    """The deepest chain from root, and every error met on the way."""
    memo = {}
    errors = []
    reported = set()

    def walk(addr, route):
        fn = functions[addr]
        if addr in route:
            cycle = route[route.index(addr):] + [addr]
            key = ("recursion", frozenset(cycle))
            if key not in reported:
                reported.add(key)
                errors.append((names(route + [addr]), "recursion: " + names(cycle)))
            return 0, []
        if addr in memo:
            return memo[addr]
        for message in fn.errors:
            if (addr, message) not in reported:
                reported.add((addr, message))
                errors.append((names(route + [addr]), message))
        best, best_path = 0, []
        for callee in sorted(fn.callees):
            depth, path = walk(callee, route + [addr])
            if depth > best or not best_path:   # ties keep the first, so zero-byte leaves still show
                best, best_path = depth, path
        memo[addr] = (fn.stack + best, [addr] + best_path)
        return memo[addr]

    def names(route):
        return " > ".join(functions[a].name for a in route)

    total, path = walk(root, [])
    return Chain(total, path, errors)


@dataclass
class Result:
    image: Image
    thread: Chain
    handler: Chain
    handler_entries: list
    errors: list

    @property
    def total(self):
        return self.thread.bytes + self.image.frame + self.handler.bytes


def analyse(image):
    thread = deepest(image.functions, image.thread_root)
    errors = list(thread.errors)
    if not _reaches(image.functions, image.thread_root, "main"):
        errors.append(("reset entry", "main is not reached from the reset entry"))
    handler, entries = Chain(0, [], []), []
    for addr, numbers in sorted(image.handler_roots.items()):
        chain = deepest(image.functions, addr)
        errors += chain.errors
        if chain.bytes > handler.bytes or not handler.path:
            handler, entries = chain, numbers
    return Result(image, thread, handler, entries, errors)


def _reaches(functions, root, name):
    """Whether root leads to the function name, or to a copy the optimiser made of it: link-time
    optimisation may call a clone such as main.isra.0 instead, when only the clone is in the image."""
    seen, todo = set(), [root]
    while todo:
        addr = todo.pop()
        if addr in seen:
            continue
        seen.add(addr)
        if any(n == name or n.startswith(name + ".") for n in functions[addr].names + [functions[addr].name]):
            return True
        todo.extend(functions[addr].callees)
    return False


# ---- the report ------------------------------------------------------------------------------

def chain_text(functions, chain):
    parts = []
    for addr in chain.path:
        fn = functions[addr]
        figure = str(fn.stack)
        if fn.note.startswith("+"):
            figure = f"{fn.stack - int(fn.note.split()[0][1:])}+{fn.note.split()[0][1:]}"
        elif fn.note == "hand-checked":
            figure += " (hand-checked)"
        parts.append(f"{fn.name} {figure}")
    return " > ".join(parts) + f" = {chain.bytes}"


def render(results, goal):
    header = ("image", "thread", "entry", "handler", "total", "limit", "goal", "")
    rows = []
    for r in results:
        if r.errors:
            verdict = "ERROR"
        elif r.total > r.image.limit:
            verdict = "OVER THE STACK"
        elif r.total > goal:
            verdict = "over goal"
        else:
            verdict = "ok"
        rows.append((r.image.name, str(r.thread.bytes), str(r.image.frame), str(r.handler.bytes),
                     str(r.total), str(r.image.limit), str(goal), verdict))
    widths = [max(len(row[i]) for row in [header] + rows) for i in range(len(header))]

    def fmt(row):
        return "  ".join([row[0].ljust(widths[0])] + [c.rjust(w) for c, w in zip(row[1:-1], widths[1:-1])]
                         + [row[-1]]).rstrip()

    out = ["Worst-case stack in bytes: thread chain + exception entry + deepest handler chain",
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
    print(render(results, args.goal))
    failed = [r.image.name for r in results if r.errors or r.total > r.image.limit]
    if failed:
        print(f"\nstack_report: no proof that the stack suffices for {', '.join(failed)}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
