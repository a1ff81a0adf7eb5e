"""The report's layout holds: its modules import one another without a
circle; the shared layers (core, tools, measure, stats, page) import no
job; a job's folder reads another job only through that job's figures, and
what the jobs share (jobs/shared/) reads no job but through its figures;
measuring and statistics never format a number or a word (no import of the
page); and every name imported from the report, by its modules and by the
entry scripts beside it, exists."""

import ast
import importlib
import unittest
from pathlib import Path

TOOLS = Path(__file__).resolve().parents[2] / "tools"
SHARED_LAYERS = ("core", "tools", "measure", "stats", "page")


def modules():
    """{module name: path} of the report's package."""
    found = {}
    for path in sorted((TOOLS / "report").rglob("*.py")):
        parts = path.relative_to(TOOLS).with_suffix("").parts
        found[".".join(parts[:-1] if parts[-1] == "__init__" else parts)] = path
    return found


def imports(path, known):
    """[(line, module imported, name imported or None)] of one file, every
    import of the report's package, wherever in the file it is."""
    found = []
    for node in ast.walk(ast.parse(path.read_text(), str(path))):
        if isinstance(node, ast.Import):
            found += [(node.lineno, a.name, None) for a in node.names
                      if a.name.split(".")[0] == "report"]
        elif isinstance(node, ast.ImportFrom) and node.module and node.level == 0 \
                and node.module.split(".")[0] == "report":
            found += [(node.lineno, node.module, a.name) for a in node.names]
    return found


def target(module, name, known):
    """The module an import makes this one depend on."""
    return f"{module}.{name}" if name and f"{module}.{name}" in known else module


def place(module):
    """("layer", name) of a shared layer, ("job", kind) of a job's folder,
    ("jobs", name) of what is beside the jobs (the registry, shared/, the
    page's assembly)."""
    parts = module.split(".")
    if len(parts) < 2:
        return ("package", "")
    if parts[1] in SHARED_LAYERS:
        return ("layer", parts[1])
    if parts[1] == "jobs" and len(parts) >= 4 and parts[2] != "shared":
        return ("job", parts[2])
    return ("jobs", ".".join(parts[1:3]))


class Layout(unittest.TestCase):
    def setUp(self):
        self.known = modules()
        self.edges = {name: [(line, target(m, n, self.known))
                             for line, m, n in imports(path, self.known)]
                      for name, path in self.known.items()}

    def test_no_circle(self):
        state, circles = {}, []

        def visit(name, trail):
            state[name] = "open"
            for _, other in self.edges.get(name, ()):
                if other not in self.known:
                    continue
                if state.get(other) == "open":
                    circles.append(trail[trail.index(other):] + [other])
                elif other not in state:
                    visit(other, trail + [other])
            state[name] = "done"
        for name in self.known:
            if name not in state:
                visit(name, [name])
        self.assertEqual([], circles)

    def test_each_layer_imports_only_what_it_may(self):
        wrong = []
        for name, edges in self.edges.items():
            mine = place(name)
            for line, other in edges:
                theirs = place(other)
                if mine[0] == "layer" and theirs[0] in ("job", "jobs"):
                    wrong.append(f"{name}:{line} (a shared layer) imports the job {other}")
                if mine[0] == "layer" and mine[1] in ("measure", "stats") \
                        and theirs == ("layer", "page"):
                    wrong.append(f"{name}:{line} measures, and imports {other}, which formats")
                foreign = theirs[0] == "job" and theirs != mine
                if foreign and mine[0] in ("job", "jobs") and name != "report.jobs.publish" \
                        and not other.endswith(".figures"):
                    wrong.append(f"{name}:{line} reads the job {theirs[1]} other than by its "
                                 f"figures: {other}")
        self.assertEqual([], wrong)

    def test_every_imported_name_exists(self):
        scripts = {path.stem: path for path in TOOLS.glob("*.py")}
        missing = []
        for name, path in [*self.known.items(), *scripts.items()]:
            for line, module, imported in imports(path, self.known):
                try:
                    found = importlib.import_module(module)
                except ImportError as error:
                    missing.append(f"{path.name}:{line}: {error}")
                    continue
                if imported and not hasattr(found, imported) \
                        and f"{module}.{imported}" not in self.known:
                    missing.append(f"{path.name}:{line}: {module} has no {imported}")
        self.assertEqual([], missing)


if __name__ == "__main__":
    unittest.main()
