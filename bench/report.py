#!/usr/bin/env python3
"""Prints the tables of the benchmark suite's figures from its JSON output.

Each figure is shown beside its floor (measured in the same run on the same
bytes), with the ratio of the two, the target and whether it is met. With
repeated runs the fastest repetition of each is used: on a shared machine the
other work there only ever adds time, so the minimum is the steadiest
estimate of what the code itself costs. The conversion floors use their
fastest iteration (the kernel throttles a tight loop of writes).

Figures measured at several scales of the data get one column per scale and
growth exponents: e in time ~ size^e between the smallest and the largest
scale, for the figure and for its floor (1.0 is linear).

    bench/report.py RESULTS.json [--cold COLD.json ...] [--wine WINE.json]
                    [--markdown]
"""

import json
import math
import sys

UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def load(paths):
    """Runs by name (the fastest repetition), errors and the context."""
    runs, errors, context = {}, {}, {}
    for path in paths:
        with open(path, encoding="utf-8") as stream:
            document = json.load(stream)
        if not context:
            context = document.get("context", {})
        for run in document.get("benchmarks", []):
            name = run.get("run_name", run["name"])
            for suffix in ("/real_time", "/manual_time", "/iterations:1", "/repeats:1"):
                name = name.replace(suffix, "")
            if run.get("error_occurred"):
                errors[name] = run.get("error_message", "error")
                continue
            if run.get("run_type") == "aggregate":
                continue
            if name not in runs or seconds(run) < seconds(runs[name]):
                runs[name] = run
    return context, runs, errors


def seconds(run):
    # A floor timed per iteration reports its fastest iteration.
    if "fastest_seconds" in run:
        return run["fastest_seconds"]
    key = "real_time" if "real_time" in run else "cpu_time"
    return run[key] * UNIT_SECONDS[run.get("time_unit", "ns")]


def show_time(value):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if value >= scale:
            return "%.3g %s" % (value / scale, unit)
    return "%.3g ns" % (value / 1e-9)


def show_bytes(value):
    for unit, scale in (("MiB", 1 << 20), ("KiB", 1 << 10)):
        if value >= scale:
            return "%.2f %s" % (value / scale, unit)
    return "%d B" % value


def show_target(target):
    return "<= %gx" % target if target else "-"


def met(ratio, target):
    if target is None or ratio is None:
        return "-"
    return "yes" if ratio <= target else "NO"


class Report:
    def __init__(self, runs, errors, scales):
        self.runs = runs
        self.errors = errors
        self.scales = scales
        self.notes = []

    def get(self, name):
        if name not in self.runs:
            self.notes.append("%s: %s" % (name, self.errors.get(name, "not run")))
            return None
        return self.runs[name]

    def time(self, name):
        run = self.get(name)
        return None if run is None else seconds(run)


def exponent(values, scales):
    pairs = [(s, v) for s, v in zip(scales, values) if v]
    if len(pairs) < 2:
        return None
    (s0, v0), (s1, v1) = pairs[0], pairs[-1]
    return math.log(v1 / v0) / math.log(s1 / s0)


def scaled_table(report):
    """One row per figure with a scale axis."""
    scales = report.scales
    header = ["Figure", "Floor"]
    for s in scales:
        header += ["%dx" % s, "ratio"]
    header += ["Exponent (floor)", "Target", "Met"]
    rows = []

    def row(figure, floor_label, value_of, floor_of, target, show=show_time, spread=None):
        values, floors, ratios = [], [], []
        cells = [figure, floor_label]
        for s in scales:
            v, f = value_of(s), floor_of(s)
            values.append(v)
            floors.append(f)
            r = v / f if v is not None and f else None
            ratios.append(r)
            cells += [show(v) if v is not None else "n/a", "%.2fx" % r if r is not None else "-"]
        e, ef = exponent(values, scales), exponent(floors, scales)
        cells.append("%s (%s)" % ("%.2f" % e if e is not None else "-",
                                  "%.2f" % ef if ef is not None else "-"))
        known = [r for r in ratios if r is not None]
        worst = max(known) if known else None
        target_text = show_target(target)
        verdict = met(worst, target)
        if spread is not None and len(known) > 1:
            # The ratio is to stay the same at every scale, within spread.
            target_text += ", same at every scale (+-%d%%)" % round(spread * 100)
            if max(known) / min(known) - 1 > spread:
                verdict = "NO"
        cells += [target_text, verdict]
        rows.append(cells)

    def timed(name):
        return lambda s: report.time(name % s)

    row("LoadAni (text member)", "line read", timed("LoadAni/%dx"),
        timed("LoadAni/%dx/floor:line_read"), 3, spread=0.15)
    row("LoadInx (binary member)", "block read", timed("LoadInx/%dx"),
        timed("LoadInx/%dx/floor:block_read"), 3)
    row("Cold LoadAni (fresh process)", "first line read", timed("Cold/LoadAni/%dx"),
        timed("Cold/LoadAni/%dx/floor:first_read"), None)
    row("Cold LoadInx (fresh process)", "first block read", timed("Cold/LoadInx/%dx"),
        timed("Cold/LoadInx/%dx/floor:first_read"), None)
    for direction in ("Ani2Dai", "Dai2Ani"):
        row("%s (index)" % direction, "read + write", timed(direction + "/index/%dx"),
            timed(direction + "/index/%dx/floor:read_write"), 4)
    for direction in ("Ani2Dai", "Dai2Ani"):
        base = "Tool/" + direction + "/index/%dx"
        row("daitool convert, %s" % direction, "library call", timed(base),
            timed(base + "/floor:library_call"), 1.2)

        def rss(name):
            def value(s):
                run = report.get(name % s)
                return None if run is None else run.get("max_rss_bytes")
            return value
        row("daitool convert, %s, peak memory" % direction, "library call", rss(base),
            rss(base + "/floor:library_call"), 1.2, show_bytes)
    for name, label, target, size in (
            ("LoadAni/%dx", "Peak heap, text index", 2.5, "disk_bytes"),
            ("LoadInx/%dx", "Peak heap, binary index", 1.5, "disk_bytes"),
            ("Ani2Dai/index/%dx", "Peak heap, Ani2Dai", 1.2, "in_bytes")):
        def counter(key, name=name):
            def value(s):
                run = report.get(name % s)
                return None if run is None else run.get(key)
            return value
        row(label, "size on disk", counter("peak_heap_bytes"), counter(size), target,
            show_bytes)
    # A text Locate against the same at 1x (5,000 sections): the figure of
    # many sections loaded.
    row("Locate of a 40-frame section, text", "at 1x", timed("Locate/text/%dx"),
        lambda s: report.time("Locate/text/1x"), 1.5)
    return header, rows


def other_table(report, context):
    header = ["Figure", "Value", "Floor", "Floor value", "Ratio", "Target", "Met"]
    rows = []

    def add(figure, value, floor_label, floor, target, ratio=None, show=show_time):
        if value is None or floor is None:
            rows.append([figure, "n/a", floor_label, "n/a", "-", show_target(target), "n/a"])
            return
        if ratio is None:
            ratio = value / floor if floor > 0 else float("inf")
        rows.append([figure, show(value), floor_label, show(floor), "%.2fx" % ratio,
                     show_target(target), met(ratio, target)])

    for members in [int(n) for n in context.get("pack_sizes", "").split(",") if n]:
        base = "Pack/%d" % members
        add("Pack of %d members, first open" % members, report.time(base + "/first_open"),
            "index read", report.time(base + "/first_open/floor:index_read"), 2)
        every = report.time(base + "/every_member")
        reads = report.time(base + "/every_member/floor:member_reads")
        index = report.time(base + "/first_open/floor:index_read")
        # Target: every member once costs at most 3 index reads + the member reads.
        floor = 3 * index + reads if None not in (reads, index) else None
        add("Pack of %d members, every member once" % members, every,
            "3 index reads + member reads", floor, 1)
    for what in ("Locate", "RedundantLoad"):
        add("Manager %s, 1,000 files loaded" % what, report.time("Manager/%s/1000files" % what),
            "1 file", report.time("Manager/%s/1files" % what), 1.5)
    for direction in ("Ani2Dai", "Dai2Ani"):
        name = "%s/distinct/1x" % direction
        add("%s (distinct)" % direction, report.time(name), "read + write",
            report.time(name + "/floor:read_write"), 4)

    def per_frame(name):
        run = report.get(name)
        return None if run is None else seconds(run) / run.get("frames", 1.0)
    add("Encoder per frame, 100k strings", per_frame("EncodeFramePath/100000"), "at 10k",
        per_frame("EncodeFramePath/10000"), 1.3)
    add("Locate per frame, binary", per_frame("Locate/binary/1x"), "text",
        per_frame("Locate/text/1x"), 2)
    for length in (8, 32, 255):
        name = "NameHash/%d" % length
        if name in report.runs:
            rows.append(["NameHash, %d characters" % length, show_time(seconds(report.runs[name])),
                         "-", "-", "-", "-", "-"])
    batch = report.get("NameHashesOfSlots/sections")
    if batch is not None:
        rows.append(["NameHashesOfSlots, per section name",
                     show_time(seconds(batch) / batch.get("names", 1.0)), "-", "-", "-", "-", "-"])
    add("OpenMember, cached member", report.time("OpenMember/cached"), "seek",
        report.time("OpenMember/cached/floor:seek"), None)
    return header, rows


def wine_table(native, wine):
    """Each figure of the Windows build under Wine against the native one."""
    header = ["Figure (through daitool, start-up taken off)", "Native", "Wine", "Wine / native"]
    rows = []
    for name in sorted(wine):
        if name not in native:
            continue
        n, w = native[name], wine[name]
        if n < 1e-3:
            continue
        rows.append([name, show_time(n), show_time(w), "%.2fx" % (w / n)])
    return header, rows


def render(header, rows, markdown):
    if markdown:
        lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
        lines += ["| " + " | ".join(row) + " |" for row in rows]
        return "\n".join(lines)
    table = [header] + rows
    widths = [max(len(row[i]) for row in table) for i in range(len(header))]
    lines = []
    for index, row in enumerate(table):
        lines.append("  ".join(cell.ljust(widths[i]) for i, cell in enumerate(row)).rstrip())
        if index == 0:
            lines.append("  ".join("-" * width for width in widths))
    return "\n".join(lines)


def main(argv):
    args = argv[1:]
    markdown = "--markdown" in args
    args = [a for a in args if a != "--markdown"]
    if not args:
        sys.stderr.write(__doc__)
        return 2
    main_files, cold_files, wine_file = [args[0]], [], None
    rest = args[1:]
    while rest:
        option = rest.pop(0)
        if option == "--cold" and rest:
            cold_files.append(rest.pop(0))
        elif option == "--wine" and rest:
            wine_file = rest.pop(0)
        else:
            sys.stderr.write("report.py: unknown argument %s\n" % option)
            return 2
    context, runs, errors = load(main_files + cold_files)
    scales = [int(s) for s in context.get("scales", "1").split(",") if s]
    report = Report(runs, errors, scales)

    header, rows = scaled_table(report)
    print(render(header, rows, markdown))
    print()
    header, rows = other_table(report, context)
    print(render(header, rows, markdown))
    missed = sum(1 for row in rows if row[-1] == "NO")
    missed += sum(1 for row in scaled_table(report)[1] if row[-1] == "NO")
    if wine_file:
        with open(wine_file, encoding="utf-8") as stream:
            wine = json.load(stream)
        print()
        header, rows = wine_table(wine.get("native", {}), wine.get("wine", {}))
        print(render(header, rows, markdown))
        for note in wine.get("notes", []):
            print(note)
    print()
    print("Data at 1x: %s sections x %s frames (text %s, binary %s); conversion input %s text, "
          "%s binary. Scales: %s."
          % (context.get("index_sections", "?"), context.get("index_frames_per_section", "?"),
             show_bytes(int(context.get("index_ani_bytes", 0))),
             show_bytes(int(context.get("index_dai_bytes", 0))),
             show_bytes(int(context.get("distinct_ani_bytes", 0))),
             show_bytes(int(context.get("distinct_dai_bytes", 0))),
             ", ".join("%dx" % s for s in scales)))
    for key in ("text_data_error", "binary_data_error"):
        if key in context:
            print("Data not made: %s" % context[key])
    for note in sorted(set(report.notes)):
        if not note.startswith("Cold/") or cold_files:
            print("Not measured: %s" % note)
    print("Targets missed: %d" % missed)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
