"""tools/check_layers.py: the tree as it is passes; one include against the table (up a layer,
sideways to a layer beside it, across trees), a file in no layer, an include cycle, a broken
table or a stale README table fails and names the file and line."""

import os
import shutil
import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tools"))
import check_layers  # noqa: E402

TREES = ["engine/se", "Classes", "protocol/protocol", "server", "host/launcher"]

# name, file that gets the include, the include, what the report must say
AGAINST_THE_TABLE = [
    ("EngineUp", "engine/se/base/Ref.cpp", "se/scene/Node.h", "se/base includes engine/se/scene/Node.h"),
    ("SceneIntoTheGLBackend", "engine/se/scene/Node.cpp", "se/render/gl/GLRenderer.h",
     "se/scene does not build on se/render/gl"),
    ("EngineSideways", "engine/se/net/HttpClient.cpp", "se/storage/UserDefaults.h",
     "se/net does not build on se/storage"),
    ("EngineIntoTheApp", "engine/se/platform/jni/EngineGlue.cpp", "app/shell/QKEnvironment.h",
     "se/platform/jni does not build on app/shell"),
    ("AppNetIntoTheShell", "Classes/app/net/Stores.cpp", "app/shell/QKEnvironment.h",
     "app/net does not build on app/shell"),
    ("AppShellIntoTheScenes", "Classes/app/shell/QKEnvironment.cpp", "app/scenes/MainScene.h",
     "app/shell does not build on app/scenes"),
    ("AppUiIntoTheNet", "Classes/app/ui/QKUtils.cpp", "app/net/Stores.h", "app/ui does not build on app/net"),
    ("ProtocolIntoTheEngine", "protocol/protocol/QKBase64.cpp", "se/base/Log.h",
     "protocol does not build on se/base"),
    ("ServerIntoTheApp", "server/ContentServer.cpp", "app/net/Stores.h", "server does not build on app/net"),
    ("ServerStoreUp", "server/store/MemberStore.cpp", "Catalogue.h", "server/store does not build on server"),
    ("LauncherIntoTheApp", "host/launcher/main.cpp", "app/shell/AppShell.h",
     "host/launcher does not build on app/shell"),
]


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="check-layers-"))
        for tree in TREES:
            shutil.copytree(REPO / tree, self.tmp / tree)

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def add_include(self, rel, include):
        path = self.tmp / rel
        text = path.read_text(encoding="utf-8")
        path.write_text(f'#include "{include}"\n' + text, encoding="utf-8")

    def test_the_tree_passes(self):
        problems, scanned = check_layers.check(REPO)
        self.assertEqual(problems, [])
        self.assertGreater(scanned, 200)
        problems, _ = check_layers.check(self.tmp)
        self.assertEqual(problems, [])

    def test_an_include_against_the_table_fails(self):
        for name, rel, include, says in AGAINST_THE_TABLE:
            with self.subTest(name):
                path = self.tmp / rel
                before = path.read_text(encoding="utf-8")
                try:
                    self.add_include(rel, include)
                    problems, _ = check_layers.check(self.tmp)
                    self.assertEqual(len(problems), 1, problems)
                    self.assertTrue(problems[0].startswith(f"{rel}:1: "), problems[0])
                    self.assertIn(says, problems[0])
                finally:
                    path.write_text(before, encoding="utf-8")

    def test_an_include_the_table_allows_passes(self):
        # Down several layers at once, and the app onto the engine and the protocol.
        for rel, include in [("engine/se/widgets/Menu.cpp", "se/base/Log.h"),
                             ("Classes/app/scenes/Start.cpp", "se/storage/UserDefaults.h"),
                             ("Classes/app/net/Stores.cpp", "protocol/QKBase64.h")]:
            self.add_include(rel, include)
        self.assertEqual(check_layers.check(self.tmp)[0], [])

    def test_a_folder_in_no_layer_fails(self):
        (self.tmp / "engine/se/newmodule").mkdir()
        (self.tmp / "engine/se/newmodule/Thing.h").write_text('#include "se/base/Ref.h"\n')
        problems, _ = check_layers.check(self.tmp)
        self.assertEqual(problems, ["engine/se/newmodule/Thing.h: its folder is in no layer; "
                                    "add it to LAYERS in tools/check_layers.py"])

    def test_an_include_cycle_fails(self):
        (self.tmp / "engine/se/base/CycleA.h").write_text('#include "se/base/CycleB.h"\n')
        (self.tmp / "engine/se/base/CycleB.h").write_text('#include "se/base/CycleA.h"\n')
        problems, _ = check_layers.check(self.tmp)
        self.assertEqual(len(problems), 1, problems)
        self.assertIn("include cycle: engine/se/base/CycleA.h -> engine/se/base/CycleB.h", problems[0])

    def test_a_table_that_builds_on_itself_or_nothing_fails(self):
        saved = dict(check_layers.LAYERS)
        try:
            check_layers.LAYERS["se/base"] = ["se/files"]
            check_layers.LAYERS["se/audio"] = ["se/nowhere"]
            problems = check_layers.table_problems()
            self.assertIn("table: se/audio builds on se/nowhere, which is no layer", problems)
            self.assertIn("table: se/base builds on itself through others", problems)
        finally:
            check_layers.LAYERS.clear()
            check_layers.LAYERS.update(saved)

    def test_readme_tables_match_the_checker(self):
        readmes = [REPO / "README.md", REPO / "engine/README.md"]
        self.assertEqual(check_layers.readme_problems(readmes), [])
        stale = self.tmp / "README.md"
        text = (REPO / "README.md").read_text(encoding="utf-8")
        stale.write_text(text.replace("| `se/scene` | `engine/se/scene/` | `se/render` |",
                                      "| `se/scene` | `engine/se/scene/` | `se/render/gl` |"), encoding="utf-8")
        problems = check_layers.readme_problems([stale])
        self.assertEqual(len(problems), 1, problems)
        self.assertIn("is not tools/check_layers.py's", problems[0])


if __name__ == "__main__":
    unittest.main()
