"""The few parts of a 32-bit little-endian ELF file the proof reads: sections and symbols."""
import struct
from dataclasses import dataclass

from .errors import ReportError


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
