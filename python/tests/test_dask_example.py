"""The Dask example (python/examples/dask_render.py) on a local cluster in
this process: a couple of hundred grooves in partitions, each partition the
set's own items written through write_dataset, a lost file written again,
and scripts from files."""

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


def test_partitions_are_the_sets_grooves_written_and_resumed(tmp_path):
    example = load_example()
    out = tmp_path / "out"
    whole = drumwav.grooves(203, seed=9, bpm=(80, 150), styles=["funk", "metal", "shuffle"])
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=False, dashboard_address=None)
    with cluster, distributed.Client(cluster) as client:
        folders = example.write_grooves(str(out), 203, 5, client, seed=9, bpm=(80, 150),
                                        styles=["funk", "metal", "shuffle"], stems=True)
        assert [Path(f).name for f in folders] == [f"part-{i:05d}" for i in range(5)]
        bounds = example.partition_bounds(203, 5)
        assert [n for _, n in bounds] == [41, 41, 41, 40, 40]
        for folder, (first, n) in zip(folders, bounds):
            rows = drumwav.read_manifest(folder)
            assert sorted(rows) == list(range(n))
            for i in (0, n - 1):
                script = whole[first + i]
                assert (Path(folder) / rows[i]["wav"]).read_bytes() == drumwav.render_wav(script)
                assert (Path(folder) / rows[i]["labels"]).read_text() == drumwav.labels_text(script)
                stem = (Path(folder) / rows[i]["stem_sd"]).read_bytes()
                assert np.array_equal(np.frombuffer(stem[44:], "<i2"), drumwav.render_stems(script)["s_sd"])
        # One held to the program itself.
        wav = drumwav_file(whole[41].encode(), tmp_path)
        assert (Path(folders[1]) / "000000.wav").read_bytes() == wav

        # A lost partition is written again alone; the others are skipped.
        lost = Path(folders[2]) / "000007.wav"
        lost.unlink()
        example.write_grooves(str(out), 203, 5, client, seed=9, bpm=(80, 150),
                              styles=["funk", "metal", "shuffle"], stems=True)
        assert lost.read_bytes() == drumwav.render_wav(whole[82 + 7])

        # Scripts from files.
        scripts = tmp_path / "scripts"
        scripts.mkdir()
        for i in range(7):
            (scripts / f"s{i}.txt").write_text(whole[i])
        paths = sorted(str(p) for p in scripts.glob("*.txt"))
        folders = example.write_scripts(str(tmp_path / "files"), paths, 2, client)
        assert (Path(folders[1]) / "000000.wav").read_bytes() == drumwav.render_wav(whole[4])
