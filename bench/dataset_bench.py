#!/usr/bin/env python3
"""The README's data set, measured: N grooves (default 10,000) from
drumwav.grooves, then, each in a fresh interpreter so that its peak memory
is its own, the time and peak resident memory of

- generating the grooves alone;
- render_many of them alone, every array kept (what a caller holding the
  set in memory pays);
- write_dataset of them with labels, without stems (into FOLDER-mix);
- write_dataset of them with labels and stems into an empty folder;
- the same write_dataset again on the complete folder (everything skipped:
  what resuming a finished set costs).

    PYTHONPATH=build/python python3 bench/dataset_bench.py /dev/shm/drumwav-set [--grooves N]

Each mode prints one line: mode, seconds, peak resident MB and the page
faults of the timed part.
"""

import argparse
import resource
import shutil
import subprocess
import sys
import time

CHILD = """
import resource, sys, time
import drumwav
mode, n, folder = sys.argv[1], int(sys.argv[2]), sys.argv[3]
t = time.perf_counter()
faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
scripts = drumwav.grooves(n, seed=1, bpm=(70, 180))
if mode == "generate":
    pass
elif mode == "render_many":
    t = time.perf_counter()
    faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
    arrays = drumwav.render_many(scripts)
elif mode == "labels_only":
    t = time.perf_counter()
    faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
    drumwav.write_dataset(scripts, folder + "-mix", progress=False)
elif mode in ("write_dataset", "resume"):
    t = time.perf_counter()
    faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
    drumwav.write_dataset(scripts, folder, stems=True, progress=False)
took = time.perf_counter() - t
usage = resource.getrusage(resource.RUSAGE_SELF)
print(f"{mode}\\t{took:.2f}\\t{usage.ru_maxrss / 1024:.0f}\\t{usage.ru_minflt - faults}")
"""


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder", help="the data set's folder (emptied first)")
    parser.add_argument("--grooves", type=int, default=10_000)
    args = parser.parse_args()
    shutil.rmtree(args.folder, ignore_errors=True)
    print("mode\tseconds\tpeak MB\tfaults")
    shutil.rmtree(args.folder + "-mix", ignore_errors=True)
    for mode in ("generate", "render_many", "labels_only", "write_dataset", "resume"):
        run = subprocess.run([sys.executable, "-c", CHILD, mode, str(args.grooves), args.folder],
                             capture_output=True, text=True, check=True)
        print(run.stdout.strip(), flush=True)
    du = subprocess.run(["du", "-sm", args.folder], capture_output=True, text=True, check=True).stdout.split()[0]
    print(f"folder: {du} MB")
    shutil.rmtree(args.folder + "-mix", ignore_errors=True)


if __name__ == "__main__":
    main()
