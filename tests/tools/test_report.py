"""The gprof report reader and the DOT writer, on a small fixture report
that holds a recursive routine (1+108), a routine with two callers, a
routine never called, C++ names with parameter lists and a runtime symbol."""

import json
import re
import sys
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[1] / "tools"))
import gprofparse  # noqa: E402
import profile_report  # noqa: E402

FIXTURE = (HERE / "fixture_gprof.txt").read_text()
EXPECTED = json.loads((HERE / "fixture_expected.json").read_text())


class ReadingTheReport(unittest.TestCase):
    def test_routines_calls_times_and_callers(self):
        self.assertEqual(EXPECTED["routines"], gprofparse.parse_call_graph(FIXTURE))

    def test_sampled_seconds(self):
        self.assertEqual(EXPECTED["sampled_seconds"], gprofparse.sampled_seconds(FIXTURE))

    def test_a_report_without_samples_has_no_sampled_time(self):
        self.assertEqual(0.0, gprofparse.sampled_seconds(
            "granularity: each sample hit covers 2 byte(s) no time propagated\n"))

    def test_bare_names(self):
        for printed, bare in [("bubbleSort(int*, int)", "bubbleSort"), ("main", "main"),
                              ("fib(int) <cycle 1>", "fib"),
                              ("ns::f(std::function<void (int)>) const", "ns::f"),
                              ("Timer::operator()(int)", "Timer::operator()")]:
            with self.subTest(printed=printed):
                self.assertEqual(bare, gprofparse.bare_name(printed))


class WritingTheCallGraph(unittest.TestCase):
    """Nodes and edges of the DOT text, for the fixture's own routines."""

    def setUp(self):
        parsed = gprofparse.parse_call_graph(FIXTURE)
        own = ["main", "fib", "mocneni", "odmocneni", "VypisSetridenouPosloupnost"]
        routines = [dict(name=name, **parsed[name]) for name in own]
        self.dot = profile_report.to_dot("fixture", routines)

    def test_one_node_per_routine_with_calls_and_self_time(self):
        nodes = dict(re.findall(r'^  "([^"]+)" \[label="([^"]*)"\];$', self.dot, re.M))
        self.assertEqual({
            "main": r"main\ncalls: 0\nself: 0.00 s",
            "fib": r"fib\ncalls: 109\nself: 0.30 s",
            "mocneni": r"mocneni\ncalls: 101\nself: 0.15 s",
            "odmocneni": r"odmocneni\ncalls: 1\nself: 0.00 s",
            "VypisSetridenouPosloupnost": r"VypisSetridenouPosloupnost\ncalls: 0\nself: 0.00 s",
        }, nodes)

    def test_one_labelled_edge_per_caller_and_a_self_loop(self):
        edges = re.findall(r'^  "([^"]+)" -> "([^"]+)" \[label="(\d+)"\];$', self.dot, re.M)
        self.assertEqual(sorted([("fib", "fib", "108"), ("main", "fib", "1"),
                                 ("main", "mocneni", "1"), ("odmocneni", "mocneni", "100"),
                                 ("main", "odmocneni", "1")]), sorted(edges))

    def test_is_a_directed_graph(self):
        self.assertTrue(self.dot.startswith('digraph "fixture" {\n'))
        self.assertTrue(self.dot.endswith("}\n"))


if __name__ == "__main__":
    unittest.main()
