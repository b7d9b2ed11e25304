"""The Dask example (python/examples/dask_render.py) on a local cluster in
this process: a few hundred scripts in partitions, each file's samples and
labels those of single renders, and a few held to drumwav's files."""

import importlib
import sys
from pathlib import Path

import numpy as np
import pytest

import drumwav
from conftest import drumwav_file

dask = pytest.importorskip("dask")
distributed = pytest.importorskip("distributed")

EXAMPLE = Path(__file__).resolve().parents[1] / "examples" / "dask_render.py"


def load_example():
    # The example is a script beside the package, not part of it: imported
    # from its own folder, as a user running it from there would.
    folder = str(EXAMPLE.parent)
    if folder not in sys.path:
        sys.path.insert(0, folder)
    return importlib.import_module(EXAMPLE.stem)


def test_partitions_hold_single_renders_and_their_labels(tmp_path):
    example = load_example()
    named = [(f"groove-{i}", example.groove(i)) for i in range(300)]
    named[17] = ("stops", "len 1000 0 0\ns_bd 0 100 1\nnospace\n")
    cluster = distributed.LocalCluster(
        n_workers=2, threads_per_worker=2, processes=False, dashboard_address=None
    )
    with cluster, distributed.Client(cluster) as client:
        paths = example.render_set(named, str(tmp_path / "out"), 5, client)
    assert [Path(p).name for p in paths] == [f"part-{i:05d}.npz" for i in range(5)]

    seen = []
    for path in paths:
        for name, samples, labels in example.read_partition(path):
            seen.append(name)
            script = dict(named)[name]
            if name == "stops":
                assert samples is None and labels.size == 0
                continue
            assert np.array_equal(samples, drumwav.render(script))
            hits = drumwav.hits(script)
            assert labels.size == hits.size > 0
            for field in drumwav.HIT_DTYPE.names:
                assert np.array_equal(labels[field], hits[field])
    assert seen == [name for name, _ in named]  # every script once, in order

    # A few against the program itself.
    first = list(example.read_partition(paths[0]))
    for name, samples, _labels in first[:5]:
        wav = drumwav_file(dict(named)[name].encode(), tmp_path)
        assert np.array_equal(samples, np.frombuffer(wav[44:], dtype="<i2"))
