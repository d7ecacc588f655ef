"""Turns Google Benchmark's JSON (stdin) into `<name> <value> <unit>` lines, one per benchmark: the time per
operation in microseconds, or for a benchmark of repetitions (one operation each) their median in its own unit."""
import json
import re
import sys

prefix = sys.argv[1] if len(sys.argv) > 1 else ""
units = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
for run in json.load(sys.stdin)["benchmarks"]:
    if run.get("run_type") == "aggregate":
        if run["aggregate_name"] == "median":
            name = re.sub(r"/(iterations|repeats):\d+", "", run["run_name"])
            print(f"{prefix}{name} {run['real_time']:.2f} {run['time_unit']}")
        continue
    nanoseconds = run["real_time"] * units[run["time_unit"]]
    print(f"{prefix}{run['name']} {nanoseconds / 1000:.2f} us/op")
