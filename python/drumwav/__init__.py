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

import os
from dataclasses import dataclass

import numpy as np

from . import _drumwav

__version__ = _drumwav.__version__

#: Samples per second.
SAMPLE_RATE = _drumwav.SAMPLE_RATE
#: The most samples a render holds (ten seconds).
MAX_SAMPLES = _drumwav.MAX_SAMPLES
#: The voices' command names, indexed by the ``voice`` field of ``hits``.
VOICES = ("s_bd", "s_sd", "s_hhc", "s_hho")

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


def render(script) -> np.ndarray:
    """The samples of drumwav's file for ``script``: a 1-D int16 array with
    as many samples as the file holds (none for a script without ``len``).

    Raises ScriptError where drumwav stops, OSError for an unreadable path."""
    return _drumwav.render(_script_bytes(script))


def render_wav(script) -> bytes:
    """drumwav's whole WAV file for ``script``, header included."""
    return _drumwav.render_wav(_script_bytes(script))


def render_stems(script) -> dict[str, np.ndarray]:
    """One array per voice, by command name (``VOICES``): the script rendered
    with every other voice's amplitude set to 0. The other voices still draw
    their noise, so each voice sounds exactly as in the mix, and the stems
    add up to ``render(script)`` modulo 65536 (the 16-bit wraparound)."""
    data = _script_bytes(script)
    return {name: _drumwav.render(data, 1 << v) for v, name in enumerate(VOICES)}


def hits(script) -> np.ndarray:
    """The hits that reach drumwav's file, in script order, as a structured
    array of HIT_DTYPE (voice, start, length, amplitude, line): the onsets
    a data set records for the file. A hit cleared by a later ``len``,
    starting outside the file, or of no samples is not listed."""
    raw, _samples = _drumwav.hits(_script_bytes(script))
    return np.frombuffer(raw, dtype=HIT_DTYPE).copy()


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
    holds. The program's warnings (clamped velocities, hits left out) are
    not reported."""
    options = [] if bpm is None else [("bpm", _text(bpm))]
    return _drumwav.export(_script_bytes(script), False, options)


def labels(script, format: str = "tsv") -> str:
    """drumwav-export's onset labels for ``script``, as the text of its file:
    one line per heard hit in time order. ``format="tsv"`` gives
    ``SECONDS<TAB>CLASS`` lines (six decimals, classes KD, SD, HH, OHH);
    ``format="csv"`` a header and onset_sample, onset_seconds, voice,
    amplitude, length_samples. Empty when no hit is heard.

    Raises ScriptError where drumwav stops, ValueError for another format
    (drumwav-export's text for a bad --labels-format)."""
    data = _script_bytes(script)
    return _drumwav.export(data, True, [("labels-format", _text(format))]).decode()


def import_file(
    source,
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
    """A drumwav script from a drum tab or Standard MIDI File, as
    drumwav-import writes it. ``source`` is a path-like object or str naming
    a file, or the file's bytes. The options are the program's:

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

    Raises ConversionError when the input cannot be converted, ValueError
    for a bad option (drumwav-import's text for it, the option named as the
    program names it: "from" for ``format``, "length" for ``lengths``),
    OSError for an unreadable file."""
    if isinstance(source, (bytes, bytearray, memoryview)):
        data = bytes(source)
        name = file_name or "<input>"
    else:
        with open(source, "rb") as f:
            data = f.read()
        name = file_name or os.fspath(source)
    # Every value goes to drumwav-import's own option by name, as text, and
    # is checked there alone: a bad one raises ValueError with the program's
    # text for it ("bpm: bad value '0' (1 to 10000)").
    options: list[tuple[str, str]] = []
    if format is not None:
        options.append(("from", _text(format)))
    if bpm is not None:
        options.append(("bpm", _text(bpm)))
    if meter is not None:
        options.append(("meter", meter if isinstance(meter, str) else "/".join(_text(x) for x in meter)))
    if swing is not None:
        options.append(("swing", _text(swing)))
    if channel is not None:
        options.append(("channel", _text(channel)))
    for voice, ms in (lengths or {}).items():
        options.append(("length", f"{voice}={_text(ms)}"))
    if gain is not None:
        options.append(("gain", _text(gain)))
    if start is not None:
        options.append(("start", _text(start)))
    if len is not None:
        options.append(("len", _text(len)))
    for key, value in (map or {}).items():
        options.append(("map", f"{key}={value}"))
    status, script, diagnostics = _drumwav.import_bytes(data, options, name)
    if status != _drumwav.OK:
        raise ConversionError(_drumwav.exit_status(_drumwav.IMPORTER, status), diagnostics)
    return script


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


def render_many(scripts, workers: int | None = None, *, errors: str = "raise") -> list:
    """Renders every script on ``workers`` threads (default: one per
    processor) with the GIL released; the arrays in the scripts' order, each
    identical to ``render`` of its script.

    A script where drumwav stops raises its ScriptError (with ``index``) once
    all are rendered; with ``errors="return"`` its place holds the
    ScriptError instead."""
    if errors not in ("raise", "return"):
        raise ValueError("errors: 'raise' or 'return'")
    if workers is not None and workers < 1:
        raise ValueError("workers: 1 or more, or None for one per processor")
    data = [_script_bytes(s) for s in scripts]
    arrays, failures = _drumwav.render_many(data, 0 if workers is None else workers)
    for index, status, line, message in failures:
        if status != _drumwav.DATA_MISSING:
            raise MemoryError(message) if status == _drumwav.NO_MEMORY else ValueError(message)
        error = ScriptError(message, line, index)
        if errors == "raise":
            raise error
        arrays[index] = error
    return arrays


__all__ = [
    "ConversionError",
    "Finding",
    "HIT_DTYPE",
    "MAX_SAMPLES",
    "SAMPLE_RATE",
    "STYLES",
    "ScriptError",
    "VOICES",
    "check",
    "check_report",
    "export_midi",
    "groove",
    "grooves",
    "hits",
    "import_file",
    "labels",
    "render",
    "render_many",
    "render_stems",
    "render_wav",
]
