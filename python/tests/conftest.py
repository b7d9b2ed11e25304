"""Shared pieces of the module's tests: the programs to compare with, the
examples, and generated scripts."""

import os
import random
import subprocess
import sys
from pathlib import Path

import pytest

sys.dont_write_bytecode = True

DRUMWAV = os.environ.get("DRUMWAV_EXE", "")
CHECK = os.environ.get("DRUMWAV_CHECK_EXE", "")
IMPORT = os.environ.get("DRUMWAV_IMPORT_EXE", "")
EXPORT = os.environ.get("DRUMWAV_EXPORT_EXE", "")
GROOVE = os.environ.get("DRUMWAV_GROOVE_EXE", "")
EXAMPLES = Path(os.environ.get("DRUMWAV_EXAMPLES_DIR", Path(__file__).resolve().parents[2] / "examples"))


def drumwav_file(script: bytes, tmp_path: Path):
    """drumwav's file for a script, or None when it writes none."""
    out = tmp_path / "out.wav"
    if out.exists():
        out.unlink()
    subprocess.run([DRUMWAV, str(out)], input=script, stdout=subprocess.DEVNULL, check=False)
    return out.read_bytes() if out.exists() else None


def generated_script(seed: int, before_zero: bool = True) -> bytes:
    """A script of every voice with len anywhere, wrapping amplitudes, CR LF
    ends, skipped lines and, for one seed in five, a line that stops drumwav.
    Without before_zero no voice starts before the buffer."""
    rng = random.Random(seed)
    earliest = -200 if before_zero else 0
    lines = []
    for _ in range(rng.randint(1, 40)):
        kind = rng.random()
        if kind < 0.08:
            lines.append(f"len {rng.uniform(0, 10500):.1f} 0 0")
        elif kind < 0.12:
            lines.append(rng.choice(["", "S_BD 0 100 1", " s_bd 0 100 1", "s_sd 10 20", "# note"]))
        else:
            voice = rng.choice(["s_bd", "s_sd", "s_hhc", "s_hho"])
            lines.append(
                f"{voice} {rng.uniform(earliest, 10200):.2f} {rng.uniform(-5, 1500):.1f} {rng.uniform(-1, 5):.3f}"
            )
    if rng.random() < 0.8:
        lines.insert(0, f"len {rng.uniform(100, 10000):.0f} 0 0")
    if seed % 5 == 4:
        lines.insert(rng.randint(0, len(lines)), "stop")
    end = "\r\n" if seed % 3 == 0 else "\n"
    return (end.join(lines) + end).encode()


def example_scripts():
    return sorted(EXAMPLES.glob("*.txt"))


@pytest.fixture(scope="session", autouse=True)
def programs_present():
    for exe in (DRUMWAV, CHECK, IMPORT, EXPORT):
        if not exe or not os.access(exe, os.X_OK):
            pytest.exit(
                "DRUMWAV_EXE, DRUMWAV_CHECK_EXE, DRUMWAV_IMPORT_EXE and DRUMWAV_EXPORT_EXE must name the programs", 2
            )
