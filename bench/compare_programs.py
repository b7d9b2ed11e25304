#!/usr/bin/env python3
"""Times two drumwav executables on the same workloads in one run.

Usage: compare_programs.py WORKLOAD_DIR EXE_A EXE_B [--runs N] [--cpu N] [--env-a K=V] [--env-b K=V]
                           [--floor FLOOR_EXE] [--only NAME[,NAME...]]

Each workload script is fed to both programs N times (default 41), the two
alternating which goes first, both pinned to one processor (--cpu, default
the last one; -1 leaves them unpinned). Prints the median wall time of each
in milliseconds and B / A. The two files written must be identical, or the
script stops with status 1: a comparison of speed is only worth making
between programs that write the same bytes.

--floor FLOOR_EXE runs the floor program (bench/floor.c) in the same
rotation, on the same script and with the byte count of the file A wrote,
and prints each program's median over the floor's: the whole-process ratio
of both builds from one run. --only limits the run to the named workloads.
"""
import os
import subprocess
import sys
import tempfile
import time


def run_once(exe, script, out, env):
    with open(script, "rb") as stdin:
        t0 = time.perf_counter()
        subprocess.run([exe, out], stdin=stdin, stdout=subprocess.DEVNULL, env=env, check=False)
        return (time.perf_counter() - t0) * 1000.0


def run_floor(exe, script, out, size):
    with open(script, "rb") as stdin:
        t0 = time.perf_counter()
        subprocess.run([exe, out, str(size)], stdin=stdin, stdout=subprocess.DEVNULL, check=False)
        return (time.perf_counter() - t0) * 1000.0


def median(xs):
    s = sorted(xs)
    return s[len(s) // 2]


def main():
    args = sys.argv[1:]
    if len(args) < 3:
        print(__doc__)
        return 2
    wdir, exe_a, exe_b = args[0], args[1], args[2]
    runs, cpu = 41, os.cpu_count() - 1
    env_a, env_b = dict(os.environ), dict(os.environ)
    floor, only = None, None
    rest = args[3:]
    while rest:
        flag, value = rest[0], rest[1]
        rest = rest[2:]
        if flag == "--runs":
            runs = int(value)
        elif flag == "--cpu":
            cpu = int(value)
        elif flag == "--floor":
            floor = value
        elif flag == "--only":
            only = set(value.split(","))
        elif flag in ("--env-a", "--env-b"):
            k, v = value.split("=", 1)
            (env_a if flag == "--env-a" else env_b)[k] = v
    if cpu >= 0:
        os.sched_setaffinity(0, {cpu})
    names = sorted(n[:-4] for n in os.listdir(wdir) if n.endswith(".txt") and (only is None or n[:-4] in only))
    head = f"{'workload':<10} {'A ms':>9} {'B ms':>9} {'B/A':>6}"
    if floor:
        head += f" {'floor ms':>9} {'A/floor':>8} {'B/floor':>8}"
    print(head)
    with tempfile.TemporaryDirectory() as tmp:
        out_a, out_b = os.path.join(tmp, "a.wav"), os.path.join(tmp, "b.wav")
        for name in names:
            script = os.path.join(wdir, name + ".txt")
            ta, tb, tf = [], [], []
            size = 0
            if floor:
                run_once(exe_a, script, out_a, env_a)
                size = os.path.getsize(out_a)
            for k in range(runs):
                order = [(exe_a, out_a, env_a, ta), (exe_b, out_b, env_b, tb)]
                for exe, out, env, times in order if k % 2 == 0 else reversed(order):
                    times.append(run_once(exe, script, out, env))
                if floor:
                    tf.append(run_floor(floor, script, os.path.join(tmp, "f.wav"), size))
            with open(out_a, "rb") as fa, open(out_b, "rb") as fb:
                if fa.read() != fb.read():
                    print(f"{name}: the two programs wrote different files")
                    return 1
            a, b = median(ta), median(tb)
            line = f"{name:<10} {a:9.2f} {b:9.2f} {b / a:6.2f}"
            if floor:
                f = median(tf)
                line += f" {f:9.2f} {a / f:8.2f} {b / f:8.2f}"
            print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
