#!/usr/bin/env python3
"""The figures the READMEs quote, from the files the commands that measure them write.

    ./do test              the plain tree's tests write out/figures/NAME.json (churn, attacks,
                           reply memory; tests/support/Figures.h)
    ./do fuzz [SECONDS]    writes out/figures/fuzz.json (record-fuzz, below)
    ./do figures           rewrites every generated block of README.md and server/README.md
                           whose files are there; a block whose file is missing is kept as it is

A generated block is the text between <!-- figures:NAME:begin ... --> and
<!-- figures:NAME:end -->; it names the command that measured it, the commit and the date.
"""

import argparse
import datetime
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIGURES = os.path.join(ROOT, "out", "figures")
DOCUMENTS = ["README.md", os.path.join("server", "README.md")]


def read(name, folder):
    path = os.path.join(folder, name + ".json")
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except (OSError, ValueError):
        return None
    data["date"] = datetime.datetime.fromtimestamp(os.path.getmtime(path), datetime.timezone.utc).strftime("%Y-%m-%d")
    return data


def provenance(command, data):
    commit = data.get("commit") or "an unknown commit"
    return "`%s` at %s, %s" % (command, commit, data["date"])


def mb(kib):
    return "%.1f MB" % (kib / 1024.0)


def millions(n):
    return "%.1f M" % (n / 1e6)


def reply_memory(files):
    d = files["reply-memory"]
    v = d["values"]
    return (
        "Peak memory for a 200 MB reply without a length: +%s over the process's baseline "
        "(%s → %s resident); announced: no body read at all (%s)."
        % (mb(v["peak_kib"] - v["baseline_kib"]), mb(v["baseline_kib"]), mb(v["peak_kib"]),
           provenance("./do test --tree plain -R OversizedReplyIsCutOffBeforeTheServerHasSentIt", d))
    )


FUZZ_NAMES = [("fuzz_replies", "replies"), ("fuzz_base64", "base64"), ("fuzz_image", "images"),
              ("fuzz_form_body", "form parser")]


def fuzz(files):
    d = files["fuzz"]
    parts = []
    for key, label in FUZZ_NAMES:
        if key in d["values"]:
            workers = d.get("workers", {}).get(key, 1)
            parts.append("%s %s executions%s" % (label, millions(d["values"][key]),
                                                 " (%d workers)" % workers if workers > 1 else ""))
    findings = d.get("findings", [])
    verdict = "no finding" if not findings else "findings in " + ", ".join(findings) + " (see out/fuzz/)"
    return "One run, all four at once for %d s each: %s; %s (%s)." % (
        d["seconds"], ", ".join(parts), verdict, provenance("./do fuzz %d" % d["seconds"], d))


def churn(files):
    d = files["churn"]
    v = d["values"]
    return (
        "Resident memory (plain tree): %s after 100 switches, %s after 1,000 (%s)."
        % (mb(v["rss_kib_after_100"]), mb(v["rss_kib_after_1000"]), provenance("./do test --tree plain -R Churn", d))
    )


ATTACKS = [
    ("attack-HeaderLines", "1 GiB of header lines, reconnecting whenever cut off",
     "431 after 8 KiB, closed"),
    ("attack-ChunkedBody", "1 GiB of chunked body", "413 after 16 KiB of chunks, closed"),
    ("attack-BodyWithoutLength", "1 GiB of body after a POST without length", "411, closed"),
    ("attack-200-slow-and-idle-connections",
     "100 idle connections and 100 that stop half-way through their headers, and one that trickles a byte per 50 ms",
     "all served past them; the idle closed after 3 s, the half-sent and the trickler after 4 s (test deadlines), "
     "the trickler before its request was complete"),
]


def attack(files):
    rows = ["| attack | what the server does | probes, p99 | memory over baseline |", "|---|---|---|---|"]
    dates = None
    for key, what, does in ATTACKS:
        v = files[key]["values"]
        if "connections" in v:
            what += " (%d connections, the longest %.1f MiB)" % (v["connections"], v.get("longest_kib", 0) / 1024.0)
        rows.append("| %s | %s | %s, %.1f ms | +%.1f MiB |" % (
            what, does, "{:,}".format(int(v["probes"])), v["p99_us"] / 1000.0, v["memory_kib"] / 1024.0))
        dates = dates or files[key]
    rows.append("| 5 connections from one address with `--max-per-address 4` | the fifth closed unanswered; "
                "the four and other addresses served | — | — |")
    rows.append("| six requests pipelined in one write, then a line that is no HTTP | six replies in order, each "
                "change applied once, then 400 and closed | — | — |")
    return "\n".join(rows) + "\n\nFigures: %s." % provenance("./do test --tree plain -L attack", dates)


BLOCKS = {
    "reply-memory": (["reply-memory"], reply_memory),
    "fuzz": (["fuzz"], fuzz),
    "churn": (["churn"], churn),
    "attack": ([key for key, _, _ in ATTACKS], attack),
}

BLOCK = re.compile(r"(?P<indent>[ \t]*)<!-- figures:(?P<name>[a-z-]+):begin[^>]*-->\n(?P<body>.*?)"
                   r"(?P=indent)<!-- figures:(?P=name):end -->", re.S)


def render(name, folder):
    """The block's new text, or None (with the missing file) when a file is absent."""
    needed, make = BLOCKS[name]
    files = {}
    for key in needed:
        data = read(key, folder)
        if data is None:
            return None, key
        files[key] = data
    return make(files), None


def update_text(text, folder, notes):
    def replace(m):
        name, indent = m.group("name"), m.group("indent")
        if name not in BLOCKS:
            notes.append("unknown block figures:%s" % name)
            return m.group(0)
        body, missing = render(name, folder)
        if body is None:
            notes.append("figures:%s kept: no out/figures/%s.json yet" % (name, missing))
            return m.group(0)
        lines = "".join(indent + line + "\n" if line else "\n" for line in body.split("\n"))
        return ("%s<!-- figures:%s:begin (generated by tools/figures.py; ./do figures) -->\n%s%s<!-- figures:%s:end -->"
                % (indent, name, lines, indent, name))

    return BLOCK.sub(replace, text)


def cmd_update(args):
    notes = []
    for doc in DOCUMENTS:
        path = os.path.join(ROOT, doc)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        new = update_text(text, args.figures, notes)
        if new != text:
            with open(path, "w", encoding="utf-8") as f:
                f.write(new)
            print("updated %s" % doc)
    for note in notes:
        print(note)
    return 0


def cmd_record_fuzz(args):
    if len(args.results) % 4:
        print("record-fuzz: NAME EXECUTIONS WORKERS FINDING, four words a fuzzer", file=sys.stderr)
        return 2
    data = {"name": "fuzz", "seconds": args.seconds, "forks": args.forks, "commit": args.commit,
            "values": {}, "workers": {}, "findings": []}
    r = args.results
    for i in range(0, len(r), 4):
        name, execs, workers, finding = r[i:i + 4]
        data["values"][name] = int(execs) if execs.isdigit() else 0
        data["workers"][name] = int(workers)
        if finding == "true":
            data["findings"].append(name)
    os.makedirs(args.figures, exist_ok=True)
    path = os.path.join(args.figures, "fuzz.json")
    with open(path + ".part", "w", encoding="utf-8") as f:
        json.dump(data, f, indent=1)
    os.replace(path + ".part", path)
    print("figures: %s (./do figures puts them into README.md)" % os.path.relpath(path, ROOT))
    return 0


def main(argv):
    parser = argparse.ArgumentParser(prog="./do figures", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--figures", default=FIGURES, help="the folder of the figure files (default out/figures)")
    sub = parser.add_subparsers(dest="command")
    sub.add_parser("update", help="rewrite the generated blocks (the default)")
    rec = sub.add_parser("record-fuzz", help="./do fuzz: record a run's executions")
    rec.add_argument("--seconds", type=int, required=True)
    rec.add_argument("--forks", type=int, default=1)
    rec.add_argument("--commit", default="")
    rec.add_argument("results", nargs="*")
    args = parser.parse_args(argv)
    if args.command == "record-fuzz":
        return cmd_record_fuzz(args)
    return cmd_update(args)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
