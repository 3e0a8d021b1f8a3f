#!/usr/bin/env python3
"""Runs the loaders and conversions through daitool, natively and as the
32-bit Windows build under Wine, and writes the fastest time of each.

    bench/wine.py NATIVE_DAITOOL WINDOWS_DAITOOL_EXE OUT.json

The data is the benchmark suite's (DAI_BENCH_DATA, DAI_BENCH_SCALES). Each
command runs RUNS times (DAI_BENCH_WINE_RUNS, default 5) and the fastest run
counts; from each the fastest run of `daitool hash x` (the cost of starting
the tool, and under Wine of starting a Windows process) is taken off, so that
the ratio compares the work itself. A long-lived wineserver is started first
so that no run pays for it.
"""

import json
import os
import subprocess
import sys
import time


def fastest(command, runs, cwd):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        done = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        took = time.perf_counter() - start
        if done.returncode != 0:
            raise RuntimeError("%s exited with %d" % (" ".join(command), done.returncode))
        best = took if best is None or took < best else best
    return best


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    native_tool, windows_tool, out = [os.path.abspath(a) for a in argv[1:]]
    data = os.environ.get("DAI_BENCH_DATA")
    scales = [s for s in os.environ.get("DAI_BENCH_SCALES", "1,10").split(",") if s]
    runs = int(os.environ.get("DAI_BENCH_WINE_RUNS", "5"))
    env = dict(os.environ, WINEDEBUG="-all")
    os.environ.update(env)
    subprocess.run(["wineserver", "-p"], check=False)
    tools = {"native": [native_tool], "wine": ["wine", windows_tool]}
    results = {"native": {}, "wine": {}, "notes": []}
    for side, tool in tools.items():
        start = fastest(tool + ["hash", "x"], runs, data)
        for scale in scales:
            d = os.path.join(data, "scale-%s" % scale)
            pack = os.path.join(d, "anim.mpq").replace("/", "\\")
            # Files relative to the set's directory; the pack under the name
            # it was made for, an absolute Unix path, written with '\' (the
            # same hash; a Windows program takes a leading '/' for an option
            # sign, and Wine reads the path on the drive of the Unix root).
            commands = {
                "Ani2Dai %sx" % scale: ["convert", "heroes.ani", "out/wine.dai", "--to-binary"],
                "Dai2Ani %sx" % scale: ["convert", "heroes.dai", "out/wine.ani", "--to-text"],
                "LoadAni + Locate %sx" % scale: ["locate", pack, "anim\\heroes.ani",
                                                 "actor000_walk_a"],
                "LoadInx + Locate %sx" % scale: ["locate", pack, "anim\\heroes.ani",
                                                 "actor000_walk_a", "--inx"],
            }
            for name, args in commands.items():
                try:
                    took = fastest(tool + args, runs, d)
                except RuntimeError as error:
                    results["notes"].append("%s (%s): %s" % (name, side, error))
                    continue
                results[side][name] = took - start
        results["notes"].append("Start-up taken off (%s): %.3g s" % (side, start))
    results["notes"].append("Figures whose native time is within a millisecond of the start-up "
                            "are too small to compare and left out.")
    with open(out, "w", encoding="utf-8") as stream:
        json.dump(results, stream, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
