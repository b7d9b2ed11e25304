#!/usr/bin/env python3
"""Write a data set too large for one machine with Dask: the items split
into partitions, each partition one task that generates its grooves with
drumwav's generator and writes them through drumwav.write_dataset into a
folder of its own.

Each task renders on its worker's threads with the GIL released, so a Dask
worker with several threads is kept busy by one task, and several workers
(on one machine or many, sharing OUT_DIR) by several partitions. A task
resumes what it finds complete, so a run that was interrupted, or a lost
worker's partition run again, writes only what is missing.

    python3 dask_render.py OUT_DIR --grooves 10000 --partitions 16 --stems
    python3 dask_render.py OUT_DIR --scripts DIR_OF_TXT --scheduler tcp://host:8786

OUT_DIR/part-NNNNN/ holds what write_dataset writes for the partition's
items: NNNNNN.wav, its labels (NNNNNN.tsv), with --stems the four stems, and
manifest.tsv. With --grooves, the whole set is drumwav.grooves(N, seed=SEED,
bpm=(LO, HI)): item k of the set is item k - first of the partition that
starts at first.
"""

from __future__ import annotations

import argparse
from pathlib import Path

import drumwav


def partition_bounds(count: int, partitions: int) -> list[tuple[int, int]]:
    """The partitions' first items and sizes: as equal as they come."""
    size, extra = divmod(count, partitions)
    bounds, first = [], 0
    for p in range(partitions):
        n = size + (1 if p < extra else 0)
        bounds.append((first, n))
        first += n
    return bounds


def groove_partition(
    out_dir: str, index: int, first: int, count: int, seed: int, bpm, styles, stems: bool, threads: int | None = None
) -> str:
    """Generates items first .. first + count - 1 of drumwav.grooves(...,
    seed=seed, styles=styles, bpm=bpm) and writes them into
    out_dir/part-INDEX; returns that folder."""
    names = list(styles or drumwav.STYLES)
    turn = first % len(names)
    # grooves gives item i style names[i % len] and seed seed + i: this
    # partition's items are the set's from first on.
    scripts = drumwav.grooves(count, seed=(seed + first) % 2**64, styles=names[turn:] + names[:turn], bpm=bpm)
    folder = Path(out_dir) / f"part-{index:05d}"
    drumwav.write_dataset(scripts, folder, stems=stems, workers=threads, progress=False)
    return str(folder)


def script_partition(out_dir: str, index: int, paths: list[str], stems: bool, threads: int | None = None) -> str:
    """Writes the scripts of paths into out_dir/part-INDEX; returns it."""
    folder = Path(out_dir) / f"part-{index:05d}"
    drumwav.write_dataset((Path(p) for p in paths), folder, stems=stems, workers=threads, progress=False)
    return str(folder)


def write_grooves(out_dir: str, count: int, partitions: int, client, *, seed: int = 0, bpm=(70, 180),
                  styles=None, stems: bool = False) -> list[str]:
    """The set of count grooves in partitions, one task each on the client's
    cluster; the partitions' folders, in order."""
    import dask

    Path(out_dir).mkdir(parents=True, exist_ok=True)
    tasks = [
        dask.delayed(groove_partition)(out_dir, p, first, n, seed, bpm, styles, stems)
        for p, (first, n) in enumerate(partition_bounds(count, partitions))
    ]
    return list(client.gather(client.compute(tasks)))


def write_scripts(out_dir: str, paths: list[str], partitions: int, client, stems: bool = False) -> list[str]:
    """The scripts of paths in partitions, one task each."""
    import dask

    Path(out_dir).mkdir(parents=True, exist_ok=True)
    tasks = [
        dask.delayed(script_partition)(out_dir, p, paths[first : first + n], stems)
        for p, (first, n) in enumerate(partition_bounds(len(paths), partitions))
    ]
    return list(client.gather(client.compute(tasks)))


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out_dir")
    source = parser.add_mutually_exclusive_group()
    source.add_argument("--grooves", type=int, default=1000, help="write N generated grooves (default)")
    source.add_argument("--scripts", help="write every *.txt of this directory")
    parser.add_argument("--seed", type=int, default=0, help="the grooves' seed")
    parser.add_argument("--bpm", type=float, nargs=2, default=(70, 180), metavar=("LO", "HI"))
    parser.add_argument("--stems", action="store_true", help="write each item's four stems too")
    parser.add_argument("--partitions", type=int, default=8)
    parser.add_argument("--scheduler", help="a running scheduler's address; default: a local cluster")
    parser.add_argument("--workers", type=int, default=2, help="local cluster: worker processes")
    args = parser.parse_args()

    from distributed import Client, LocalCluster

    if args.scheduler:
        client = Client(args.scheduler)
    else:
        client = Client(LocalCluster(n_workers=args.workers, dashboard_address=None))
    with client:
        if args.scripts:
            paths = [str(p) for p in sorted(Path(args.scripts).glob("*.txt"))]
            folders = write_scripts(args.out_dir, paths, args.partitions, client, args.stems)
        else:
            folders = write_grooves(args.out_dir, args.grooves, args.partitions, client, seed=args.seed,
                                    bpm=tuple(args.bpm), stems=args.stems)
        for folder in folders:
            print(folder)


if __name__ == "__main__":
    main()
