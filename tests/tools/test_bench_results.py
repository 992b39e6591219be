"""tools/bench_results.py: which runs RESULTS.md keeps, and that a missed target or a failed
benchmark shows in the table, the README block and the run's problems."""

import json
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import bench_results  # noqa: E402


def run(date, cores, figures, exit_code=0):
    return {
        "date": date,
        "machine": {"cpu": "Test CPU", "cores": cores, "memory_gib": 8.0, "load_start": [1.0, 1.0, 1.0]},
        "build_type": "Release",
        "commit": "abc1234",
        "seconds": 61,
        "benchmarks": [{"name": "bench_http", "exit": exit_code, "seconds": 10, "figures": figures}],
    }


def ratio_figure(ratio):
    return {"figure": "wall", "value": 100 * ratio, "unit": "ms", "baseline": {"name": "libcurl", "value": 100},
            "ratio": ratio, "target": "ratio <= 1.3", "met": ratio <= 1.3, "spread": [90, 150], "runs": 5}


class ParseOutput(unittest.TestCase):
    def test_result_lines_among_human_output(self):
        lines = [
            "http: wall ratio 1.31",
            'RESULT {"bench":"bench_http","figure":"wall","value":131,"unit":"ms","met":false,"target":"ratio <= 1.3"}',
            "RESULT {not json",
            'RESULT {"bench":"bench_http","value":3}',
            "MISSED: bench_http: wall 131 ms",
        ]
        figures, bad = bench_results.parse_output(lines)
        self.assertEqual([{"figure": "wall", "value": 131, "unit": "ms", "met": False, "target": "ratio <= 1.3"}],
                         figures)
        self.assertEqual(2, len(bad))


class Problems(unittest.TestCase):
    CASES = [
        # (exit status, figures, expected problem prefixes)
        (0, [ratio_figure(1.1)], []),
        (1, [ratio_figure(1.5)], ["bench_http: MISSED wall 150 ms (ratio 1.50)"]),
        (1, [ratio_figure(1.1)], ["bench_http: FAILED (exit 1"]),  # failed without saying which target
        (0, [ratio_figure(1.5)], ["bench_http: MISSED"]),  # a missed target counts whatever the exit status
        (0, [], ["bench_http: FAILED (exit 0, no figures)"]),  # not reporting is no success
    ]

    def test_missed_and_failed(self):
        for exit_code, figures, expected in self.CASES:
            with self.subTest(exit_code=exit_code, figures=len(figures)):
                found = bench_results.problems(run("2026-01-01T00:00:00Z", 2, figures, exit_code))
                self.assertEqual(len(expected), len(found), found)
                for want, got in zip(expected, found):
                    self.assertTrue(got.startswith(want), got)


class Outputs(unittest.TestCase):
    """Three runs on each of two core counts: the oldest of each is dropped from the data and the table."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.root = self.dir.name
        os.makedirs(os.path.join(self.root, "bench", "results"))
        with open(os.path.join(self.root, "README.md"), "w", encoding="utf-8") as f:
            f.write("intro\n%s\nold figures\n%s\nafter\n" % (bench_results.README_BEGIN, bench_results.README_END))
        self.runs = {
            "a-15c.json": run("2026-01-01T00:00:00Z", 15, [ratio_figure(1.01)]),
            "b-15c.json": run("2026-01-02T00:00:00Z", 15, [ratio_figure(1.02)]),
            "c-15c.json": run("2026-01-03T00:00:00Z", 15, [ratio_figure(1.45)]),
            "a-2c.json": run("2026-01-01T01:00:00Z", 2, [ratio_figure(1.21)]),
            "b-2c.json": run("2026-01-02T01:00:00Z", 2, [ratio_figure(1.22)]),
            "c-2c.json": run("2026-01-03T01:00:00Z", 2, [], exit_code=1),
        }
        for name, data in self.runs.items():
            with open(os.path.join(self.root, "bench", "results", name), "w", encoding="utf-8") as f:
                json.dump(data, f)
        self.saved_root = bench_results.ROOT
        bench_results.ROOT = self.root
        self.addCleanup(setattr, bench_results, "ROOT", self.saved_root)
        bench_results.write_outputs(bench_results.load_runs())

    def read(self, *path):
        with open(os.path.join(self.root, *path), encoding="utf-8") as f:
            return f.read()

    def test_keeps_the_last_two_runs_of_each_core_count(self):
        self.assertEqual(["b-15c.json", "b-2c.json", "c-15c.json", "c-2c.json"],
                         sorted(os.listdir(os.path.join(self.root, "bench", "results"))))
        table = self.read("bench", "RESULTS.md")
        self.assertNotIn("1.01 ×", table)
        self.assertNotIn("1.21 ×", table)
        # 2 cores before 15, newest first within each
        order = [table.index(label) for label in ("| 2c-1 | 2026-01-03", "| 2c-2 | 2026-01-02",
                                                  "| 15c-1 | 2026-01-03", "| 15c-2 | 2026-01-02")]
        self.assertEqual(sorted(order), order)

    def test_missed_target_and_failed_run_are_marked(self):
        table = self.read("bench", "RESULTS.md")
        self.assertIn("| 15c-1 | 145 ms | libcurl 100 ms | 1.45 × | ratio ≤ 1.3 | **MISSED** |", table)
        self.assertIn("| 15c-2 | 102 ms | libcurl 100 ms | 1.02 × | ratio ≤ 1.3 | yes |", table)
        self.assertIn("Missed or failed in 15c-1:\n\n- bench_http: MISSED wall 145 ms", table)
        self.assertIn("| **failed** (exit 1, no figures) | 2c-1 |", table)
        readme = self.read("README.md")
        self.assertNotIn("old figures", readme)
        self.assertTrue(readme.startswith("intro\n") and readme.endswith(bench_results.README_END + "\nafter\n"))
        self.assertIn("| `bench_http` | wall | ratio ≤ 1.3 | — | 1.45 × **missed** |", readme)


if __name__ == "__main__":
    unittest.main()
