"""drumwav.groove and drumwav.grooves against drumwav-groove: the same
bytes, the styles it lists, and its texts for bad values."""

import subprocess
from pathlib import Path

import numpy as np
import pytest

import drumwav
from conftest import GROOVE


def program(*args: str) -> str:
    return subprocess.run([GROOVE, *args], capture_output=True, check=True, text=True).stdout


@pytest.mark.parametrize(
    "kwargs, args",
    [
        ({}, []),
        ({"style": "funk", "seed": 7}, ["--style", "funk", "--seed", "7"]),
        (
            {"style": "one-drop", "seed": 2**64 - 1, "bpm": (70, 80.5), "fills": 1, "ghosts": 0.75},
            ["--style", "one-drop", "--seed", str(2**64 - 1), "--bpm", "70-80.5", "--fills", "1", "--ghosts", "0.75"],
        ),
        (
            {"style": "hip-hop", "seed": np.uint64(5), "bars": 2, "swing": 62.5, "humanize": 0},
            ["--style", "hip-hop", "--seed", "5", "--bars", "2", "--swing", "62.5", "--humanize", "0"],
        ),
    ],
)
def test_a_groove_is_the_programs_script(kwargs, args):
    assert drumwav.groove(**kwargs) == program(*args)


def test_styles_are_the_programs_list():
    listed = [line.split(None, 1) for line in program("--list-styles").splitlines()]
    assert [(name, text) for name, text in listed] == list(drumwav.STYLES.items())
    assert len(drumwav.STYLES) >= 12


def test_grooves_take_turns_through_the_styles_with_a_seed_each():
    styles = ["metal", "bossa-nova", "shuffle"]
    scripts = drumwav.grooves(7, seed=2**64 - 2, styles=styles, bpm=(90, 150), fills=1)
    assert scripts == [
        drumwav.groove(styles[i % 3], (2**64 - 2 + i) % 2**64, bpm=(90, 150), fills=1) for i in range(7)
    ]
    assert len(set(drumwav.grooves(50, seed=3))) == 50
    assert drumwav.grooves(0) == []
    # The rendered groove is clean: drumwav-check finds nothing.
    assert all(drumwav.check(s) == [] for s in drumwav.grooves(len(drumwav.STYLES), seed=11))


def _groove_option_errors():
    table = Path(__file__).resolve().parents[2] / "tests" / "groove_option_errors.tsv"
    rows = [line.split("\t") for line in table.read_text().splitlines() if line and not line.startswith("#")]
    assert rows and all(len(r) == 4 and r[0] == "drumwav-groove" for r in rows)
    return [r[1:] for r in rows]


def _as_python(option, value):
    """The value as a Python caller gives it: a whole number as an int,
    another as a float, a bpm range as a pair, a style as text."""
    if option == "style":
        return value
    if option == "bpm" and "-" in value[1:]:
        return tuple(_as_python(option, v) for v in value.split("-"))
    try:
        return int(value)
    except ValueError:
        return float(value)


@pytest.mark.parametrize("option, value, text", _groove_option_errors())
def test_a_bad_value_gives_the_programs_text(option, value, text):
    given = _as_python(option, value)
    with pytest.raises(ValueError) as e:
        drumwav.groove(**{option: given})
    assert str(e.value) == f"{option}: {text}"
    with pytest.raises(ValueError) as e:
        drumwav.grooves(3, **({"styles": [given]} if option == "style" else {option: given}))
    assert str(e.value) == f"{option}: {text}"


@pytest.mark.parametrize(
    "kwargs",
    [{"style": 3}, {"seed": 1.5}, {"seed": True}, {"seed": "1"}, {"bars": 2.0}, {"bpm": "90"}, {"bpm": (1, 2, 3)},
     {"swing": "55"}, {"ghosts": [0.5]}, {"fills": b"1"}],
)
def test_a_wrong_type_is_a_type_error(kwargs):
    with pytest.raises(TypeError):
        drumwav.groove(**kwargs)


def test_grooves_check_every_argument_before_making_any():
    with pytest.raises(ValueError, match="style: bad value 'polka'"):
        drumwav.grooves(10**6, styles=["rock", "polka"])
    with pytest.raises(TypeError):
        drumwav.grooves(2.5)
    with pytest.raises(ValueError):
        drumwav.grooves(-1)
