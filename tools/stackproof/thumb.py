"""What the disassembly of Thumb-2 code tells: branches out of a function, frame-building
instructions, a variadic function's register save area, floating-point use."""
import re
import struct
import subprocess
from dataclasses import dataclass, field

from .errors import ReportError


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
