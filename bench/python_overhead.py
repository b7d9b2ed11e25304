#!/usr/bin/env python3
"""What the Python module adds to a render: the median time of
drumwav.render(script) against the median time of the same render through
the C API into a buffer the caller keeps (drumwav_batch_bench --single).
Both render the script once before timing, so their tables are filled.

Usage (pinned to one processor, so both run alike):
    PYTHONPATH=build/python taskset -c 3 python3 bench/python_overhead.py \\
           build/api/drumwav_batch_bench build/bench/workloads/groove.txt [RUNS]
"""

import statistics
import subprocess
import sys
import time

import drumwav


def main() -> None:
    bench, script_path = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 501
    script = open(script_path, "rb").read()
    text = script.decode()
    for form, name in ((script, "bytes"), (text, "str")):
        drumwav.render(form)
        times = []
        for _ in range(runs):
            t0 = time.perf_counter()
            drumwav.render(form)
            times.append(time.perf_counter() - t0)
        python_us = statistics.median(times) * 1e6
        out = subprocess.run([bench, "--single", script_path, "--runs", str(runs)], capture_output=True, text=True,
                             check=True).stdout
        c_us = float(out.split()[1])
        print(f"{script_path} ({name}): C call {c_us:.1f} us, drumwav.render {python_us:.1f} us, "
              f"Python adds {100 * (python_us / c_us - 1):+.1f}%")


if __name__ == "__main__":
    main()
