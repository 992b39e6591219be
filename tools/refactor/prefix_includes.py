#!/usr/bin/env python3
"""Puts every tree's headers behind a prefix of its own and rewrites the includes to match.

    engine/<module>/...   ->  engine/se/<module>/...     #include "se/<module>/X.h"
    Classes/<module>/...  ->  Classes/app/<module>/...   #include "app/<module>/X.h"
    Classes/net/QKBase64.*, ServerConfig.*  ->  protocol/protocol/...   #include "protocol/X.h"

Idempotent: run it again after a merge brings files in at their old places or with includes
spelt the old way; it moves those files (git mv) and rewrites only what is still old. The build files' old
name of the protocol library, sorvane_codec, becomes sorvane_protocol. Same-folder
includes ("Node.h" beside Node.cpp) stay as they are. Also rewrites the old paths in the docs.

    tools/refactor/prefix_includes.py [--check]   # --check: change nothing, exit 1 if work is left

Merging a branch that still has the old layout:

    git merge BRANCH                      # conflicts on include lines, files at old places
    tools/refactor/prefix_includes.py --resolve   # merges each conflicted file again with the
                                          # branch's includes spelt the new way; names what is left
    (resolve what it names by hand, git add)
    tools/refactor/prefix_includes.py     # moves the branch's new files, rewrites their includes
    git add -A && git commit

--resolve also merges a file git did not follow into its new folder at that new place; a file
it names "by hand" keeps conflict markers, and the script without options refuses to run
while any file has them.
"""

import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

# tree folder -> the prefix folder inside it; the tree folder is the include root.
PREFIXED = {"engine": "se", "Classes": "app", "protocol": "protocol"}
# Files of a tree that stay at its top (build files, docs, the library's entry point).
STAYS = {"CMakeLists.txt", "README.md", "JniOnLoad.cpp"}
# Files that leave the app for the protocol library, by their name in Classes/net.
TO_PROTOCOL = ["QKBase64.h", "QKBase64.cpp", "ServerConfig.h", "ServerConfig.cpp"]

# Its test, whose old-layout samples must stay old.
OWN_TEST = "tests/tools/test_prefix_includes.py"
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c", ".inc", ".mm"}
DOC_SUFFIXES = {".md", ".txt", ".supp", ".py", ".sh", ".java"} | SOURCE_SUFFIXES
INCLUDE = re.compile(r'^(\s*#\s*include\s*")([^"]+)(")', re.MULTILINE)


def git(*args, check=True):
    return subprocess.run(["git", *args], cwd=ROOT, check=check, capture_output=True, text=True).stdout


def tracked():
    return [Path(p) for p in git("ls-files", "-z", "--cached", "--others", "--exclude-standard").split("\0") if p]


def move(src, dst, dry, notes):
    notes.append(f"move {src} -> {dst}")
    if dry:
        return
    if (ROOT / dst).exists():
        sys.exit(f"{src} and {dst} both exist: keep one (the newer content) and run again")
    (ROOT / dst).parent.mkdir(parents=True, exist_ok=True)
    if subprocess.run(["git", "ls-files", "--error-unmatch", str(src)], cwd=ROOT, capture_output=True).returncode == 0:
        git("mv", str(src), str(dst))
    else:
        (ROOT / src).rename(ROOT / dst)
        git("add", str(dst))


def new_place(f):
    """Where the file at repo path f belongs, or None when it is there already."""
    parts = f.parts
    if len(parts) < 2:
        return None
    if parts[0] == "Classes" and len(parts) >= 3 and parts[-1] in TO_PROTOCOL and parts[-2] == "net":
        return Path("protocol", "protocol", parts[-1])
    if parts[0] in ("engine", "Classes") and parts[1] != PREFIXED[parts[0]] and len(parts) > 2:
        return Path(parts[0], PREFIXED[parts[0]], *parts[1:])
    if parts[0] in ("engine", "Classes") and len(parts) == 2 and parts[1] not in STAYS:
        return Path(parts[0], PREFIXED[parts[0]], parts[1])
    return None


def moves(files):
    """(old, new) for every file that is not yet where it belongs."""
    return [(f, new_place(f)) for f in files if (ROOT / f).exists() and new_place(f)]


def spelling(target):
    """How target is included from anywhere, or None when it is in no prefixed tree."""
    for tree in PREFIXED:
        base = ROOT / tree / PREFIXED[tree]
        if base in target.parents:
            return target.relative_to(ROOT / tree).as_posix()
    return None


def new_include(file_dir, inc):
    if inc.startswith(tuple(f"{p}/" for p in PREFIXED.values())):
        if any((ROOT / tree / inc).is_file() for tree in PREFIXED):
            return None  # already prefixed
    beside = (file_dir / inc).resolve()
    if beside.is_file():
        if "/" not in inc:
            return None  # same folder
        return spelling(beside)
    found = []
    for tree, prefix in PREFIXED.items():
        candidate = ROOT / tree / prefix / inc
        if candidate.is_file():
            found.append(candidate)
    if inc.startswith("net/") and inc[4:] in TO_PROTOCOL:
        found.append(ROOT / "protocol" / "protocol" / inc[4:])
    if len(found) > 1:
        sys.exit(f'"{inc}" names files in two trees: {", ".join(str(p.relative_to(ROOT)) for p in found)}')
    return spelling(found[0]) if found else None


# Old paths in prose and build files: engine/<module> and Classes/<module>, not tests/engine/...
def doc_pattern():
    alts = []
    for tree in ("engine", "Classes"):
        mods = sorted({p.name for p in (ROOT / tree / PREFIXED[tree]).iterdir() if p.is_dir()}, key=len, reverse=True)
        if mods:
            alts.append((tree, re.compile(rf"(?<![\w/.-]){tree}/({'|'.join(map(re.escape, mods))})(?=[/`)\]\s\"':,.]|$)")))
    return alts


def rewritten(path, text, docs):
    """text as it reads in the new layout, for a file at path."""
    new = text
    if path.suffix in SOURCE_SUFFIXES:
        new = INCLUDE.sub(lambda m: m.group(1) + (new_include(path.parent, m.group(2)) or m.group(2)) + m.group(3), new)
    if path.name == "CMakeLists.txt":
        new = re.sub(r"\bsorvane_codec\b", "sorvane_protocol", new)
    for tree, pat in docs:
        new = pat.sub(lambda m, t=tree: f"{t}/{PREFIXED[t]}/{m.group(1)}", new)
    return new


def formatted(path, text):
    """text clang-formatted as the file at path (its includes sorted), when clang-format is there."""
    if path.suffix not in SOURCE_SUFFIXES or not shutil.which("clang-format"):
        return text
    return subprocess.run(["clang-format", f"--assume-filename={path}"], input=text, cwd=ROOT, check=True,
                          capture_output=True, text=True).stdout


def stage(n, rel):
    done = subprocess.run(["git", "show", f":{n}:{rel}"], cwd=ROOT, capture_output=True, text=True)
    return done.stdout if done.returncode == 0 else None


HUNK = re.compile(r"<<<<<<< ours\n(.*?)\|\|\|\|\|\|\| base\n(.*?)=======\n(.*?)>>>>>>> theirs\n", re.DOTALL)
INCLUDE_LINE = re.compile(r'\s*(#\s*include\s*["<].*)?$')


def merge_include_hunks(text):
    """Settles the conflicts whose three sides are include lines only: what either side added
    stays, what either side removed goes. Returns the text and how many conflicts are left."""
    left = 0

    def settle(m):
        nonlocal left
        ours, base, theirs = (m.group(i).splitlines(keepends=True) for i in (1, 2, 3))
        if not all(INCLUDE_LINE.fullmatch(line.rstrip("\n")) for line in ours + base + theirs):
            left += 1
            return m.group(0)
        kept = [l for l in ours if l not in base or l in theirs]
        kept += [l for l in theirs if l not in base and l not in kept]
        return "".join(kept)

    return HUNK.sub(settle, text), left


def resolve():
    """Merges each conflicted file again with the base's and the branch's includes spelt and
    sorted the new way, so that only real conflicts are left. Returns how many files still have
    conflicts."""
    docs = doc_pattern()
    unmerged = sorted({line.split("\t", 1)[1] for line in git("ls-files", "--unmerged").splitlines()})
    left = 0
    for rel in unmerged:
        path = ROOT / rel
        base, ours, theirs = stage(1, rel), stage(2, rel), stage(3, rel)
        target = new_place(Path(rel))
        if ours is None and base is not None and theirs is not None and target and (ROOT / target).is_file():
            # Git did not follow our move of a file the branch changed: merge it at its new place.
            git("rm", "-q", "--cached", "--ignore-unmatch", rel)
            (ROOT / rel).unlink(missing_ok=True)
            rel, path, ours = target.as_posix(), ROOT / target, (ROOT / target).read_text(encoding="utf-8")
        if ours is None and base is None and theirs is not None:
            # Only the branch has it (git put it into its new folder already).
            path.write_text(formatted(path, rewritten(path, theirs, docs)), encoding="utf-8")
            git("add", rel)
            print(f"resolved {rel} (the branch's new file)")
            continue
        if ours is None or theirs is None:
            print(f"by hand: {rel} (deleted on one side)")
            left += 1
            continue
        base = formatted(path, rewritten(path, base or "", docs))
        theirs = formatted(path, rewritten(path, theirs, docs))
        with tempfile.TemporaryDirectory() as tmp:
            files = []
            for name, text in (("ours", ours), ("base", base), ("theirs", theirs)):
                (Path(tmp) / name).write_text(text, encoding="utf-8")
                files.append(str(Path(tmp) / name))
            done = subprocess.run(["git", "merge-file", "-p", "--diff3", "-L", "ours", "-L", "base", "-L", "theirs",
                                   *files], capture_output=True, text=True)
        if done.returncode < 0 or done.returncode > 127:
            sys.exit(f"git merge-file failed on {rel}")
        merged, conflicts = merge_include_hunks(done.stdout) if path.suffix in SOURCE_SUFFIXES else (done.stdout, done.returncode)
        if conflicts == 0:
            path.write_text(formatted(path, merged), encoding="utf-8")
            git("add", rel)
            print(f"resolved {rel}")
        else:
            path.write_text(merged, encoding="utf-8")
            print(f"by hand: {rel} ({conflicts} conflict(s) left)")
            left += 1
    return left


def main():
    dry = "--check" in sys.argv[1:]
    if "--resolve" in sys.argv[1:]:
        return 1 if resolve() else 0
    if git("ls-files", "--unmerged"):
        sys.exit("unmerged files: run with --resolve first, then resolve what it leaves")
    marked = git("grep", "-l", "-E", "^(<<<<<<< |>>>>>>> )", check=False)
    if marked:
        sys.exit("conflict markers left in:\n" + marked)
    notes = []
    for src, dst in moves(tracked()):
        move(src, dst, dry, notes)
    docs = [] if dry and notes else doc_pattern()
    for f in tracked():
        path = ROOT / f
        if not path.is_file() or f.parts[:2] == ("tools", "refactor") or f.as_posix() == OWN_TEST:
            continue
        if path.suffix not in DOC_SUFFIXES:
            continue
        try:
            text = path.read_text(encoding="utf-8")
        except UnicodeDecodeError:
            continue
        new = rewritten(path, text, docs)
        if new != text:
            notes.append(f"rewrite {f}")
            if not dry:
                path.write_text(new, encoding="utf-8")
    for n in notes:
        print(n)
    if dry:
        return 1 if notes else 0
    # The tree is clang-formatted; the new spellings sort differently within their blocks.
    changed = [n[len("rewrite "):] for n in notes if n.startswith("rewrite ") and Path(n).suffix in SOURCE_SUFFIXES]
    if changed and shutil.which("clang-format"):
        subprocess.run(["clang-format", "-i", *changed], cwd=ROOT, check=True)
    for tree in ("engine", "Classes"):
        for d in sorted((ROOT / tree).rglob("*"), key=lambda p: len(p.parts), reverse=True):
            if d.is_dir() and not any(d.iterdir()):
                d.rmdir()
    print(f"{len(notes)} change(s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
