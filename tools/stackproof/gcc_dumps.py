"""The compiler's frame sizes (-fstack-usage) and call graphs (-fcallgraph-info=su), and the
pairs of them that an LTO link writes per partition."""
import glob
import os
import re
from dataclasses import dataclass

from .errors import ReportError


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
    """A readable name: the one the link's compile writes for a C++ symbol, else the symbol."""
    return decl if asm.startswith("_Z") and decl else asm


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
