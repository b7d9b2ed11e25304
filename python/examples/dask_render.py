#!/usr/bin/env python3
"""Render a partitioned set of scripts with Dask: one compressed NumPy file
per partition, holding every script's samples and, beside them, its labels
(the hits heard in it, with their exact onsets in samples).

Each partition is one task; the task renders its scripts with
drumwav.render_many on the worker's threads (the GIL released), so a Dask
worker with several threads is kept busy by one task, and several workers (on
one machine or many) by several partitions.

    python3 dask_render.py OUT_DIR --grooves 2000 --partitions 8
    python3 dask_render.py OUT_DIR --scripts DIR_OF_TXT --scheduler tcp://host:8786

Each OUT_DIR/part-NNNNN.npz holds:
  names    the scripts' names (str), in partition order
  audio    every script's samples, one after another (int16)
  offsets  where each script's samples start in audio, and where the last
           ends (int64, one more than the scripts)
  labels   the hits, a structured array: script (its index in the
           partition) and drumwav.HIT_DTYPE's fields
  failed   the indices of the scripts drumwav stops on (written as no audio)
"""

from __future__ import annotations

import argparse
import random
from pathlib import Path

import numpy as np

import drumwav

LABEL_DTYPE = np.dtype([("script", "i4")] + [(n, drumwav.HIT_DTYPE.fields[n][0]) for n in drumwav.HIT_DTYPE.names])


def groove(seed: int) -> str:
    """A random two-bar groove at a random tempo: bass drum, snare, closed
    and open hi-hats on a sixteenth grid, with ghost notes."""
    rng = random.Random(seed)
    step = 60000 / rng.uniform(70, 180) / 4  # ms per sixteenth
    lines = [f"len {min(10000, 32 * step + 400):.0f} 0 0"]
    for k in range(32):
        t = k * step
        if k % 8 == 0 or rng.random() < 0.12:
            lines.append(f"s_bd {t:.2f} {rng.uniform(150, 400):.0f} {rng.uniform(0.7, 1.0):.2f}")
        if k % 8 == 4 or rng.random() < 0.06:
            lines.append(f"s_sd {t:.2f} {rng.uniform(120, 250):.0f} {rng.uniform(0.3, 0.9):.2f}")
        if k % 2 == 0 or rng.random() < 0.3:
            voice = "s_hho" if rng.random() < 0.1 else "s_hhc"
            lines.append(f"{voice} {t:.2f} {rng.uniform(40, 300):.0f} {rng.uniform(0.2, 0.5):.2f}")
    return "\n".join(lines) + "\n"


def render_partition(named_scripts: list[tuple[str, str]], out_dir: str, index: int, threads: int | None = None) -> str:
    """Renders one partition of (name, script) pairs into out_dir's
    part-INDEX.npz; returns its path."""
    names = [name for name, _ in named_scripts]
    scripts = [script for _, script in named_scripts]
    arrays = drumwav.render_many(scripts, threads, errors="return")
    failed = [i for i, a in enumerate(arrays) if isinstance(a, drumwav.ScriptError)]
    lengths = [0 if isinstance(a, drumwav.ScriptError) else a.size for a in arrays]
    offsets = np.zeros(len(arrays) + 1, dtype=np.int64)
    np.cumsum(lengths, out=offsets[1:])
    audio = np.concatenate([a for a in arrays if not isinstance(a, drumwav.ScriptError)] or [np.zeros(0, np.int16)])
    labels = []
    for i, script in enumerate(scripts):
        if i in failed:
            continue
        h = drumwav.hits(script)
        rows = np.zeros(h.size, dtype=LABEL_DTYPE)
        rows["script"] = i
        for field in drumwav.HIT_DTYPE.names:
            rows[field] = h[field]
        labels.append(rows)
    path = Path(out_dir) / f"part-{index:05d}.npz"
    np.savez_compressed(
        path,
        names=np.array(names),
        audio=audio,
        offsets=offsets,
        labels=np.concatenate(labels) if labels else np.zeros(0, LABEL_DTYPE),
        failed=np.array(failed, dtype=np.int64),
    )
    return str(path)


def render_set(named_scripts: list[tuple[str, str]], out_dir: str, partitions: int, client) -> list[str]:
    """Splits the scripts into partitions (a Dask bag), renders each as one
    task on the client's cluster and returns the files written, in order."""
    import dask
    import dask.bag as db

    Path(out_dir).mkdir(parents=True, exist_ok=True)
    bag = db.from_sequence(named_scripts, npartitions=partitions)
    tasks = [dask.delayed(render_partition)(part, out_dir, i) for i, part in enumerate(bag.to_delayed())]
    return list(client.gather(client.compute(tasks)))


def read_partition(path: str):
    """The partition's scripts as (name, samples, labels) triples; a script
    drumwav stopped on has samples None."""
    with np.load(path) as f:
        names, audio, offsets, labels, failed = f["names"], f["audio"], f["offsets"], f["labels"], set(f["failed"])
    for i, name in enumerate(names):
        samples = None if i in failed else audio[offsets[i] : offsets[i + 1]]
        yield str(name), samples, labels[labels["script"] == i]


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out_dir")
    source = parser.add_mutually_exclusive_group()
    source.add_argument("--grooves", type=int, default=1000, help="render N generated grooves (default)")
    source.add_argument("--scripts", help="render every *.txt of this directory")
    parser.add_argument("--partitions", type=int, default=8)
    parser.add_argument("--scheduler", help="a running scheduler's address; default: a local cluster")
    parser.add_argument("--workers", type=int, default=2, help="local cluster: worker processes")
    args = parser.parse_args()

    from distributed import Client, LocalCluster

    if args.scripts:
        named = [(p.name, p.read_text()) for p in sorted(Path(args.scripts).glob("*.txt"))]
    else:
        named = [(f"groove-{i:06d}", groove(i)) for i in range(args.grooves)]
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        client = Client(LocalCluster(n_workers=args.workers, dashboard_address=None))
    with client:
        for path in render_set(named, args.out_dir, args.partitions, client):
            print(path)


if __name__ == "__main__":
    main()
