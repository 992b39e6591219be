#!/usr/bin/env python3
"""Fails when a file includes a layer its own layer does not build on, or when headers include
each other in a cycle.

The layers and what each builds on directly are the table LAYERS below; a file may include its
own layer and every layer its layer builds on, directly or through others. A layer is a folder
(the longest one that matches a file wins): an engine module under engine/se/ (a backend such
as se/platform/sdl is a layer of its own), an app module under Classes/app/, the protocol
library, the content server's parts and the launcher. Includes that name no file of the tree
(system and third-party headers) are not checked.

    tools/check_layers.py [ROOT]            # check the tree (default: the repo this file is in)
    tools/check_layers.py --table [PREFIX]        # the table (its rows under PREFIX) as Markdown
    tools/check_layers.py --readme [--fix] FILE... # fail when a README's table is not this one (--fix: rewrite it)
"""

import re
import sys
from pathlib import Path

# Layer -> the layers it builds on directly. Names are include prefixes ("se/scene" is the
# folder engine/se/scene, included as "se/scene/Node.h"); FOLDERS says where the rest live.
LAYERS = {
    # The engine, bottom-up.
    "se/base": [],
    "se/core": ["se/base"],
    "se/files": ["se/core"],
    "se/image": ["se/files"],
    "se/text": ["se/image"],
    "se/render": ["se/text"],
    "se/render/gl": ["se/render"],
    "se/scene": ["se/render"],
    "se/actions": ["se/scene"],
    "se/input": ["se/actions"],
    "se/director": ["se/input"],
    "se/widgets": ["se/director"],
    "se/platform": ["se/widgets"],
    "se/platform/egl": ["se/platform", "se/render/gl"],
    "se/platform/sdl": ["se/platform", "se/render/gl"],
    "se/platform/loop": ["se/platform/egl", "se/platform/sdl"],
    "se/platform/jni": ["se/platform/loop", "se/net"],
    # Beside the engine's stack: services on its bottom layers only.
    "se/net": ["se/core"],
    "se/storage": ["se/files"],
    "se/audio": ["se/files"],
    # What the app and the content server agree on: the parameter codec, the config file.
    "protocol": [],
    # The app, bottom-up.
    "app/ui": ["se/widgets", "se/audio", "se/net", "se/storage"],
    "app/net": ["se/director", "se/net", "protocol"],
    "app/shell": ["app/net", "app/ui", "se/platform/jni"],
    "app/scenes": ["app/shell"],
    "app/entry": ["app/shell"],  # the library's entry: the files at the top of Classes/
    # The content server and the launcher: neither builds on the app.
    "server/store": [],
    "server/http": [],
    "server": ["server/store", "server/http", "protocol"],
    "host/launcher": ["se/platform/jni", "protocol"],
}

# Where a layer's files are, when it is not its name under the tree of its prefix.
TREES = {"se": "engine/se", "app": "Classes/app", "protocol": "protocol/protocol"}
FOLDERS = {"app/entry": "Classes", "server": "server", "server/store": "server/store",
           "server/http": "server/http", "host/launcher": "host/launcher"}
# Folders whose layer has only the files at their top (the folders below are other layers').
TOP_ONLY = {"Classes"}
# Folders includes are looked up in besides the including file's own, as the build passes them:
# everywhere, and for the files under a folder.
INCLUDE_ROOTS = ["engine", "Classes", "protocol"]
EXTRA_ROOTS = {"server": "server", "host/launcher": "host/launcher"}
SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
# Every source file under these is checked, and must be in a layer.
SCANNED = ["engine", "Classes", "protocol", "server", "host/launcher"]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def folder_of(layer):
    if layer in FOLDERS:
        return FOLDERS[layer]
    prefix, _, rest = layer.partition("/")
    return TREES[prefix] + ("/" + rest if rest else "")


def closure(layer, seen=None):
    """Every layer that layer may include, itself apart."""
    seen = set() if seen is None else seen
    for lower in LAYERS.get(layer, []):
        if lower not in seen:
            seen.add(lower)
            closure(lower, seen)
    return seen


def table_problems():
    problems = []
    for layer, deps in LAYERS.items():
        for dep in deps:
            if dep not in LAYERS:
                problems.append(f"table: {layer} builds on {dep}, which is no layer")
    for layer in LAYERS:
        if layer in closure(layer):
            problems.append(f"table: {layer} builds on itself through others")
    return problems


class Tree:
    def __init__(self, root):
        self.root = root
        # Longest folders first, so that se/render/gl wins over se/render.
        self.folders = sorted(((folder_of(l), l) for l in LAYERS), key=lambda f: -len(f[0]))

    def layer_of(self, rel):
        parent = Path(rel).parent.as_posix()
        for folder, layer in self.folders:
            if parent == folder or parent.startswith(folder + "/") and folder not in TOP_ONLY:
                return layer
        return None

    def resolve(self, including_rel, inc):
        """The repo-relative path an include names, or None when it is no file of the tree."""
        here = (self.root / including_rel).parent
        roots = INCLUDE_ROOTS + [r for f, r in EXTRA_ROOTS.items() if including_rel.startswith(f + "/")]
        candidates = [here / inc] + [self.root / r / inc for r in roots]
        for c in candidates:
            if c.is_file():
                return c.resolve().relative_to(self.root.resolve()).as_posix()
        return None

    def files(self):
        for tree in SCANNED:
            base = self.root / tree
            if base.is_dir():
                for path in sorted(base.rglob("*")):
                    if path.is_file() and path.suffix in SUFFIXES:
                        yield path.relative_to(self.root).as_posix()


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


def check(root):
    """(problems, files scanned)."""
    tree = Tree(root)
    problems = table_problems()
    allowed = {l: closure(l) | {l} for l in LAYERS}
    graph = {}
    scanned = 0
    for rel in sorted(tree.files()):
        scanned += 1
        mine = tree.layer_of(rel)
        if mine is None:
            problems.append(f"{rel}: its folder is in no layer; add it to LAYERS in tools/check_layers.py")
            continue
        text = (root / rel).read_text(encoding="utf-8")
        for match in INCLUDE.finditer(text):
            lineno = text.count("\n", 0, match.start()) + 1
            target = tree.resolve(rel, match.group(1))
            if target is None:
                continue
            graph.setdefault(rel, []).append(target)
            theirs = tree.layer_of(target)
            if theirs is None:
                problems.append(f"{rel}:{lineno}: includes {target}, which is in no layer")
            elif theirs not in allowed[mine]:
                problems.append(f"{rel}:{lineno}: {mine} includes {target}, but {mine} does not build on {theirs}")
    cycle = find_cycle(graph)
    if cycle:
        problems.append("include cycle: " + " -> ".join(cycle))
    return problems, scanned


def markdown_table(prefix=""):
    """The table's rows whose layer starts with prefix ("" for all), as Markdown."""
    rows = ["| layer | folder | builds on |", "| --- | --- | --- |"]
    for layer, deps in LAYERS.items():
        if layer.startswith(prefix):
            rows.append(f"| `{layer}` | `{folder_of(layer)}/` | {', '.join(f'`{d}`' for d in deps) or '—'} |")
    return "\n".join(rows) + "\n"


# A README's copy of the table: between these lines, the rows whose layer starts with PREFIX
# (none: all of them).
README_TABLE = re.compile(r"(<!-- layers:begin ?(\S*) \(tools/check_layers.py --readme --fix\) -->\n)(.*?)(<!-- layers:end -->)",
                          re.DOTALL)


def readme_problems(paths, fix=False):
    problems = []
    for p in paths:
        text = Path(p).read_text(encoding="utf-8")
        found = list(README_TABLE.finditer(text))
        if not found:
            problems.append(f"{p}: no layer table (a '<!-- layers:begin ... -->' block)")
        new = README_TABLE.sub(lambda m: m.group(1) + markdown_table(m.group(2)) + m.group(4), text)
        if new != text:
            if fix:
                Path(p).write_text(new, encoding="utf-8")
            else:
                problems.append(f"{p}: its layer table is not tools/check_layers.py's; run tools/check_layers.py --readme --fix {p}")
    return problems


def main(argv):
    if argv[:1] == ["--table"]:
        sys.stdout.write(markdown_table(argv[1] if len(argv) > 1 else ""))
        return 0
    if argv[:1] == ["--readme"]:
        fix = "--fix" in argv
        problems = readme_problems([a for a in argv[1:] if a != "--fix"], fix)
        for p in problems:
            print(p, file=sys.stderr)
        return 1 if problems else 0
    root = Path(argv[0]) if argv else Path(__file__).resolve().parent.parent
    problems, scanned = check(root)
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"layering: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    print(f"layering: {scanned} files in {len(LAYERS)} layers, every include as the table allows")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
