#!/usr/bin/env python3
"""Turns a recorded session into a tour that plays against the live reference server.

./do run --record-tour FILE runs this: FILE.session (or FILE) becomes FILE.tour beside it.
A tap lands on the node the recorded touch hit (its path from the running scene), or on its point
where it hit no button; before each action the tour waits for the screen the recording was on
and for the app to wait for nothing, since a live server answers in its own time. The host's
alerts are answered as they were, the offer wall's credits awaited, the back key, pause and
resume sent as recorded. The host keys the recording ran with (version, package name, start-up
answer, the offer wall's coins) become the tour's set lines.
"""
import json
import os
import sys

WAIT = 30  # seconds a live wait may take before the tour fails


def quote(text):
    return '"' + text.replace('"', "'") + '"'


def load(path):
    lines = []
    with open(path, encoding="utf-8") as f:
        for number, text in enumerate(f, 1):
            try:
                lines.append(json.loads(text))
            except ValueError as e:
                sys.exit(f"./do run: {path}:{number}: not a JSON object ({e})")
    if not lines or "sorvaneSession" not in lines[0]:
        sys.exit(f"./do run: {path}:1: not a session (its first line has no \"sorvaneSession\")")
    if "end" not in lines[-1]:
        sys.exit(f"./do run: {path}:{len(lines) + 1}: the session stops without its last line: the recording was cut off")
    return lines


def tour_of(lines, config):
    sets, steps = {}, []
    offer = config.get("offer") if isinstance(config.get("offer"), dict) else {}
    if "delayMs" in offer:
        sets["offer.delayMs"] = str(offer["delayMs"])
    screen, waited = None, None
    alerts = []
    down = None  # the touch under way: (design x, y, hit path), and whether it moved
    moved = False

    def before_action():
        nonlocal waited
        if screen is not None and screen != waited:
            steps.append(f"wait screen {screen} within {WAIT}")
            waited = screen
        steps.append(f"wait idle within {WAIT}")

    for line in lines[1:]:
        if "screen" in line:
            screen = line["screen"]
        elif "host" in line:
            method, args, result = line["host"], line.get("args", []), line.get("result")
            if method == "JniShowAlertDialog" and args:
                alerts.append(args[0])
            elif method == "JniGetVersion" and isinstance(result, str):
                sets["version"] = quote(result)
            elif method == "JniGetPackageName" and isinstance(result, str):
                sets["packageName"] = quote(result)
            elif method == "JniAndroidInit" and isinstance(result, bool):
                sets["androidInit"] = "true" if result else "false"
            elif method == "JniAppExit":
                steps.append(f"wait call JniAppExit within {WAIT}")
        elif "in" in line:
            name, args = line["in"], line.get("args", [])
            if name == "touch" and len(args) >= 3:
                phase, x, y = args[0], args[1], args[2]
                if phase == 0:
                    down, moved = (x, y, args[3] if len(args) > 3 else "", args[4] if len(args) > 4 else ""), False
                elif phase == 1 and down:
                    moved = True
                elif phase in (2, 3) and down:
                    before_action()
                    dx, dy, path, menu = down
                    if moved:
                        steps.append(f"drag {dx:g} {dy:g} {x:g} {y:g}")
                    elif path:
                        # On screen, and taking touches as it did when it was tapped.
                        steps.append(f"wait node {path} within {WAIT}")
                        if menu:
                            steps.append(f"wait enabled {menu} within {WAIT}")
                        steps.append(f"tap {path}")
                    else:
                        steps.append(f"tap {dx:g} {dy:g}")
                    down = None
            elif name == "key" and len(args) >= 2 and args[0] == 6 and not args[1]:
                before_action()
                steps.append("back")
            elif name == "NativeJniOnBackPressed":
                before_action()
                steps.append("back")
            elif name in ("pause", "resume"):
                steps.append(name)
            elif name in ("NativeJniAlertDialogDone", "NativeJniAlertDialogCancel"):
                word = "done" if name.endswith("Done") else "cancel"
                title = alerts.pop(0) if alerts else None
                steps.append(f"answer {word} {quote(title)}" if title else f"answer {word}")
            elif name == "NativeJniOfferCoinUpdate" and args:
                sets["offer.coins"] = str(args[0])
                if len(args) > 1:
                    sets["offer.message"] = quote(str(args[1]))
                steps.append(f"wait call NativeJniOfferCoinUpdate within {WAIT}")
    if screen is not None and screen != waited and not (steps and steps[-1].startswith("wait call JniAppExit")):
        steps.append(f"wait screen {screen} within {WAIT}")
    return sets, steps


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: session_tour.py FILE.session")
    path = sys.argv[1]
    lines = load(path)
    config = {}
    try:
        with open(path + ".d/config.json", encoding="utf-8") as f:
            config = json.load(f)
    except (OSError, ValueError):
        pass
    sets, steps = tour_of(lines, config)
    out = (path[: -len(".session")] if path.endswith(".session") else path) + ".tour"
    with open(out, "w", encoding="utf-8") as f:
        f.write(f"# Made from the session {os.path.basename(path)} by ./do run --record-tour.\n")
        for key in ("version", "packageName", "androidInit", "offer.delayMs", "offer.coins", "offer.message"):
            if key in sets:
                f.write(f"set {key} {sets[key]}\n")
        f.write("\n".join(steps) + "\n")
    print(f"./do run: wrote {out} ({len(steps)} steps); play it against the reference server: ./do run --tour {out}")


if __name__ == "__main__":
    main()
