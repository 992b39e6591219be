"""tools/refactor/prefix_includes.py on a small repository of the old layout: it moves the
trees behind their prefixes and rewrites includes, build files and docs, a second run changes
nothing, and a branch of the old layout merges through --resolve with both sides' includes."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True
SCRIPT = Path(__file__).resolve().parents[2] / "tools" / "refactor" / "prefix_includes.py"

OLD_LAYOUT = {
    "engine/CMakeLists.txt": "# the engine\n",
    "engine/base/Ref.h": "#pragma once\n",
    "engine/net/HttpClient.h": '#pragma once\n\n#include "base/Ref.h"\n',
    "engine/net/HttpClient.cpp": '#include "net/HttpClient.h"\n\n#include "HttpClient.h"\n',
    "Classes/JniOnLoad.cpp": '#include "shell/Shell.h"\n',
    "Classes/shell/Shell.h": "#pragma once\n",
    "Classes/net/NetManager.h": "#pragma once\n",
    "Classes/net/QKBase64.h": "#pragma once\n",
    "Classes/net/QKBase64.cpp": '#include "net/QKBase64.h"\n',
    "Classes/net/NetManager.cpp": '#include "net/NetManager.h"\n\n#include "net/HttpClient.h"\n'
                                  '#include "net/QKBase64.h"\n\nint netManager;\n',
    "tests/engine/net/CMakeLists.txt": "se_add_test(NAME t SOURCES T.cpp LIBS sorvane_codec)\n",
    "README.md": "The client: `engine/net/HttpClient.h`; its tests: `tests/engine/net/`.\n",
}


class PrefixIncludesTest(unittest.TestCase):
    def setUp(self):
        self.repo = Path(tempfile.mkdtemp(prefix="prefix-includes-"))
        self.git("init", "-q", "-b", "main")
        for rel, text in OLD_LAYOUT.items():
            self.write(rel, text)
        (self.repo / "tools/refactor").mkdir(parents=True)
        shutil.copy(SCRIPT, self.repo / "tools/refactor/prefix_includes.py")
        self.commit("old layout")

    def tearDown(self):
        shutil.rmtree(self.repo)

    def git(self, *args, check=True):
        env = dict(os.environ, GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@t", GIT_COMMITTER_NAME="t",
                   GIT_COMMITTER_EMAIL="t@t")
        return subprocess.run(["git", *args], cwd=self.repo, env=env, check=check, capture_output=True, text=True)

    def commit(self, message):
        self.git("add", "-A")
        self.git("commit", "-q", "-m", message)

    def write(self, rel, text):
        (self.repo / rel).parent.mkdir(parents=True, exist_ok=True)
        (self.repo / rel).write_text(text, encoding="utf-8")

    def read(self, rel):
        return (self.repo / rel).read_text(encoding="utf-8")

    def script(self, *args):
        return subprocess.run([sys.executable, str(self.repo / "tools/refactor/prefix_includes.py"), *args],
                              cwd=self.repo, capture_output=True, text=True)

    def test_moves_and_rewrites_once(self):
        self.assertEqual(self.script().returncode, 0)
        self.assertFalse((self.repo / "engine/net").exists())
        self.assertFalse((self.repo / "Classes/net").exists())
        for rel in ["engine/CMakeLists.txt", "engine/se/net/HttpClient.h", "Classes/JniOnLoad.cpp",
                    "Classes/app/shell/Shell.h", "protocol/protocol/QKBase64.cpp"]:
            self.assertTrue((self.repo / rel).is_file(), rel)
        net = self.read("Classes/app/net/NetManager.cpp")
        for include in ['"app/net/NetManager.h"', '"se/net/HttpClient.h"', '"protocol/QKBase64.h"']:
            self.assertIn(f"#include {include}", net)
        self.assertIn('#include "se/base/Ref.h"', self.read("engine/se/net/HttpClient.h"))
        self.assertIn('#include "HttpClient.h"', self.read("engine/se/net/HttpClient.cpp"))  # same folder
        self.assertIn('#include "app/shell/Shell.h"', self.read("Classes/JniOnLoad.cpp"))
        self.assertIn("LIBS sorvane_protocol", self.read("tests/engine/net/CMakeLists.txt"))
        self.assertEqual(self.read("README.md"),
                         "The client: `engine/se/net/HttpClient.h`; its tests: `tests/engine/net/`.\n")
        self.commit("prefixes")
        again = self.script()
        self.assertEqual((again.returncode, again.stdout), (0, "0 change(s)\n"))
        self.assertEqual(self.script("--check").returncode, 0)

    def test_a_branch_of_the_old_layout_merges_through_resolve(self):
        self.git("branch", "old")
        self.script()
        text = self.read("Classes/app/net/NetManager.cpp")
        self.write("Classes/app/net/NetManager.cpp",
                   text.replace('#include "protocol/QKBase64.h"\n', '#include "protocol/QKBase64.h"\n#include "se/base/Ref.h"\n'))
        self.commit("prefixes, and the manager holds a reference")

        self.git("checkout", "-q", "old")
        self.write("engine/base/Extra.h", '#pragma once\n\n#include "base/Ref.h"\n')
        self.write("Classes/net/NetManager.cpp", self.read("Classes/net/NetManager.cpp").replace(
            '#include "net/QKBase64.h"\n', '#include "net/QKBase64.h"\n#include "base/Extra.h"\n'))
        self.commit("an extra header")
        self.git("checkout", "-q", "main")

        self.assertNotEqual(self.git("merge", "-q", "old", "-m", "merge", check=False).returncode, 0)
        self.assertTrue(self.git("ls-files", "--unmerged").stdout)
        self.assertNotEqual(self.script().returncode, 0)  # refuses to run on conflicts
        resolved = self.script("--resolve")
        self.assertEqual(resolved.returncode, 0, resolved.stdout + resolved.stderr)
        self.assertEqual(self.git("ls-files", "--unmerged").stdout, "")
        self.assertEqual(self.script().returncode, 0)
        net = self.read("Classes/app/net/NetManager.cpp")
        self.assertNotIn("<<<<<<<", net)
        for include in ['"se/base/Ref.h"', '"se/base/Extra.h"', '"protocol/QKBase64.h"']:
            self.assertIn(f"#include {include}", net)
        self.assertIn('#include "se/base/Ref.h"', self.read("engine/se/base/Extra.h"))
        self.assertFalse((self.repo / "engine/base").exists())


if __name__ == "__main__":
    unittest.main()
