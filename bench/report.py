#!/usr/bin/env python3
"""Prints the table of the benchmark suite's figures from its JSON output.

Each row is a figure, its floor (measured in the same run on the same bytes),
the ratio of the two, the target ratio and whether it is met. With repeated
runs the fastest repetition of each is used: on a shared machine the other
work there only ever adds time, so the minimum is the steadiest estimate of
what the code itself costs (a median still moves with the neighbours' load).

    bench/report.py RESULTS.json [--markdown]
"""

import json
import sys

UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def load(path):
    with open(path, encoding="utf-8") as stream:
        document = json.load(stream)
    runs = {}
    errors = {}
    for run in document.get("benchmarks", []):
        name = run.get("run_name", run["name"]).replace("/real_time", "")
        if run.get("error_occurred"):
            errors[name] = run.get("error_message", "error")
            continue
        if run.get("run_type") == "aggregate":
            continue
        # The fastest repetition (its counters are those of every run).
        if name not in runs or seconds(run) < seconds(runs[name]):
            runs[name] = run
    return document.get("context", {}), runs, errors


def seconds(run):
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


class Table:
    def __init__(self, runs, errors):
        self.runs = runs
        self.errors = errors
        self.rows = []

    def missing(self, *names):
        for name in names:
            if name not in self.runs:
                return "%s: %s" % (name, self.errors.get(name, "not run"))
        return None

    def add(self, figure, value, floor_name, floor, target, show=show_time):
        if value is None or floor is None:
            self.rows.append([figure, "n/a", floor_name, "n/a", "-",
                              "<= %gx" % target if target else "-", "n/a"])
            return
        ratio = value / floor if floor > 0 else float("inf")
        met = "-" if target is None else ("yes" if ratio <= target else "NO")
        self.rows.append([figure, show(value), floor_name, show(floor), "%.2fx" % ratio,
                          "<= %gx" % target if target else "-", met])

    def time_pair(self, figure, name, floor_label, floor_name, target, per=1.0):
        problem = self.missing(name, floor_name)
        if problem:
            self.notes.append(problem)
            self.add(figure, None, floor_label, None, target)
            return
        self.add(figure, seconds(self.runs[name]) / per, floor_label,
                 seconds(self.runs[floor_name]) / per, target)

    def per_frame(self, name):
        run = self.runs[name]
        return seconds(run) / run.get("frames", 1.0)


def build(runs, errors):
    table = Table(runs, errors)
    table.notes = []
    table.time_pair("LoadAni (text member)", "LoadAni", "line read", "LoadAni/floor:line_read", 3)
    table.time_pair("LoadInx (binary member)", "LoadInx", "block read",
                    "LoadInx/floor:block_read", 3)
    for direction in ("Ani2Dai", "Dai2Ani"):
        for data in ("index", "distinct"):
            name = "%s/%s" % (direction, data)
            table.time_pair("%s (%s)" % (direction, data), name, "read + write",
                            name + "/floor:read_write", 4)

    small, large = "EncodeFramePath/10000", "EncodeFramePath/100000"
    problem = table.missing(small, large)
    if problem:
        table.notes.append(problem)
        table.add("Encoder per frame, 100k strings", None, "at 10k", None, 1.3)
    else:
        table.add("Encoder per frame, 100k strings", table.per_frame(large), "at 10k",
                  table.per_frame(small), 1.3)

    problem = table.missing("Locate/binary", "Locate/text")
    if problem:
        table.notes.append(problem)
        table.add("Locate per frame, binary", None, "text", None, 2)
    else:
        table.add("Locate per frame, binary", table.per_frame("Locate/binary"), "text",
                  table.per_frame("Locate/text"), 2)

    for name, label, target in (("LoadAni", "Peak heap, text index", 2.5),
                                ("LoadInx", "Peak heap, binary index", 1.5)):
        run = runs.get(name)
        if run is None or "peak_heap_bytes" not in run:
            table.add(label, None, "size on disk", None, target, show_bytes)
        else:
            table.add(label, run["peak_heap_bytes"], "size on disk", run["disk_bytes"], target,
                      show_bytes)

    for length in (8, 32, 255):
        name = "NameHash/%d" % length
        if name in runs:
            table.rows.append(["NameHash, %d characters" % length, show_time(seconds(runs[name])),
                               "-", "-", "-", "-", "-"])
    table.time_pair("OpenMember, cached member", "OpenMember/cached", "seek",
                    "OpenMember/cached/floor:seek", None)
    return table


def render(table, markdown):
    header = ["Figure", "Value", "Floor", "Floor value", "Ratio", "Target", "Met"]
    rows = [header] + table.rows
    if markdown:
        lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
        lines += ["| " + " | ".join(row) + " |" for row in table.rows]
        return "\n".join(lines)
    widths = [max(len(row[i]) for row in rows) for i in range(len(header))]
    lines = []
    for index, row in enumerate(rows):
        lines.append("  ".join(cell.ljust(widths[i]) for i, cell in enumerate(row)).rstrip())
        if index == 0:
            lines.append("  ".join("-" * width for width in widths))
    return "\n".join(lines)


def main(argv):
    if len(argv) < 2:
        sys.stderr.write("usage: report.py RESULTS.json [--markdown]\n")
        return 2
    context, runs, errors = load(argv[1])
    table = build(runs, errors)
    print(render(table, "--markdown" in argv[2:]))
    print()
    print("Data: %s sections x %s frames (text %s, binary %s); conversion input %s text, %s binary."
          % (context.get("index_sections", "?"), context.get("index_frames_per_section", "?"),
             show_bytes(int(context.get("index_ani_bytes", 0))),
             show_bytes(int(context.get("index_dai_bytes", 0))),
             show_bytes(int(context.get("distinct_ani_bytes", 0))),
             show_bytes(int(context.get("distinct_dai_bytes", 0)))))
    for key in ("text_data_error", "binary_data_error"):
        if key in context:
            print("Data not made: %s" % context[key])
    for note in table.notes:
        print("Not measured: %s" % note)
    missed = sum(1 for row in table.rows if row[6] == "NO")
    print("Targets missed: %d" % missed)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
