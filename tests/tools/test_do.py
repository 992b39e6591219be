"""./do checks its verb and options before it installs or builds anything: every --help prints
and exits 0, every mistake gets one line and exit 2. The tools it would call first (apt-get,
dpkg-query, cmake, ninja) are replaced on PATH by stand-ins that leave a mark, so a test sees
that none ran."""

import fcntl
import os
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DO = os.path.join(ROOT, "do")
STANDINS = ["apt-get", "dpkg-query", "cmake", "ninja", "ctest", "sudo"]


class DoOptionsTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory(prefix="sorvane-do-")
        self.dir = self.temp.name
        self.bin = os.path.join(self.dir, "bin")
        self.mark = os.path.join(self.dir, "ran")
        os.mkdir(self.bin)
        for tool in STANDINS:
            path = os.path.join(self.bin, tool)
            with open(path, "w") as f:
                f.write('#!/bin/sh\necho "%s $*" >> "%s"\nexit 1\n' % (tool, self.mark))
            os.chmod(path, 0o755)
        os.mkdir(os.path.join(self.dir, "caller"))

    def tearDown(self):
        self.temp.cleanup()

    def do(self, *args):
        env = {k: v for k, v in os.environ.items() if k not in ("SORVANE_CALLER_PWD", "DISPLAY", "WAYLAND_DISPLAY")}
        env["PATH"] = self.bin + os.pathsep + env.get("PATH", "")
        return subprocess.run([DO] + list(args), cwd=os.path.join(self.dir, "caller"), env=env,
                              capture_output=True, text=True, timeout=30)

    def assertNothingRan(self, args):
        ran = open(self.mark).read() if os.path.exists(self.mark) else ""
        self.assertEqual(ran, "", "./do %s ran: %s" % (" ".join(args), ran))

    def test_help_on_every_verb_prints_and_exits_0(self):
        cases = [["--help"], ["-h"], ["help"]]
        for verb in ["run", "test", "build", "bench", "fuzz", "format", "figures"]:
            cases += [[verb, "--help"], [verb, "-h"]]
        cases += [["run", "--size", "720x1280", "--help"], ["test", "--tree", "plain", "-R", "x", "--help"]]
        for args in cases:
            with self.subTest(args=args):
                r = self.do(*args)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn("usage:", r.stdout)
                self.assertNothingRan(args)

    def test_mistakes_get_one_line_and_exit_2(self):
        folder = os.path.join(self.dir, "a-folder")
        os.mkdir(folder)
        a_file = os.path.join(self.dir, "a-file")
        open(a_file, "w").close()
        cases = [
            ([], "usage: ./do VERB"),
            (["frob"], "unknown verb frob"),
            (["run", "--bogus"], "unknown option --bogus"),
            (["run", "--size"], "--size needs WxH"),
            (["run", "--size", "abc"], "--size wants WxH"),
            (["run", "--size", "0x1280"], "--size wants WxH"),
            (["run", "--size", "720x99999"], "--size wants WxH"),
            (["run", "--seconds", "0"], "--seconds wants a number"),
            (["run", "--seconds", "--free"], "--seconds needs"),
            (["run", "--config"], "--config needs a config file"),
            (["run", "--tour", folder], "is a folder"),
            (["run", "--config", folder], "is a folder"),
            (["run", "--tour", "missing.tour"], "no tour file %s/caller/missing.tour" % self.dir),
            (["run", "--config", "missing.json"], "no config file %s/caller/missing.json" % self.dir),
            (["run", "--out", a_file], "is a file, not a folder"),
            (["run", "--window"], "--window needs a display"),
            (["run", "--replay"], "--replay needs a session file"),
            (["run", "--replay", "missing.session"], "no session file %s/caller/missing.session" % self.dir),
            (["run", "--replay", a_file], "has no folder %s.d beside it" % a_file),
            (["run", "--replay", a_file, "--record", "x.session"], "--record goes with a run"),
            (["run", "--replay", a_file, "--size", "720x1280"], "a session brings its own tour, size and config"),
            (["run", "--record-tour", folder], "is a folder"),
            (["run", "--record", folder], "is a folder, not a file"),
            (["test", "--tree", "foo"], "--tree takes plain, asan, fuzz or tsan, not foo"),
            (["test", "--tree"], "--tree takes plain, asan, fuzz or tsan"),
            (["build", "--bogus"], "unknown option --bogus"),
            (["bench", "nosuch"], "no benchmark nosuch"),
            (["fuzz", "abc"], "SECONDS is a whole number"),
            (["fuzz", "1", "2"], "one number of seconds"),
            (["format", "x"], "takes no options"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = self.do(*args)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn(message, r.stderr)
                if args:
                    self.assertEqual(len(r.stderr.strip().splitlines()), 1, r.stderr)
                self.assertNothingRan(args)

    def test_a_second_run_on_a_folder_in_use_is_refused_at_once(self):
        out = os.path.join(self.dir, "out")
        os.mkdir(out)
        with open(os.path.join(out, ".pid"), "w") as f:
            f.write("4242\n")
        with open(os.path.join(out, ".lock"), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)  # as the first run holds it
            r = self.do("run", "--out", out)
        self.assertEqual(r.returncode, 4, r.stdout + r.stderr)
        self.assertIn("%s is in use by another ./do run (pid 4242)" % out, r.stderr)
        self.assertNothingRan(["run"])


if __name__ == "__main__":
    unittest.main()
