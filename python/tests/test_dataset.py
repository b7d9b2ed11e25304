"""The module for data sets: write_dataset's files against drumwav and
drumwav-export, its manifest, resumption and Ctrl-C; render_many's Ctrl-C;
float arrays, voice masks, stems of many scripts, labels as an array, onset
targets, the importer's calls for paths and content, warnings, and the
arguments' checks."""

import hashlib
import os
import signal
import subprocess
import sys
import textwrap
import time
import warnings

import numpy as np
import pytest

import drumwav
from conftest import DRUMWAV, EXAMPLES, EXPORT, drumwav_file

SCRIPTS = drumwav.grooves(24, seed=5, bpm=(90, 160), fills=1) + [(EXAMPLES / "layers.txt").read_text()]


def test_every_file_is_drumwavs_and_the_manifest_says_what_it_holds(tmp_path):
    out = tmp_path / "set"
    summary = drumwav.write_dataset(SCRIPTS, out, stems=True, labels="csv", workers=3, progress=False)
    assert summary == drumwav.DatasetSummary(written=len(SCRIPTS), skipped=0)
    rows = drumwav.read_manifest(out)
    assert sorted(rows) == list(range(len(SCRIPTS)))
    for i, script in enumerate(SCRIPTS):
        row = rows[i]
        wav = (out / row["wav"]).read_bytes()
        assert wav == drumwav.render_wav(script)
        stems = drumwav.render_stems(script)
        for voice, column in zip(drumwav.VOICES, ("stem_bd", "stem_sd", "stem_hhc", "stem_hho")):
            stem = (out / row[column]).read_bytes()
            assert stem[:4] == b"RIFF" and np.array_equal(np.frombuffer(stem[44:], "<i2"), stems[voice])
        assert (out / row["labels"]).read_text() == drumwav.labels_text(script, format="csv")
        assert row["script_sha256"] == hashlib.sha256(script.encode()).hexdigest()
        h = drumwav.hits(script)
        assert int(row["samples"]) == drumwav.render(script).size
        assert [int(row[c]) for c in ("hits_bd", "hits_sd", "hits_hhc", "hits_hho")] == [
            int((h["voice"] == v).sum()) for v in range(4)
        ]
    # A few against the programs themselves.
    for i in (0, 7, len(SCRIPTS) - 1):
        assert (out / rows[i]["wav"]).read_bytes() == drumwav_file(SCRIPTS[i].encode(), tmp_path)
        run = subprocess.run([EXPORT, "--labels", "-", "--labels-format", "csv"], input=SCRIPTS[i].encode(),
                             capture_output=True, check=True)
        assert (out / rows[i]["labels"]).read_bytes() == run.stdout
    assert not list(out.glob("*.part"))


def test_a_second_run_skips_complete_items_and_redoes_the_rest(tmp_path):
    out = tmp_path / "set"
    drumwav.write_dataset(iter(SCRIPTS[:10]), out, progress=False)
    (out / "000003.wav").unlink()  # an item lost
    (out / "000004.tsv").unlink()
    with open(out / "manifest.tsv", "a") as f:
        f.write("10\t000010.wav")  # a row cut short by an interruption: not complete
    changed = SCRIPTS[:10]
    changed[6] = SCRIPTS[20]  # a script that is no longer the one written
    summary = drumwav.write_dataset(changed + SCRIPTS[10:12], out, progress=False)
    assert summary.written == 5 and summary.skipped == 7  # 3, 4, 6, 10 and 11 written again
    rows = drumwav.read_manifest(out)
    assert (out / rows[6]["wav"]).read_bytes() == drumwav.render_wav(SCRIPTS[20])
    assert (out / "000003.wav").read_bytes() == drumwav.render_wav(SCRIPTS[3])
    # Asking for stems makes every item incomplete.
    assert drumwav.write_dataset(SCRIPTS[:2], out, stems=True, progress=False).written == 2


def test_a_script_that_stops_drumwav(tmp_path):
    scripts = [SCRIPTS[0], "len 100 0 0\ns_bd\n", SCRIPTS[1]]
    with pytest.raises(drumwav.ScriptError) as e:
        drumwav.write_dataset(scripts, tmp_path / "a", progress=False)
    assert e.value.index == 1 and e.value.line == 2
    summary = drumwav.write_dataset(scripts, tmp_path / "b", errors="skip", progress=False)
    assert summary.failed == (1,) and summary.written == 2
    assert sorted(drumwav.read_manifest(tmp_path / "b")) == [0, 2]


@pytest.mark.parametrize(
    "kwargs, error",
    [
        ({"labels": "xml"}, ValueError),
        ({"labels": 1}, TypeError),
        ({"stems": "yes"}, TypeError),
        ({"workers": 0}, ValueError),
        ({"workers": 1.5}, TypeError),
        ({"progress": "on"}, TypeError),
        ({"errors": "ignore"}, ValueError),
    ],
)
def test_write_dataset_checks_its_arguments_before_writing(tmp_path, kwargs, error):
    with pytest.raises(error):
        drumwav.write_dataset(SCRIPTS[:2], tmp_path / "x", **kwargs)
    assert not (tmp_path / "x").exists()
    with pytest.raises(TypeError):
        drumwav.write_dataset(3, tmp_path / "y")
    with pytest.raises(TypeError):
        drumwav.write_dataset(SCRIPTS[:1], 3)


# Runs CALL in a child interpreter on an endless supply of scripts, sends
# it SIGINT once it is busy, and measures how long it takes to stop.
INTERRUPTED = textwrap.dedent(
    """
    import sys, time, itertools, drumwav
    scripts = drumwav.grooves(64, seed=1)
    # Every groove rendered, then cut to one sample by a last len: a long
    # batch whose arrays (one array for the batch) take little memory.
    many = [s + "len 0.03 0 0\\n" for s in scripts] * 4000
    endless = itertools.cycle(scripts)
    print("ready", flush=True)
    try:
        CALL
    except KeyboardInterrupt:
        print("interrupted", flush=True)
        sys.exit(7)
    """
)


@pytest.mark.parametrize(
    "call",
    [
        "drumwav.render_many(many)",
        "drumwav.write_dataset(endless, sys.argv[1], stems=True, progress=False)",
        "drumwav.render_stems(many)",
    ],
)
def test_ctrl_c_stops_within_a_second(tmp_path, call):
    env = dict(os.environ)
    child = subprocess.Popen(
        [sys.executable, "-c", INTERRUPTED.replace("CALL", call), str(tmp_path / "set")],
        stdout=subprocess.PIPE,
        env=env,
        text=True,
    )
    assert child.stdout.readline() == "ready\n"
    time.sleep(1.0)
    assert child.poll() is None, "the work ended before it was interrupted"
    child.send_signal(signal.SIGINT)
    sent = time.monotonic()
    out, _ = child.communicate(timeout=30)
    stopped = time.monotonic() - sent
    assert child.returncode == 7 and out == "interrupted\n"
    assert stopped < 1.0, f"stopped {stopped:.2f} s after Ctrl-C"
    if "write_dataset" in call:
        # What the manifest lists is complete, and a second run resumes.
        rows = drumwav.read_manifest(tmp_path / "set")
        assert rows
        last = max(rows)
        script = drumwav.grooves(64, seed=1)[last % 64]
        assert (tmp_path / "set" / rows[last]["wav"]).read_bytes() == drumwav.render_wav(script)
        resumed = drumwav.write_dataset(drumwav.grooves(64, seed=1) * ((last + 64) // 64), tmp_path / "set",
                                        stems=True, progress=False)
        assert resumed.skipped == len(rows)


def test_float_arrays_and_voice_masks():
    script = SCRIPTS[3]
    x = drumwav.render(script)
    f = drumwav.render(script, dtype=np.float32)
    assert f.dtype == np.float32 and np.array_equal(f * 32768, x.astype(np.float32))
    stems = drumwav.render_stems(script)
    assert np.array_equal(drumwav.render(script, voices=["s_sd"]), stems["s_sd"])
    assert np.array_equal(drumwav.render(script, voices=0b0101), drumwav.render(script, voices=("s_bd", "s_hhc")))
    assert np.array_equal(drumwav.render(script, voices=drumwav.VOICES), x)
    many = drumwav.render_many(SCRIPTS[:5], dtype="float32", voices=["s_hho"])
    assert all(np.array_equal(m, drumwav.render(s, np.float32, ["s_hho"])) for m, s in zip(many, SCRIPTS[:5]))
    for bad, error in (([], ValueError), (["s_xx"], ValueError), (0, ValueError), (16, ValueError), ("s_bd", TypeError),
                       (True, TypeError)):
        with pytest.raises(error):
            drumwav.render(script, voices=bad)
    for bad, error in ((np.float64, ValueError), ("int32", ValueError), (object(), TypeError)):
        with pytest.raises(error):
            drumwav.render(script, dtype=bad)


def test_stems_of_many_scripts_at_once():
    many = drumwav.render_stems(SCRIPTS[:6], workers=2, dtype=np.float32)
    for stems, script in zip(many, SCRIPTS[:6]):
        one = drumwav.render_stems(script, dtype=np.float32)
        assert list(stems) == list(drumwav.VOICES)
        assert all(np.array_equal(stems[v], one[v]) for v in drumwav.VOICES)
    with pytest.raises(drumwav.ScriptError) as e:
        drumwav.render_stems([SCRIPTS[0], "s_bd\n"])
    assert e.value.index == 1


def test_labels_as_an_array_and_hits_in_time_order():
    script = "len 1000 0 0\ns_hhc 500 50 0.5\ns_bd 500 200 0.9\ns_sd 10 100 0.7\ns_bd 20 100 0.25\n"
    labels = drumwav.labels(script)
    assert labels.dtype == drumwav.LABEL_DTYPE
    assert list(labels["label"]) == ["SD", "KD", "KD", "HH"]
    assert list(labels["onset_sample"]) == [441, 882, 22050, 22050]
    assert list(labels["line"]) == [4, 5, 3, 2]
    assert np.array_equal(labels["onset_seconds"], labels["onset_sample"] / 44100)
    # The same hits and order as drumwav-export's labels.
    csv = drumwav.labels_text(script, format="csv").splitlines()[1:]
    assert [row.split(",")[0] for row in csv] == [str(s) for s in labels["onset_sample"]]
    assert [row.split(",")[2] for row in csv] == [drumwav.VOICES[v] for v in labels["voice"]]
    tsv = [line.split("\t")[1] for line in drumwav.labels_text(script).splitlines()]
    assert tsv == list(labels["label"])
    assert list(drumwav.hits(script, order="time")["line"]) == [4, 5, 3, 2]
    assert list(drumwav.hits(script)["line"]) == [2, 3, 4, 5]
    with pytest.raises(ValueError):
        drumwav.hits(script, order="voice")
    assert drumwav.labels("len 100 0 0\n").size == 0


def test_onset_targets():
    script = "len 1000 0 0\ns_bd 0 100 1\ns_sd 250 100 1\ns_hhc 255 50 1\ns_hho 999 1 1\n"
    t = drumwav.onset_targets(script)
    assert t.shape == (100, 4) and t.dtype == np.float32
    assert {(int(f), int(v)) for f, v in zip(*np.nonzero(t))} == {(0, 0), (25, 1), (25, 2), (99, 3)}
    assert t.sum() == 4
    fine = drumwav.onset_targets(script, frame_rate=44100)
    assert fine.shape == (44100, 4) and fine[11025, 1] == 1 and fine[11245, 2] == 1
    assert np.array_equal(drumwav.onset_targets(drumwav.hits(script), samples=44100), t)
    assert drumwav.onset_targets(drumwav.hits(script)).shape == (100, 4)  # one past the last onset
    with pytest.raises(ValueError):
        drumwav.onset_targets(script, frame_rate=0)
    with pytest.raises(TypeError):
        drumwav.onset_targets(script, frame_rate="100")


def test_the_importer_takes_a_path_or_content_and_warns():
    tab = "HH|x-x-x-x-|\nQQ|o---o---|\n"
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        script = drumwav.import_text(tab)
    assert [w.category for w in caught] == [drumwav.DrumwavWarning]
    assert "label 'QQ' has no voice" in str(caught[0].message)
    assert drumwav.import_bytes(tab.encode()) == script
    rock = EXAMPLES / "rock.tab"
    assert drumwav.import_file(str(rock)) == drumwav.import_text(rock.read_text(), file_name=str(rock))
    # A descriptor is no path: refused before anything is read or closed.
    for bad in (1, b"rock.tab", 2.5):
        with pytest.raises(TypeError):
            drumwav.import_file(bad)
    os.fstat(1)
    with pytest.raises(TypeError):
        drumwav.import_text(b"HH|x---|\n")
    with pytest.raises(TypeError):
        drumwav.import_bytes("HH|x---|\n")
    with pytest.raises(TypeError):
        drumwav.import_text(tab, tempo=90)
    with pytest.raises(ValueError, match=r"^channel: bad value '1180591620717411303424' \(1 to 16 or all\)$"):
        drumwav.import_file(rock, channel=2**70)
    with pytest.raises(TypeError):
        drumwav.import_file(rock, bpm=[90])
    # A bad option is refused before the file is opened.
    with pytest.raises(ValueError):
        drumwav.import_file("/nonexistent/beat.tab", bpm=0)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        drumwav.export_midi("len 1000 0 0\ns_bd 0 100 2\n")
    assert [w.category for w in caught] == [drumwav.DrumwavWarning]
    assert "velocity 127" in str(caught[0].message)


def test_the_progress_line(tmp_path):
    # Without tqdm, a plain line on standard error, rewritten as items are
    # done; off by default when standard error is no terminal.
    code = textwrap.dedent(
        """
        import sys
        sys.modules["tqdm"] = None  # as if it were not installed
        import drumwav
        scripts = drumwav.grooves(20, seed=2)
        drumwav.write_dataset(scripts, sys.argv[1], progress=True, workers=1)
        drumwav.write_dataset(scripts, sys.argv[1] + "-quiet")
        """
    )
    run = subprocess.run([sys.executable, "-c", code, str(tmp_path / "set")], capture_output=True, check=True)
    err = run.stderr.decode()
    assert err.startswith("\rwrite_dataset: 8/20 items (0 skipped)\r"), err
    assert err.endswith("\rwrite_dataset: 20/20 items (0 skipped)\n"), err
    assert err.count("\n") == 1
