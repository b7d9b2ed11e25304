"""drumwav: drum pattern scripts rendered to NumPy arrays.

Each function takes a script as ``str``, ``bytes`` (or any bytes-like
object) or a path-like object naming a script file, and reads it exactly as
``drumwav OUT.wav < script`` reads its standard input. The samples are
drumwav's file's, exactly: mono, 16-bit, 44,100 per second.

    >>> import drumwav
    >>> x = drumwav.render("len 1000 0 0\\ns_bd 0 300 1\\n")
    >>> x.dtype, x.shape
    (dtype('int16'), (44100,))

Every render runs with the GIL released, so renders in several Python
threads run in parallel; ``render_many`` renders a list on several threads
itself.
"""

from __future__ import annotations

import hashlib
import itertools
import os
import sys
import warnings
from dataclasses import dataclass

import numpy as np

from . import _drumwav

__version__ = _drumwav.__version__

#: Samples per second.
SAMPLE_RATE = _drumwav.SAMPLE_RATE
#: The most samples a render holds (ten seconds).
MAX_SAMPLES = _drumwav.MAX_SAMPLES
#: The voices' command names, indexed by the ``voice`` field of ``hits``
#: and ``labels``, the columns of ``onset_targets`` and the bits of a voice
#: mask (bit ``1 << i`` for ``VOICES[i]``).
VOICES = ("s_bd", "s_sd", "s_hhc", "s_hho")
#: The label class of each voice, as drumwav-export's labels write them:
#: bass drum, snare drum, closed hi-hat, open hi-hat.
LABEL_CLASSES = ("KD", "SD", "HH", "OHH")

#: The structured type of ``hits``: voice (an index into VOICES), first
#: sample, length in samples, amplitude, and the script line.
HIT_DTYPE = np.dtype(
    {
        "names": ["voice", "start", "length", "amplitude", "line"],
        "formats": ["=i4", "=i4", "=i4", "=f4", "=i8"],
        "offsets": list(_drumwav.HIT_OFFSETS),
        "itemsize": _drumwav.HIT_SIZE,
    }
)


class DrumwavWarning(UserWarning):
    """What drumwav-import and drumwav-export warn about while they still
    give their result (a clamped velocity, hits left out, a bar cut short),
    one warning per line of the program's diagnostics. Filter them with
    ``warnings.filterwarnings(..., category=drumwav.DrumwavWarning)``."""


def _warn(diagnostics: str) -> None:
    for line in diagnostics.splitlines():
        if line:
            warnings.warn(line, DrumwavWarning, stacklevel=3)


class ScriptError(ValueError):
    """drumwav stops on a script line that holds no space, with
    ``error : data missing``, and writes no file.

    ``line`` is that line (1-based), ``message`` drumwav's message, and
    ``index`` the script's place in a ``render_many`` list (None otherwise).
    """

    def __init__(self, message: str, line: int = 0, index: int = -1) -> None:
        where = f"line {line}: " if line else ""
        inside = f"script {index}, " if index >= 0 else ""
        super().__init__(f"{inside}{where}{message}")
        self.message = message
        self.line = line
        self.index = None if index < 0 else index


_drumwav.ScriptError = ScriptError


class ConversionError(ValueError):
    """drumwav-import cannot convert the input; ``status`` is the program's
    exit status and ``diagnostics`` what it writes to standard error."""

    def __init__(self, status: int, diagnostics: str) -> None:
        first = diagnostics.splitlines()[0] if diagnostics else "cannot convert"
        super().__init__(first)
        self.status = status
        self.diagnostics = diagnostics


@dataclass(frozen=True)
class Finding:
    """One of drumwav-check's findings: ``line`` (0 for the whole script),
    ``level`` ("warning" or "error"), ``message``, and ``code``, a short
    name of the kind of finding that stays the same from version to version
    ("" where none is given)."""

    line: int
    level: str
    message: str
    code: str = ""


def _script_bytes(script) -> bytes:
    """The script's bytes: a str encoded as UTF-8, bytes-like objects as they
    are, a path-like object read from its file (OSError if it cannot be)."""
    if isinstance(script, str):
        return script.encode("utf-8")
    if isinstance(script, bytes):
        return script
    if isinstance(script, (bytearray, memoryview)):
        return bytes(script)
    if isinstance(script, os.PathLike):
        with open(script, "rb") as f:
            return f.read()
    raise TypeError(f"a script is a str, bytes or a path, not {type(script).__name__}")


def _voice_mask(voices) -> int:
    """A voice mask from None (every voice), an int mask of 1 to 15, or a
    collection of names of VOICES."""
    if voices is None:
        return 0xF
    if isinstance(voices, (int, np.integer)) and not isinstance(voices, bool):
        if not 1 <= voices <= 0xF:
            raise ValueError(f"voices: a mask of 1 to 15 (bit 1 << i for VOICES[i]), not {voices}")
        return int(voices)
    if isinstance(voices, (str, bytes)) or not hasattr(voices, "__iter__"):
        raise TypeError(f"voices: a collection of names of VOICES or an int mask, not {type(voices).__name__}")
    mask = 0
    for name in voices:
        if name not in VOICES:
            raise ValueError(f"voices: unknown voice {name!r} ({', '.join(VOICES)})")
        mask |= 1 << VOICES.index(name)
    if mask == 0:
        raise ValueError("voices: at least one voice")
    return mask


def _as_dtype(dtype):
    """int16 (drumwav's samples) or float32 (the samples / 32768)."""
    try:
        d = np.dtype(dtype)
    except TypeError as e:
        raise TypeError(f"dtype: {e}") from None
    if d not in (np.dtype(np.int16), np.dtype(np.float32)):
        raise ValueError(f"dtype: int16 or float32, not {d}")
    return d


def _in_dtype(samples: np.ndarray, dtype) -> np.ndarray:
    """samples (int16) as dtype: float32 divides by 32768, exactly."""
    if dtype == np.int16:
        return samples
    return samples.astype(np.float32) / np.float32(32768)


def default_workers() -> int:
    """The threads ``render_many``, ``render_stems``, ``write_dataset`` and
    ``grooves`` run on by default: one per processor the process may run on
    (its affinity mask, as ``taskset`` or a container sets it), the
    library's own choice for its batches."""
    return _drumwav.default_workers()


def _workers(workers) -> int:
    """0 for the library's default (default_workers()), else the count given."""
    if workers is None:
        return 0
    if isinstance(workers, bool) or not isinstance(workers, (int, np.integer)):
        raise TypeError(f"workers: an int or None, not {type(workers).__name__}")
    if workers < 1:
        raise ValueError("workers: 1 or more, or None for one per processor")
    return int(workers)


def _batch_out(out, dtype):
    """out as render_many takes it: None, or a writable, contiguous 1-D
    array of dtype."""
    if out is None:
        return None
    if not isinstance(out, np.ndarray):
        raise TypeError(f"out: a numpy array or None, not {type(out).__name__}")
    if out.dtype != dtype:
        raise TypeError(f"out: an array of {dtype}, not {out.dtype}")
    if out.ndim != 1 or not out.flags.c_contiguous or not out.flags.writeable:
        raise ValueError("out: a writable, contiguous 1-D array")
    return out


def _render_batch(data, workers: int, masks, dtype, out):
    """The batch's array, and per script its arrays (views into it, one per
    mask) or None where it failed, and the failures."""
    base, starts, counts, failures = _drumwav.render_many(data, workers, masks, dtype == np.float32, out)
    k = len(masks)
    arrays = [
        None if s < 0 else [base[s + j * n : s + (j + 1) * n] for j in range(k)] for s, n in zip(starts, counts)
    ]
    return arrays, failures


def render(script, dtype=np.int16, voices=None) -> np.ndarray:
    """The samples of drumwav's file for ``script``: a 1-D array with as many
    samples as the file holds (none for a script without ``len``). int16
    by default, drumwav's own values; ``dtype=numpy.float32`` gives them
    divided by 32768 (exactly, from -1 to just below 1). ``voices`` (names
    of VOICES, or a mask of their bits) renders only those voices, the
    others at amplitude 0, still drawing their noise: a stem, as
    ``render_stems`` makes them.

    Raises ScriptError where drumwav stops, OSError for an unreadable path."""
    d = _as_dtype(dtype)
    mask = _voice_mask(voices)
    return _in_dtype(_drumwav.render(_script_bytes(script), mask), d)


def render_wav(script) -> bytes:
    """drumwav's whole WAV file for ``script``, header included."""
    return _drumwav.render_wav(_script_bytes(script))


def render_stems(script, workers: int | None = None, dtype=np.int16):
    """One array per voice, by command name (``VOICES``): the script rendered
    with every other voice's amplitude set to 0. The other voices still draw
    their noise, so each voice sounds exactly as in the mix, and the stems
    add up to ``render(script)`` modulo 65536 (the 16-bit wraparound).

    Given a list (or tuple) of scripts, their stems rendered on ``workers``
    threads (default ``default_workers()``) with the GIL released: one dict per
    script, in order, every array a view into one array for the batch, as
    ``render_many`` gives them. A script where drumwav stops raises its
    ScriptError (with ``index``)."""
    d = _as_dtype(dtype)
    many = isinstance(script, (list, tuple))
    scripts = list(script) if many else [script]
    data = [_script_bytes(s) for s in scripts]
    arrays, failures = _render_batch(data, _workers(workers), [1 << v for v in range(len(VOICES))], d, None)
    _raise_first(failures, index=many)
    stems = [dict(zip(VOICES, each)) for each in arrays]
    return stems if many else stems[0]


def _raise_first(failures, index: bool = True) -> None:
    """Raises the first failure of a batch: ScriptError where drumwav stops,
    MemoryError, else ValueError."""
    for i, status, line, message in failures:
        if status == _drumwav.DATA_MISSING:
            raise ScriptError(message, line, i if index else -1)
        raise MemoryError(message) if status == _drumwav.NO_MEMORY else ValueError(message)


def hits(script, order: str = "script") -> np.ndarray:
    """The hits that reach drumwav's file as a structured array of
    HIT_DTYPE (voice, start, length, amplitude, line): the onsets a data set
    records for the file. ``order="script"`` (the default) lists them in
    script order, ``order="time"`` by first sample, then voice (VOICES's
    order), then script order, as drumwav-export's labels list them. A hit
    cleared by a later ``len``, starting outside the file, of no samples or
    silent is not listed."""
    if order not in ("script", "time"):
        raise ValueError("order: 'script' or 'time'")
    raw, _samples = _drumwav.hits(_script_bytes(script))
    h = np.frombuffer(raw, dtype=HIT_DTYPE).copy()
    if order == "time":
        h = h[np.lexsort((h["line"], h["voice"], h["start"]))]
    return h


#: The structured type of ``labels``: a heard hit's first sample, its time
#: in seconds (onset_sample / 44100), its voice (an index into VOICES), its
#: class (LABEL_CLASSES), amplitude, length in samples and script line.
LABEL_DTYPE = np.dtype(
    [
        ("onset_sample", "=i8"),
        ("onset_seconds", "=f8"),
        ("voice", "=i1"),
        ("label", "U3"),
        ("amplitude", "=f4"),
        ("length", "=i4"),
        ("line", "=i8"),
    ]
)


def labels(script) -> np.ndarray:
    """The onset labels of ``script`` as a structured array of LABEL_DTYPE,
    one row per heard hit in time order: the hits drumwav-export's labels
    list, in their order (``labels_text`` gives that file)."""
    h = hits(script, order="time")
    out = np.zeros(h.size, dtype=LABEL_DTYPE)
    out["onset_sample"] = h["start"]
    out["onset_seconds"] = h["start"] / SAMPLE_RATE
    out["voice"] = h["voice"]
    out["label"] = np.array(LABEL_CLASSES)[h["voice"]] if h.size else []
    out["amplitude"] = h["amplitude"]
    out["length"] = h["length"]
    out["line"] = h["line"]
    return out


def onset_targets(script_or_hits, frame_rate: float = 100, samples: int | None = None) -> np.ndarray:
    """Frame-wise onset targets as drum-transcription models train on: a
    float32 array of frames x 4 (the columns VOICES's voices), 1 in the frame
    where a heard hit of that voice starts, else 0. A hit starting on sample
    s falls in frame floor(s * frame_rate / 44100); the array has
    ceil(samples * frame_rate / 44100) frames, samples the file's length for
    a script (or, for an array of HIT_DTYPE such as ``hits`` gives, the
    ``samples`` given, default one past the last onset).

    ``frame_rate`` is in frames per second (default 100: 10 ms frames)."""
    if isinstance(frame_rate, bool) or not isinstance(frame_rate, (int, float, np.integer, np.floating)):
        raise TypeError(f"frame_rate: a number, not {type(frame_rate).__name__}")
    if not (0 < frame_rate <= SAMPLE_RATE):
        raise ValueError(f"frame_rate: above 0, at most {SAMPLE_RATE}")
    if isinstance(script_or_hits, np.ndarray) and script_or_hits.dtype == HIT_DTYPE:
        h = script_or_hits
        if samples is None:
            samples = int(h["start"].max()) + 1 if h.size else 0
    else:
        raw, file_samples = _drumwav.hits(_script_bytes(script_or_hits))
        h = np.frombuffer(raw, dtype=HIT_DTYPE)
        if samples is None:
            samples = file_samples
    frames = int(np.ceil(samples * frame_rate / SAMPLE_RATE))
    targets = np.zeros((frames, len(VOICES)), dtype=np.float32)
    at = np.floor(h["start"].astype(np.float64) * frame_rate / SAMPLE_RATE).astype(np.int64)
    inside = (at >= 0) & (at < frames)
    targets[at[inside], h["voice"][inside]] = 1
    return targets


def check(script) -> list[Finding]:
    """drumwav-check's findings for ``script``, in line order."""
    findings, _report, _status = _drumwav.check(_script_bytes(script), "<script>")
    return [Finding(line, level, message, code) for line, level, code, message in findings]


def check_report(script, file_name: str = "<script>") -> str:
    """drumwav-check's report as the program prints it for a file of that
    name, closing summary line included."""
    _findings, report, _status = _drumwav.check(_script_bytes(script), file_name)
    return report


def _text(value) -> str:
    """An option's value as the command line spells it: text as it is, a
    number in plain decimals (never an exponent)."""
    if isinstance(value, str):
        return value
    if isinstance(value, (float, np.floating)):
        return np.format_float_positional(value, trim="-")
    return str(value)


def export_midi(script, bpm: float | None = None) -> bytes:
    """drumwav-export's Standard MIDI File for ``script``, byte for byte: the
    hits drumwav makes heard as notes on channel 10 (36 s_bd, 38 s_sd, 42
    s_hhc, 46 s_hho), each note-on on its hit's sample, which
    ``import_file`` reads back to the same hits. ``bpm`` is the file's tempo,
    4 to 10000 quarter notes per minute as ``--bpm`` takes it (default 120);
    the division keeps every start on its sample where one can.

    Raises ScriptError where drumwav stops, ValueError for a bad ``bpm``
    (with drumwav-export's text for it) or more hits than a MIDI track
    holds. The program's warnings (clamped velocities, hits left out) go
    through Python's ``warnings`` module as DrumwavWarning."""
    options = [] if bpm is None else [("bpm", _text(bpm))]
    midi, diagnostics = _drumwav.export(_script_bytes(script), False, options)
    _warn(diagnostics)
    return midi


def labels_text(script, format: str = "tsv") -> str:
    """drumwav-export's onset labels for ``script``, as the text of its file:
    one line per heard hit in time order. ``format="tsv"`` gives
    ``SECONDS<TAB>CLASS`` lines (six decimals, classes KD, SD, HH, OHH);
    ``format="csv"`` a header and onset_sample, onset_seconds, voice,
    amplitude, length_samples. Empty when no hit is heard.

    Raises ScriptError where drumwav stops, ValueError for another format
    (drumwav-export's text for a bad --labels-format)."""
    if not isinstance(format, str):
        raise TypeError(f"format: a str, not {type(format).__name__}")
    data = _script_bytes(script)
    text, diagnostics = _drumwav.export(data, True, [("labels-format", format)])
    _warn(diagnostics)
    return text.decode()


_IMPORT_DOC = """The options are drumwav-import's:

    - ``format``: "tab" or "midi" (default: detected);
    - ``bpm``: the tab's tempo (default: its own "Tempo:" line, else 120);
    - ``meter``: "7/8" or (7, 8), the tab's bar (default: its own "Time:"
      line, else 4/4);
    - ``swing``: the tab's swing in percent, 50 (straight) to 75, swinging
      sixteenths, or "8:60" to swing eighths (default: its own "Swing:" line);
    - ``channel``: the MIDI channel 1 to 16, or "all" (default 10);
    - ``lengths``: durations in ms by voice name, e.g. {"s_sd": 150};
    - ``gain``: a factor for every amplitude, or "fit";
    - ``start``, ``len``: the 10-second window's start and the script's
      length, in ms;
    - ``map``: tab labels or MIDI notes to voice names, e.g. {"C": "s_hhc", 36: "s_sd"}.

    The program's warnings (a bar cut short, a note of no voice, ...) go
    through Python's ``warnings`` module as DrumwavWarning, one per line.
    Raises ConversionError when the input cannot be converted, ValueError
    for a bad option (drumwav-import's text for it, the option named as the
    program names it: "from" for ``format``, "length" for ``lengths``),
    TypeError for an argument of the wrong type."""


def _option_text(name: str, value) -> str:
    """An option's value as text: a str as it is, a number in plain
    decimals; TypeError for anything else."""
    if isinstance(value, str):
        return value
    if isinstance(value, bool) or not isinstance(value, (int, float, np.integer, np.floating)):
        raise TypeError(f"{name}: a number or a str, not {type(value).__name__}")
    return _text(value)


def _import_options(format, bpm, meter, swing, channel, lengths, gain, start, len, map) -> list[tuple[str, str]]:
    """The options as drumwav-import's names and texts; TypeError for a
    value of the wrong type."""
    options: list[tuple[str, str]] = []
    if format is not None:
        options.append(("from", _option_text("format", format)))
    if bpm is not None:
        options.append(("bpm", _option_text("bpm", bpm)))
    if meter is not None:
        if isinstance(meter, tuple):
            options.append(("meter", "/".join(_option_text("meter", x) for x in meter)))
        else:
            options.append(("meter", _option_text("meter", meter)))
    if swing is not None:
        options.append(("swing", _option_text("swing", swing)))
    if channel is not None:
        options.append(("channel", _option_text("channel", channel)))
    if lengths is not None and not isinstance(lengths, dict):
        raise TypeError(f"lengths: a dict, not {type(lengths).__name__}")
    for voice, ms in (lengths or {}).items():
        options.append(("length", f"{voice}={_option_text('lengths', ms)}"))
    if gain is not None:
        options.append(("gain", _option_text("gain", gain)))
    if start is not None:
        options.append(("start", _option_text("start", start)))
    if len is not None:
        options.append(("len", _option_text("len", len)))
    if map is not None and not isinstance(map, dict):
        raise TypeError(f"map: a dict, not {type(map).__name__}")
    for key, value in (map or {}).items():
        options.append(("map", f"{key}={value}"))
    return options


def _import(data: bytes, name: str, options: list[tuple[str, str]]) -> str:
    """drumwav-import's script for data, its warnings warned. Every value
    goes to drumwav-import's own option by name, as text, and is checked
    there alone: a bad one raises ValueError with the program's text for it
    ("bpm: bad value '0' (1 to 10000)")."""
    status, script, diagnostics = _drumwav.import_bytes(data, options, name)
    if status != _drumwav.OK:
        raise ConversionError(_drumwav.exit_status(_drumwav.IMPORTER, status), diagnostics)
    _warn(diagnostics)
    return script


def import_file(
    path,
    *,
    format: str | None = None,
    bpm: float | None = None,
    meter: str | tuple[int, int] | None = None,
    swing: float | str | None = None,
    channel: int | str | None = None,
    lengths: dict[str, float] | None = None,
    gain: float | str | None = None,
    start: float | None = None,
    len: float | None = None,
    map: dict[str | int, str] | None = None,
    file_name: str | None = None,
) -> str:
    """A drumwav script from the drum tab or Standard MIDI File at ``path``
    (a str or path-like object; content goes to ``import_text`` or
    ``import_bytes``), as drumwav-import writes it. Every argument is
    checked before the file is opened. OSError for an unreadable file.
    """
    if isinstance(path, (bytes, bytearray, memoryview)):
        raise TypeError("path: a str or a path-like object; give the file's content to import_bytes")
    if not isinstance(path, (str, os.PathLike)):
        raise TypeError(f"path: a str or a path-like object, not {type(path).__name__}")
    _check_import_types(file_name)
    options = _import_options(format, bpm, meter, swing, channel, lengths, gain, start, len, map)
    # Checked on no input first, so that a bad option is refused before the
    # file is opened.
    _drumwav.check_import_options(options)
    with open(path, "rb") as f:
        data = f.read()
    return _import(data, file_name or os.fspath(path), options)


def import_text(text: str, *, file_name: str | None = None, **options) -> str:
    """``import_file`` for a tab given as text (encoded as UTF-8)."""
    if not isinstance(text, str):
        raise TypeError(f"text: a str, not {type(text).__name__}")
    _check_import_types(file_name)
    return _import(text.encode("utf-8"), file_name or "<input>", _import_options(**_import_keywords(options)))


def import_bytes(data, *, file_name: str | None = None, **options) -> str:
    """``import_file`` for a tab's or MIDI file's bytes (any bytes-like
    object)."""
    if not isinstance(data, (bytes, bytearray, memoryview)):
        raise TypeError(f"data: bytes, not {type(data).__name__}")
    _check_import_types(file_name)
    return _import(bytes(data), file_name or "<input>", _import_options(**_import_keywords(options)))


_IMPORT_KEYWORDS = ("format", "bpm", "meter", "swing", "channel", "lengths", "gain", "start", "len", "map")


def _import_keywords(options: dict) -> dict:
    unknown = set(options) - set(_IMPORT_KEYWORDS)
    if unknown:
        raise TypeError(f"unknown option {sorted(unknown)[0]!r}")
    return {k: options.get(k) for k in _IMPORT_KEYWORDS}


def _check_import_types(file_name) -> None:
    if file_name is not None and not isinstance(file_name, str):
        raise TypeError(f"file_name: a str, not {type(file_name).__name__}")


for _f in (import_file, import_text, import_bytes):
    _f.__doc__ = (_f.__doc__ or "").rstrip() + "\n\n    " + _IMPORT_DOC


#: The styles ``groove`` plays, by name, each with its line of description,
#: in the order ``drumwav-groove --list-styles`` lists them.
STYLES: dict[str, str] = dict(_drumwav.groove_styles())


def _number(name: str, value) -> str:
    """An option's number as text for the option table, which checks its
    range; TypeError for anything that is not a real number."""
    if isinstance(value, bool) or not isinstance(value, (int, float, np.integer, np.floating)):
        raise TypeError(f"{name}: a number, not {type(value).__name__}")
    return _text(value)


def _groove_options(style, seed, bars, bpm, swing, humanize, ghosts, fills) -> list[tuple[str, str]]:
    """groove's arguments as drumwav-groove's options by name, as text."""
    if not isinstance(style, str):
        raise TypeError(f"style: a str, not {type(style).__name__}")
    if isinstance(seed, bool) or not isinstance(seed, (int, np.integer)):
        raise TypeError(f"seed: an int, not {type(seed).__name__}")
    options = [("style", style), ("seed", str(int(seed)))]
    if bars is not None:
        if isinstance(bars, bool) or not isinstance(bars, (int, np.integer)):
            raise TypeError(f"bars: an int, not {type(bars).__name__}")
        options.append(("bars", str(int(bars))))
    if bpm is not None:
        if isinstance(bpm, tuple):
            if len(bpm) != 2:
                raise TypeError("bpm: a number or a (lo, hi) pair")
            options.append(("bpm", f"{_number('bpm', bpm[0])}-{_number('bpm', bpm[1])}"))
        else:
            options.append(("bpm", _number("bpm", bpm)))
    for name, value in (("swing", swing), ("humanize", humanize), ("ghosts", ghosts), ("fills", fills)):
        if value is not None:
            options.append((name, _number(name, value)))
    return options


def groove(
    style: str = "rock",
    seed: int = 0,
    *,
    bars: int | None = None,
    bpm: float | tuple[float, float] | None = None,
    swing: float | None = None,
    humanize: float | None = None,
    ghosts: float | None = None,
    fills: float | None = None,
) -> str:
    """drumwav-groove's script, byte for byte: ``bars`` bars (1 to 16,
    default 4 or as many as fit in 10 seconds) of ``style`` (a name of
    ``STYLES``) varied by ``seed`` (0 to 2**64 - 1). ``bpm`` is the tempo,
    40 to 300 (default the style's), or a (lo, hi) pair the seed picks a
    tempo from; ``swing`` 50 (straight) to 75 percent; ``humanize`` the
    timing's spread in ms either way, 0 to 30 (default 4, with loudness up to
    10% softer); ``ghosts`` and ``fills`` chances from 0 to 1 (default 0.3
    and 0.5). The same arguments give the same script on every platform, and
    no sample of its render wraps.

    Raises TypeError for an argument of the wrong type, ValueError for a
    value out of range (drumwav-groove's text for it: "bars: bad value '17'
    (1 to 16)") or bars that do not fit at that tempo."""
    return _drumwav.grooves([_groove_options(style, seed, bars, bpm, swing, humanize, ghosts, fills)])[0]


def grooves(
    n: int,
    seed: int = 0,
    *,
    styles=None,
    bpm: float | tuple[float, float] | None = None,
    bars: int | None = None,
    swing: float | None = None,
    humanize: float | None = None,
    ghosts: float | None = None,
    fills: float | None = None,
) -> list[str]:
    """``n`` scripts for a data set: script ``i`` is ``groove(styles[i %
    len(styles)], (seed + i) % 2**64, ...)`` with the other arguments as
    given, so the styles take turns and every script has a seed of its own.
    ``styles`` is a sequence of names of ``STYLES`` (default all of them);
    ``bpm`` a tempo or a (lo, hi) range, each script's tempo picked from it
    by its seed (default each style's own)."""
    if isinstance(n, bool) or not isinstance(n, (int, np.integer)):
        raise TypeError(f"n: an int, not {type(n).__name__}")
    if n < 0:
        raise ValueError("n: 0 or more")
    if isinstance(seed, bool) or not isinstance(seed, (int, np.integer)):
        raise TypeError(f"seed: an int, not {type(seed).__name__}")
    names = list(STYLES) if styles is None else ([styles] if isinstance(styles, str) else list(styles))
    if not names:
        raise ValueError("styles: at least one")
    # Every argument is checked as given, with each style, before anything
    # is made: a seed out of range is refused, not wrapped.
    for name in names:
        _drumwav.check_groove_options(_groove_options(name, seed, bars, bpm, swing, humanize, ghosts, fills))
    each = [
        _groove_options(names[i % len(names)], (int(seed) + i) % 2**64, bars, bpm, swing, humanize, ghosts, fills)
        for i in range(int(n))
    ]
    return _drumwav.grooves(each)


def render_many(
    scripts, workers: int | None = None, *, errors: str = "raise", dtype=np.int16, voices=None, out=None
) -> list:
    """Renders every script on ``workers`` threads (default: one per
    processor the process may run on, ``default_workers()``) with the GIL
    released; the arrays in the scripts' order, each identical to ``render``
    of its script with the same ``dtype`` and ``voices``. Ctrl-C stops the
    workers at their next script and raises KeyboardInterrupt.

    The arrays are views into one array that holds every script's samples,
    one script after the other, allocated once for the batch (the arrays'
    ``.base``): keeping any of them keeps that whole array; ``.copy()`` one
    to keep it alone. ``out``, a writable contiguous 1-D array of the
    ``dtype``, is used as that array instead (ValueError, before anything is
    rendered, when it holds fewer samples than the scripts' files do
    together): a caller rendering batch after batch into the same ``out``
    has no new memory to pay for. Each call overwrites the arrays of the
    call before that used ``out``.

    A script where drumwav stops raises its ScriptError (with ``index``) once
    all are rendered; with ``errors="return"`` its place holds the
    ScriptError instead."""
    if errors not in ("raise", "return"):
        raise ValueError("errors: 'raise' or 'return'")
    d = _as_dtype(dtype)
    mask = _voice_mask(voices)
    count = _workers(workers)
    target = _batch_out(out, d)
    data = [_script_bytes(s) for s in scripts]
    arrays, failures = _render_batch(data, count, [mask], d, target)
    result = [None if a is None else a[0] for a in arrays]
    for index, status, line, message in failures:
        if status != _drumwav.DATA_MISSING or errors == "raise":
            _raise_first([(index, status, line, message)])
        result[index] = ScriptError(message, line, index)
    return result


#: The manifest's columns (manifest.tsv, one row per item written): the
#: item's index, its files (empty where none was asked for), the SHA-256
#: of its script, its samples and the hits heard per voice.
MANIFEST_COLUMNS = (
    "index",
    "wav",
    "labels",
    "stem_bd",
    "stem_sd",
    "stem_hhc",
    "stem_hho",
    "script_sha256",
    "samples",
    "hits_bd",
    "hits_sd",
    "hits_hhc",
    "hits_hho",
)
_STEM_SUFFIXES = ("bd", "sd", "hhc", "hho")


@dataclass(frozen=True)
class DatasetSummary:
    """What ``write_dataset`` did: items ``written`` now, ``skipped`` as
    already complete, and ``failed``, the indices of scripts drumwav stops
    on (with ``errors="skip"``)."""

    written: int
    skipped: int
    failed: tuple[int, ...] = ()


def _item_names(index: int, stems: bool, labels) -> list[str]:
    """The file names of item index: WAV, labels ("" for none), 4 stems
    (each "" for none)."""
    base = f"{index:06d}"
    names = [f"{base}.wav", f"{base}.{labels}" if labels else ""]
    names += [f"{base}_{v}.wav" if stems else "" for v in _STEM_SUFFIXES]
    return names


def read_manifest(folder) -> dict[int, dict[str, str]]:
    """The manifest of a data set ``write_dataset`` wrote in ``folder``: per
    index, its row by column name (MANIFEST_COLUMNS), as text. Where an
    index has several rows (an item written again because its script
    changed), the last holds. Empty when there is no manifest."""
    path = os.path.join(os.fspath(folder), "manifest.tsv")
    rows: dict[int, dict[str, str]] = {}
    try:
        f = open(path, encoding="utf-8")
    except FileNotFoundError:
        return rows
    with f:
        header = f.readline().rstrip("\n").split("\t")
        for line in f:
            cells = line.rstrip("\n").split("\t")
            if len(cells) != len(header) or not line.endswith("\n"):
                continue  # a row cut short by an interruption
            row = dict(zip(header, cells))
            rows[int(row["index"])] = row
    return rows


class _Progress:
    """A progress line on standard error: tqdm's bar when tqdm is installed,
    a plain line otherwise; nothing when off."""

    def __init__(self, on: bool, total: int | None) -> None:
        self.bar = None
        self.on = on
        self.total = total
        self.done = 0
        if on:
            try:
                from tqdm import tqdm  # optional

                self.bar = tqdm(total=total, unit="item", desc="write_dataset")
            except ImportError:
                self.bar = None

    def update(self, n: int, skipped: int) -> None:
        self.done += n
        if not self.on:
            return
        if self.bar is not None:
            self.bar.update(n)
            return
        of = f"/{self.total}" if self.total is not None else ""
        sys.stderr.write(f"\rwrite_dataset: {self.done}{of} items ({skipped} skipped)")
        sys.stderr.flush()

    def close(self) -> None:
        if self.bar is not None:
            self.bar.close()
        elif self.on:
            sys.stderr.write("\n")
            sys.stderr.flush()


def write_dataset(
    scripts,
    folder,
    stems: bool = False,
    labels: str | None = "tsv",
    workers: int | None = None,
    progress: bool | None = None,
    *,
    errors: str = "raise",
) -> DatasetSummary:
    """Writes a data set into ``folder`` (created if need be): for item i of
    ``scripts`` (any iterable of scripts, read as it goes), ``NNNNNN.wav``,
    drumwav's file for it byte for byte; with ``labels`` "tsv" or "csv",
    ``NNNNNN.tsv`` or ``NNNNNN.csv``, drumwav-export's labels (None: none);
    with ``stems``, ``NNNNNN_bd.wav``, ``_sd``, ``_hhc`` and ``_hho``, each
    voice as ``render_stems`` renders it, as a WAV file; and a row of
    ``manifest.tsv`` (MANIFEST_COLUMNS, ``read_manifest`` reads it back).

    The renders run on ``workers`` threads (default ``default_workers()``) with
    the GIL released, a few scripts per worker at a time: memory stays
    bounded whatever the count. Every file is written whole under a
    temporary name and renamed, and an item's manifest row follows its
    files, so an item in the manifest with the same script and files is
    complete: a second run skips it, and an interrupted run resumes where it
    stopped. Ctrl-C stops the workers at their next script
    (KeyboardInterrupt). ``progress`` shows a progress line on standard
    error (tqdm's when it is installed): None shows it when standard error
    is a terminal.

    A script where drumwav stops raises its ScriptError (with ``index``),
    the items before it written; with ``errors="skip"`` it is left out and
    listed in the summary's ``failed``. Returns a DatasetSummary."""
    if not isinstance(stems, (bool, np.bool_)):
        raise TypeError(f"stems: a bool, not {type(stems).__name__}")
    if labels is not None and not isinstance(labels, str):
        raise TypeError(f"labels: 'tsv', 'csv' or None, not {type(labels).__name__}")
    if labels not in (None, "tsv", "csv"):
        raise ValueError(f"labels: 'tsv', 'csv' or None, not {labels!r}")
    if errors not in ("raise", "skip"):
        raise ValueError("errors: 'raise' or 'skip'")
    if progress is not None and not isinstance(progress, bool):
        raise TypeError(f"progress: a bool or None, not {type(progress).__name__}")
    if not isinstance(folder, (str, os.PathLike)):
        raise TypeError(f"folder: a str or a path-like object, not {type(folder).__name__}")
    count = _workers(workers)
    try:
        iterator = iter(scripts)
    except TypeError:
        raise TypeError(f"scripts: an iterable of scripts, not {type(scripts).__name__}") from None
    folder = os.fspath(folder)
    os.makedirs(folder, exist_ok=True)
    done = read_manifest(folder)
    manifest_path = os.path.join(folder, "manifest.tsv")
    new_manifest = not os.path.exists(manifest_path)
    total = len(scripts) if hasattr(scripts, "__len__") else None
    show = sys.stderr.isatty() if progress is None else progress
    bar = _Progress(show, total)
    chunk = 8 * (count or default_workers())
    written = skipped = 0
    failed: list[int] = []
    index = 0
    with open(manifest_path, "a", encoding="utf-8") as manifest:
        if new_manifest:
            manifest.write("\t".join(MANIFEST_COLUMNS) + "\n")
            manifest.flush()
        try:
            while True:
                batch = list(itertools.islice(iterator, chunk))
                if not batch:
                    break
                todo = []
                for script in batch:
                    data = _script_bytes(script)
                    digest = hashlib.sha256(data).hexdigest()
                    names = _item_names(index, bool(stems), labels)
                    row = done.get(index)
                    if (
                        row is not None
                        and row["script_sha256"] == digest
                        and [row[c] for c in MANIFEST_COLUMNS[1:7]] == names
                        and all(os.path.isfile(os.path.join(folder, n)) for n in names if n)
                    ):
                        skipped += 1
                    else:
                        todo.append((index, data, digest, names))
                    index += 1
                items = [
                    (data, os.path.join(folder, n[0]), os.path.join(folder, n[1]) if n[1] else "",
                     [os.path.join(folder, x) for x in n[2:]] if stems else [])
                    for _, data, _, n in todo
                ]
                results = _drumwav.write_items(items, labels == "csv", count)
                first_error = None
                for (i, _, digest, names), (status, line, message, samples, counts) in zip(todo, results):
                    if status != _drumwav.OK:
                        if errors == "raise" and first_error is None:
                            first_error = ScriptError(message, line, i)
                        failed.append(i)
                        continue
                    cells = [str(i), *names, digest, str(samples), *(str(c) for c in counts)]
                    manifest.write("\t".join(cells) + "\n")
                    written += 1
                manifest.flush()
                bar.update(len(batch), skipped)
                if first_error is not None:
                    raise first_error
        finally:
            bar.close()
    return DatasetSummary(written, skipped, tuple(failed))


__all__ = [
    "ConversionError",
    "DatasetSummary",
    "DrumwavWarning",
    "Finding",
    "HIT_DTYPE",
    "LABEL_CLASSES",
    "LABEL_DTYPE",
    "MANIFEST_COLUMNS",
    "MAX_SAMPLES",
    "SAMPLE_RATE",
    "STYLES",
    "ScriptError",
    "VOICES",
    "check",
    "check_report",
    "default_workers",
    "export_midi",
    "groove",
    "grooves",
    "hits",
    "import_bytes",
    "import_file",
    "import_text",
    "labels",
    "labels_text",
    "onset_targets",
    "read_manifest",
    "render",
    "render_many",
    "render_stems",
    "render_wav",
    "write_dataset",
]
