#!/usr/bin/env python3
"""What the Python module adds.

One render: the median time of drumwav.render(script) against the median
time of the same render through the C API into a buffer the caller keeps
(drumwav_batch_bench --single). Both render the script once before timing.

    PYTHONPATH=build/python taskset -c 3 python3 bench/python_overhead.py \\
           build/api/drumwav_batch_bench build/bench/workloads/groove.txt [RUNS]

A batch (--many N): N grooves of drumwav.grooves(N, seed=1, bpm=(70, 180)),
the README's data set, rendered on T threads (default: the processors the
process may run on) by render_many, against the C batch on the same scripts
and threads (drumwav_batch_bench --from): each worker's WAV files built in
its own buffer (each), and every script's samples kept in one block (kept).
render_many keeps every array, in one array for the batch, new for every
call; with out= in one array allocated before the runs. Each line gives the
median time, the processor time and the page faults of a run.

    PYTHONPATH=build/python taskset -c 0-3 python3 bench/python_overhead.py \\
           build/api/drumwav_batch_bench --many 2000 [--threads T] [--runs R]
"""

import argparse
import os
import resource
import statistics
import subprocess
import tempfile
import time

import numpy as np

import drumwav


def single(bench: str, script_path: str, runs: int) -> None:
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


def usage():
    u = resource.getrusage(resource.RUSAGE_SELF)
    return time.perf_counter(), u.ru_utime + u.ru_stime, u.ru_minflt


def timed(call, runs: int):
    """Median seconds, processor seconds and page faults of call() over runs
    (after one run first)."""
    call()
    rows = []
    for _ in range(runs):
        t0, c0, f0 = usage()
        result = call()
        t1, c1, f1 = usage()
        del result
        rows.append((t1 - t0, c1 - c0, f1 - f0))
    return tuple(statistics.median(r[k] for r in rows) for k in range(3))


def many(bench: str, n: int, threads: int, runs: int) -> None:
    scripts = drumwav.grooves(n, seed=1, bpm=(70, 180))
    with tempfile.TemporaryDirectory() as folder:
        paths = []
        for i, s in enumerate(scripts):
            paths.append(os.path.join(folder, f"{i:06d}.txt"))
            with open(paths[-1], "w", encoding="utf-8") as f:
                f.write(s)
        listing = os.path.join(folder, "list")
        with open(listing, "w", encoding="utf-8") as f:
            f.write("\n".join(paths) + "\n")
        c = {}
        for mode in ("each", "kept"):
            out = subprocess.run([bench, "--from", listing, "--threads", str(threads), "--runs", str(runs),
                                  "--mode", mode], capture_output=True, text=True, check=True).stdout.split()
            fields = dict(zip(out[::2], out[1::2]))
            c[mode] = (float(fields["seconds"]), float(fields["cpu"]), int(fields["faults"]))
            samples = int(fields["samples"])
    buffer = np.empty(samples, dtype=np.int16)
    py = {
        "render_many": timed(lambda: drumwav.render_many(scripts, threads), runs),
        "render_many(out=)": timed(lambda: drumwav.render_many(scripts, threads, out=buffer), runs),
    }
    print(f"{n} grooves, {samples / drumwav.SAMPLE_RATE:.0f} s of audio ({2 * samples / 1e9:.2f} GB of samples), "
          f"{threads} threads, median of {runs} runs")
    print(f"{'':18} {'seconds':>8} {'cpu s':>8} {'faults':>8} {'/ C each':>9} {'/ C kept':>9}")
    rows = [("C batch, each", c["each"]), ("C batch, kept", c["kept"])] + list(py.items())
    for name, (s, cpu, faults) in rows:
        print(f"{name:18} {s:8.3f} {cpu:8.3f} {faults:8.0f} {s / c['each'][0]:8.2f}x {s / c['kept'][0]:8.2f}x")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bench", help="drumwav_batch_bench")
    parser.add_argument("script", nargs="?", help="the script of one render")
    parser.add_argument("runs", nargs="?", type=int)
    parser.add_argument("--many", type=int, help="N grooves in one batch")
    parser.add_argument("--threads", type=int, default=drumwav.default_workers())
    parser.add_argument("--runs", dest="batch_runs", type=int, default=5)
    args = parser.parse_args()
    if args.many:
        many(args.bench, args.many, args.threads, args.batch_runs)
    elif args.script:
        single(args.bench, args.script, args.runs or 501)
    else:
        parser.error("a script, or --many N")


if __name__ == "__main__":
    main()
