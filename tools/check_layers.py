#!/usr/bin/env python3
"""Fails when an engine module includes a module above it, or when engine headers include
each other in a cycle.

A module is a folder under engine/ (a backend folder such as platform/sdl is a module of its
own). A file may include its own module and the modules its module builds on, directly or
through others. Run from anywhere: tools/check_layers.py [engine-folder]
"""

import re
import sys
from pathlib import Path

# Each module and the modules it builds on directly, bottom-up: the order the README lists.
BUILDS_ON = {
    "base": [],
    "core": ["base"],
    "files": ["core"],
    "image": ["files"],
    "text": ["image"],
    "render": ["text"],
    "render/gl": ["render"],
    "scene": ["render/gl"],
    "actions": ["scene"],
    "input": ["actions"],
    "director": ["input"],
    "widgets": ["director"],
    "platform": ["widgets"],
    "platform/egl": ["platform"],
    "platform/sdl": ["platform"],
    "platform/loop": ["platform/egl", "platform/sdl"],
    "platform/jni": ["platform/loop", "net"],
    # Beside the stack: services on the bottom layers only.
    "net": ["core"],
    "storage": ["files"],
    "audio": ["files"],
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def below(module, seen=None):
    """Every module that module may include, itself apart."""
    seen = set() if seen is None else seen
    for lower in BUILDS_ON[module]:
        if lower not in seen:
            seen.add(lower)
            below(lower, seen)
    return seen


def module_of(relpath):
    """The longest module that is a prefix of the file's folder, or None."""
    parts = Path(relpath).parent.parts
    for n in range(len(parts), 0, -1):
        candidate = "/".join(parts[:n])
        if candidate in BUILDS_ON:
            return candidate
    return None


def find_cycle(graph):
    """A list of files that include each other round in a circle, or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for nxt in graph.get(node, ()):
            if state.get(nxt) == "open":
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def main():
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "engine" / "se"
    problems = []
    graph = {}
    allowed = {m: below(m) | {m} for m in BUILDS_ON}
    scanned = 0
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        scanned += 1
        rel = path.relative_to(root).as_posix()
        mine = module_of(rel)
        if mine is None:
            problems.append(f"{rel}: its folder is no module; add it to BUILDS_ON in {Path(__file__).name}")
            continue
        text = path.read_text(encoding="utf-8")
        for lineno, match in ((text.count("\n", 0, m.start()) + 1, m) for m in INCLUDE.finditer(text)):
            target = match.group(1).removeprefix("se/")
            if not (root / target).is_file():
                continue  # a file beside it or outside the engine
            graph.setdefault(rel, []).append(target)
            theirs = module_of(target)
            if theirs not in allowed[mine]:
                problems.append(f"{rel}:{lineno}: {mine} includes {target}, but {theirs} is not below {mine}")
    cycle = find_cycle(graph)
    if cycle:
        problems.append("include cycle: " + " -> ".join(cycle))
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"engine layering: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    print(f"engine layering: {scanned} files in {len(BUILDS_ON)} modules, every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
