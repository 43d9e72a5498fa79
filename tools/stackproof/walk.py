"""The deepest call chain from each root, and the worst case of an image."""
from dataclasses import dataclass

from .image import Image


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
