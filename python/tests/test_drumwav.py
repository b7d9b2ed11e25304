"""The Python module against the programs: drumwav's files, drumwav-check's
report, drumwav-import's scripts, drumwav-export's files and labels."""

import os
import re
import subprocess
import sys
import threading
import warnings
from pathlib import Path

import numpy as np
import pytest

import drumwav
from conftest import CHECK, EXAMPLES, EXPORT, IMPORT, drumwav_file, example_scripts, generated_script

GENERATED = [generated_script(seed) for seed in range(60)]


def samples_of(wav: bytes) -> np.ndarray:
    return np.frombuffer(wav[44:], dtype="<i2")


@pytest.mark.parametrize("path", example_scripts(), ids=lambda p: p.name)
def test_examples_equal_drumwavs_file_in_every_form(path, tmp_path):
    text = path.read_bytes()
    wav = drumwav_file(text, tmp_path)
    for form in (text, text.decode(), bytearray(text), memoryview(text), path, str(path).encode()):
        if isinstance(form, bytes) and form == str(path).encode():
            continue  # bytes are a script, never a path
        x = drumwav.render(form)
        assert x.dtype == np.int16 and x.ndim == 1
        assert np.array_equal(x, samples_of(wav))
    assert drumwav.render_wav(path) == wav


def test_generated_scripts_equal_drumwavs_files(tmp_path):
    stopped = 0
    for script in GENERATED:
        wav = drumwav_file(script, tmp_path)
        if wav is None:
            with pytest.raises(drumwav.ScriptError):
                drumwav.render(script)
            stopped += 1
            continue
        assert drumwav.render_wav(script) == wav, script
        assert np.array_equal(drumwav.render(script), samples_of(wav)), script
    assert 0 < stopped < len(GENERATED)


def test_stems_add_up_to_the_mix():
    for script in [p.read_bytes() for p in example_scripts()] + GENERATED[:30]:
        try:
            mix = drumwav.render(script)
        except drumwav.ScriptError:
            continue
        stems = drumwav.render_stems(script)
        assert list(stems) == list(drumwav.VOICES)
        total = np.zeros(mix.shape, dtype=np.uint16)
        for stem in stems.values():
            assert stem.shape == mix.shape
            total += stem.view(np.uint16)  # unsigned: wraps modulo 65536
        assert np.array_equal(total.view(np.int16), mix), script


def test_a_stem_keeps_the_noise_the_other_voices_draw():
    stems = drumwav.render_stems("len 500 0 0\ns_hhc 0 100 0.5\ns_sd 0 200 1\n")
    muted = drumwav.render("len 500 0 0\ns_hhc 0 100 0\ns_sd 0 200 1\n")
    alone = drumwav.render("len 500 0 0\ns_sd 0 200 1\n")
    assert np.array_equal(stems["s_sd"], muted)
    assert not np.array_equal(stems["s_sd"], alone)


def test_hits_are_the_heard_lines():
    script = (
        "s_bd 0 100 1\n"  # cleared by the len after it
        "len 2000 0 0\n"
        "s_sd 0 100 1\n"
        "s_hhc 0.5 1 0.4\n"
        "s_hho 10 240 0.35\n"
        "s_bd 3000 300 1\n"  # beyond the file
        "s_bd 1000 300 0.75\n"
    )
    h = drumwav.hits(script)
    assert h.dtype == drumwav.HIT_DTYPE
    assert [drumwav.VOICES[v] for v in h["voice"]] == ["s_sd", "s_hhc", "s_hho", "s_bd"]
    assert h["start"].tolist() == [0, 22, 441, 44100]
    assert h["length"].tolist() == [4410, 44, 10584, 13230]
    assert h["amplitude"].tolist() == pytest.approx([1, 0.4, 0.35, 0.75], abs=1e-7)
    assert h["line"].tolist() == [3, 4, 5, 7]
    assert drumwav.hits("s_bd 0 100 1\n").size == 0


def test_every_sample_heard_lies_in_a_hit():
    # A voice that starts before the buffer is not a hit (its onset is not in
    # the file) though its tail sounds: these scripts have none.
    for script in [generated_script(seed, before_zero=False) for seed in range(30)]:
        try:
            h = drumwav.hits(script)
        except drumwav.ScriptError:
            continue
        for v, stem in enumerate(drumwav.render_stems(script).values()):
            covered = np.zeros(stem.shape, dtype=bool)
            for hit in h[h["voice"] == v]:
                covered[hit["start"] : hit["start"] + hit["length"]] = True
            assert not np.any(stem[~covered]), script


def test_errors_raise_and_never_crash(tmp_path):
    cases = [
        ("x", 1),
        ("len 1000 0 0\ns_bd 0 100 1\nnospace\n", 3),
        ("len 1000 0 0\r\n\r\ns_bd\t0\n", 3),
    ]
    for script, line in cases:
        for call in (
            drumwav.render,
            drumwav.render_wav,
            drumwav.hits,
            drumwav.render_stems,
            drumwav.export_midi,
            drumwav.labels,
        ):
            with pytest.raises(drumwav.ScriptError) as e:
                call(script)
            assert e.value.line == line
            assert e.value.message == "error : data missing"
    with pytest.raises(OSError):
        drumwav.render(tmp_path / "missing.txt")
    with pytest.raises(TypeError):
        drumwav.render(42)
    # Bytes no text editor writes: NULs, Ctrl-Z, a line longer than the reader's.
    # A NUL hides the rest of its line, a Ctrl-Z ends the input, the rest of
    # a long line is read as the next one: the module does what drumwav does.
    for odd in (
        b"len 100 0 0\ns_bd\x00 0 1 1\n",
        b"len 100 0 0\ns_bd 0 1 1\x00\n",
        b"len 100 0 0\ns_bd 0 10 1\n\x1anospace\n",
        b"len 100 0 0\ns_bd 0 10 1 " + b"0" * 40000,
        b"len 100 0 0\ns_bd 0 10 1 " + b" 0" * 20000,
    ):
        wav = drumwav_file(odd, tmp_path)
        if wav is None:
            with pytest.raises(drumwav.ScriptError):
                drumwav.render(odd)
        else:
            assert np.array_equal(drumwav.render(odd), samples_of(wav))
    assert drumwav.render("").size == 0


def test_render_many_equals_one_by_one():
    scripts = GENERATED[:48]
    one_by_one = []
    for s in scripts:
        try:
            one_by_one.append(drumwav.render(s))
        except drumwav.ScriptError as e:
            one_by_one.append(e)
    first_bad = next(i for i, x in enumerate(one_by_one) if isinstance(x, Exception))
    for workers in (None, 1, 3):
        got = drumwav.render_many(scripts, workers, errors="return")
        assert len(got) == len(scripts)
        for want, have in zip(one_by_one, got):
            if isinstance(want, Exception):
                assert isinstance(have, drumwav.ScriptError) and have.line == want.line
            else:
                assert np.array_equal(want, have)
    with pytest.raises(drumwav.ScriptError) as e:
        drumwav.render_many(scripts)
    assert e.value.index == first_bad
    assert drumwav.render_many([]) == []
    with pytest.raises(ValueError):
        drumwav.render_many(scripts, 0)


def test_render_many_gives_views_of_one_array_or_of_out():
    scripts = [s for s in GENERATED[:40] if not isinstance(_one(s), Exception)][:20]
    want = [drumwav.render(s) for s in scripts]
    total = sum(w.size for w in want)
    got = drumwav.render_many(scripts, 3)
    base = got[0].base
    assert base is not None and base.size == total
    # One after the other, in the scripts' order, nothing in between.
    at = 0
    for w, g in zip(want, got):
        assert g.base is base and np.array_equal(g, w)
        assert np.shares_memory(g, base[at : at + w.size]) or w.size == 0
        at += w.size
    stems = drumwav.render_stems(scripts[:3], dtype=np.float32)
    assert stems[0]["s_bd"].base is stems[2]["s_hho"].base
    assert np.array_equal(stems[1]["s_sd"], drumwav.render(scripts[1], np.float32, ["s_sd"]))
    # The caller's array, used again: every call's arrays are its views.
    out = np.full(total + 7, 12345, dtype=np.int16)
    for workers in (1, 4):
        again = drumwav.render_many(scripts, workers, out=out)
        assert all(a.base is out and np.array_equal(a, w) for a, w in zip(again, want))
    assert np.all(out[total:] == 12345), "nothing written past the scripts' samples"
    f = np.zeros(total, dtype=np.float32)
    floats = drumwav.render_many(scripts, dtype=np.float32, out=f)
    assert all(np.array_equal(a, w.astype(np.float32) / np.float32(32768)) for a, w in zip(floats, want))
    with pytest.raises(ValueError, match=f"need {total}"):
        drumwav.render_many(scripts, out=np.zeros(total - 1, dtype=np.int16))
    for bad, error in (
        (np.zeros(total, dtype=np.float32), TypeError),
        (list(range(total)), TypeError),
        (np.zeros((2, total), dtype=np.int16), ValueError),
        (np.zeros(2 * total, dtype=np.int16)[::2], ValueError),
    ):
        with pytest.raises(error):
            drumwav.render_many(scripts, out=bad)
    frozen = np.zeros(total, dtype=np.int16)
    frozen.setflags(write=False)
    with pytest.raises(ValueError):
        drumwav.render_many(scripts, out=frozen)


def _one(script):
    try:
        return drumwav.render(script)
    except drumwav.ScriptError as e:
        return e


# The default worker count is the library's: one per processor the process
# may run on, here a child limited to two (as taskset -c 0,1 would).
def test_default_workers_follow_the_processors_allowed():
    allowed = sorted(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else []
    if len(allowed) < 3:
        pytest.skip("needs a mask of three processors or more to take two of")
    assert drumwav.default_workers() == len(allowed)
    code = (
        "import os, drumwav; os.sched_setaffinity(0, %r); "
        "print(drumwav.default_workers(), len(drumwav.render_many(['len 10 0 0\\n'] * 8)))" % (allowed[:2],)
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
    assert out.split() == ["2", "8"]


def test_renders_in_several_python_threads_at_once():
    scripts = GENERATED[:24]
    expected = drumwav.render_many(scripts, errors="return")
    results = {}
    barrier = threading.Barrier(6)

    def work(t):
        barrier.wait()
        results[t] = [drumwav.render(s) if not isinstance(e, Exception) else None for s, e in zip(scripts, expected)]

    threads = [threading.Thread(target=work, args=(t,)) for t in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert sorted(results) == list(range(6))
    for got in results.values():
        for want, have in zip(expected, got):
            if not isinstance(want, Exception):
                assert np.array_equal(want, have)


def test_check_matches_drumwav_check(tmp_path):
    script = "len 1000 0 0\ns_bd 0 100 1\nS_SD 0 100 1\ns_hhc 0 60\nsd\n"
    path = tmp_path / "beat.txt"
    path.write_text(script)
    run = subprocess.run([CHECK, str(path)], capture_output=True, text=True, check=False)
    assert drumwav.check_report(script, str(path)) == run.stdout
    findings = drumwav.check(path)
    assert all(isinstance(f, drumwav.Finding) for f in findings)
    assert {f.line for f in findings} >= {3, 4, 5}
    assert any(f.line == 5 and f.level == "error" for f in findings)
    assert all(f.message for f in findings)
    assert all(isinstance(f.code, str) for f in findings)
    assert drumwav.check("len 100 0 0\ns_bd 0 50 1\n") == []


@pytest.mark.parametrize(
    "file, args, kwargs",
    [
        ("rock.tab", [], {}),
        ("rock.tab", ["--bpm", "100", "--gain", "0.5"], {"bpm": 100, "gain": 0.5}),
        ("shuffle.tab", ["--length", "s_sd=150", "--len", "4000"], {"lengths": {"s_sd": 150}, "len": 4000}),
        ("shuffle.tab", ["--meter", "3/4", "--gain", "fit"], {"meter": "3/4", "gain": "fit"}),
        ("groove.mid", ["--channel", "all", "--start", "500"], {"channel": "all", "start": 500}),
        ("groove.mid", ["--map", "36=s_sd"], {"map": {36: "s_sd"}}),
        ("rock.tab", ["--swing", "60"], {"swing": 60}),
        ("shuffle.tab", ["--swing", "8:62.5", "--meter", "6/8"], {"swing": "8:62.5", "meter": "6/8"}),
    ],
)
def test_import_equals_drumwav_import(file, args, kwargs):
    path = EXAMPLES / file
    run = subprocess.run([IMPORT, *args, str(path)], capture_output=True, text=True, check=False)
    assert run.returncode == 0
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        assert drumwav.import_file(path, **kwargs) == run.stdout
    assert [str(w.message) for w in caught] == run.stderr.splitlines()  # the program's warnings, a line each
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", drumwav.DrumwavWarning)
        assert drumwav.import_bytes(path.read_bytes(), file_name=str(path), **kwargs) == run.stdout


def test_import_errors():
    junk = b"\x01\x02 not a tab"
    with pytest.raises(drumwav.ConversionError) as e:
        drumwav.import_bytes(junk, file_name="<stdin>")
    run = subprocess.run([IMPORT], input=junk, capture_output=True, check=False)
    assert e.value.status == run.returncode == 2
    assert e.value.diagnostics == run.stderr.decode()
    for bad in (
        {"bpm": 0},
        {"bpm": 0.5},
        {"meter": "4/3"},
        {"channel": 17},
        {"lengths": {"s_xx": 10}},
        {"format": "wav"},
        {"swing": 80},
        {"swing": "4:60"},
    ):
        with pytest.raises(ValueError):
            drumwav.import_file(EXAMPLES / "rock.tab", **bad)
    with pytest.raises(OSError):
        drumwav.import_file(Path("/nonexistent/beat.tab"))
    with pytest.raises(drumwav.ConversionError):  # swing is a tab's: a MIDI file refuses it
        drumwav.import_file(EXAMPLES / "groove.mid", swing=60)


# drumwav-export's options and the module's arguments that ask for the same.
EXPORT_CASES = [
    (["--midi", "-"], lambda s: drumwav.export_midi(s)),
    (["--midi", "-", "--bpm", "100"], lambda s: drumwav.export_midi(s, bpm=100)),
    (["--midi", "-", "--bpm", "92.5"], lambda s: drumwav.export_midi(s, 92.5)),
    (["--labels", "-"], lambda s: drumwav.labels_text(s).encode()),
    (["--labels", "-", "--labels-format", "csv"], lambda s: drumwav.labels_text(s, format="csv").encode()),
]


@pytest.mark.parametrize("args, call", EXPORT_CASES, ids=lambda a: " ".join(a) if isinstance(a, list) else "")
def test_exports_equal_drumwav_export(args, call):
    stopped = warned = 0
    for script in [p.read_bytes() for p in example_scripts()] + GENERATED[:40]:
        run = subprocess.run([EXPORT, *args], input=script, capture_output=True, check=False)
        if run.returncode == 2:
            # The program names the line drumwav stops on; so does the error.
            line = int(re.search(rb"^<stdin>:(\d+): error:", run.stderr, re.M).group(1))
            with pytest.raises(drumwav.ScriptError) as e:
                call(script)
            assert e.value.line == line and e.value.message == "error : data missing"
            stopped += 1
            continue
        assert run.returncode == 0, run.stderr
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            assert call(script) == run.stdout, script
        # The program's warnings, one DrumwavWarning a line, the input named
        # as the module names a script.
        said = run.stderr.decode().replace("<stdin>", "<script>").splitlines()
        assert [str(w.message) for w in caught] == said
        assert all(w.category is drumwav.DrumwavWarning for w in caught)
        warned += bool(said)
    assert stopped > 0 and warned > 0


def test_export_arguments():
    rock = EXAMPLES / "rock.txt"
    midi = drumwav.export_midi(rock)
    assert midi.startswith(b"MThd") and midi == drumwav.export_midi(rock.read_text())
    # The file reads back to the hits the script makes heard.
    back = drumwav.hits(drumwav.import_bytes(midi))
    heard = drumwav.hits(rock)
    assert sorted(zip(back["start"], back["voice"])) == sorted(zip(heard["start"], heard["voice"]))
    assert drumwav.labels_text("s_bd 0 100 1\n") == ""
    for bad in ({"bpm": 0}, {"bpm": 3.9}, {"bpm": 10001}, {"bpm": float("nan")}):
        with pytest.raises(ValueError):
            drumwav.export_midi(rock, **bad)
    with pytest.raises(ValueError):
        drumwav.labels_text(rock, format="json")
    with pytest.raises(TypeError):
        drumwav.labels_text(42)


def _option_errors():
    """The rows of tests/option_errors.tsv: program, option, value, text."""
    table = Path(__file__).resolve().parents[2] / "tests" / "option_errors.tsv"
    rows = [line.split("\t") for line in table.read_text().splitlines() if line and not line.startswith("#")]
    assert rows and all(len(r) == 4 for r in rows)
    return rows


def _ask(program, option, value):
    """The module's call that gives option the value, as a keyword of its own."""
    if program == "drumwav-export":
        if option == "bpm":
            return lambda: drumwav.export_midi(EXAMPLES / "rock.txt", bpm=value)
        assert option == "labels-format"
        return lambda: drumwav.labels_text(EXAMPLES / "rock.txt", format=value)
    key, _, rest = value.partition("=")
    kwargs = {
        "from": lambda: {"format": value},
        "length": lambda: {"lengths": {key: rest}},
        "map": lambda: {"map": {key: rest}},
    }.get(option, lambda: {option: value})()
    return lambda: drumwav.import_file(EXAMPLES / "rock.tab", **kwargs)


@pytest.mark.parametrize("program, option, value, text", _option_errors())
def test_a_bad_option_gives_the_programs_text(program, option, value, text):
    exe = IMPORT if program == "drumwav-import" else EXPORT
    run = subprocess.run([exe, f"--{option}", value], input=b"", capture_output=True, check=False)
    assert run.stderr.decode().splitlines()[0] == f"{program}: --{option}: {text}"
    with pytest.raises(ValueError) as e:
        _ask(program, option, value)()
    assert str(e.value) == f"{option}: {text}"

