"""One linked image as functions with frames and callees, and its vector table's roots."""
import bisect
import os
import struct
from dataclasses import dataclass, field

from .elf import read_elf
from .errors import ReportError
from .gcc_dumps import INDIRECT_CALL, asm_name, built_here, display_name, read_partitions
from .linkmap import parse_map
from .thumb import argument_save_area, branches_out, disassemble, prologue_bytes, sp_lowering, uses_floating_point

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
    # startup/part/runtime.S: loads sp with the top of the stack itself and reaches main by bl,
    # which pushes nothing; the loops around it only move data. After main returns it spins.
    "StartupRuntimeEntry": HandFigure(0, 0x78, "start-up runtime: sets sp, pushes nothing before bl main"),
}


@dataclass
class Function:
    addr: int
    size: int
    names: list
    global_names: list = field(default_factory=list)
    origin: str = ""
    name: str = ""
    stack: int = 0
    hand_checked: bool = False   # figure from HAND_CHECKED, not from the compiler
    save_area: int = 0           # variadic register save area added to the compiler's figure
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
                fn.stack, fn.hand_checked = hand.stack, True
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
                fn.stack, fn.hand_checked = hand.stack, True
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
    if not area or fn.hand_checked or fn.errors:
        return
    lowered = prologue_bytes(code)
    if lowered == fn.stack + area:
        fn.stack += area
        fn.save_area = area
    elif lowered != fn.stack:
        fn.errors.append(f"prologue lowers sp by {lowered} bytes, the compiler's figure is {fn.stack}: "
                         f"cannot tell whether the {area}-byte register save area is in it")


def check_hand_figure(fn, code):
    hand = HAND_CHECKED.get(fn.name)
    if hand is None or not fn.hand_checked:
        return
    if fn.size != hand.code_bytes:
        fn.errors.append(f"is {fn.size} bytes of code, its hand-checked figure was read at "
                         f"{hand.code_bytes}: read it again and update HAND_CHECKED")
    lowering = [f"{a:x}: {m} {o}" for a, m, o in code if sp_lowering(m, o)]
    if lowering:
        fn.errors.append(f"lowers sp ({lowering[0]}), its hand-checked figure says it does not")
