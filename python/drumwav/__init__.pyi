# The drumwav package's types (see __init__.py for what each call does).
import os
from dataclasses import dataclass
from typing import Literal, Sequence, Union, overload

import numpy as np
import numpy.typing as npt

Script = Union[str, bytes, bytearray, memoryview, os.PathLike[str], os.PathLike[bytes]]

__version__: str
SAMPLE_RATE: int
MAX_SAMPLES: int
VOICES: tuple[str, str, str, str]
HIT_DTYPE: np.dtype[np.void]
STYLES: dict[str, str]

class ScriptError(ValueError):
    message: str
    line: int
    index: int | None
    def __init__(self, message: str, line: int = ..., index: int = ...) -> None: ...

class ConversionError(ValueError):
    status: int
    diagnostics: str
    def __init__(self, status: int, diagnostics: str) -> None: ...

@dataclass(frozen=True)
class Finding:
    line: int
    level: Literal["warning", "error"]
    message: str
    code: str = ...

def render(script: Script) -> npt.NDArray[np.int16]: ...
def render_wav(script: Script) -> bytes: ...
def render_stems(script: Script) -> dict[str, npt.NDArray[np.int16]]: ...
def hits(script: Script) -> npt.NDArray[np.void]: ...
def check(script: Script) -> list[Finding]: ...
def export_midi(script: Script, bpm: float | str | None = ...) -> bytes: ...
def labels(script: Script, format: Literal["tsv", "csv"] = ...) -> str: ...
def check_report(script: Script, file_name: str = ...) -> str: ...
def import_file(
    source: Union[str, bytes, bytearray, memoryview, os.PathLike[str], os.PathLike[bytes]],
    *,
    format: Literal["tab", "midi"] | None = ...,
    bpm: float | str | None = ...,
    meter: str | tuple[int, int] | None = ...,
    swing: float | str | None = ...,
    channel: int | Literal["all"] | None = ...,
    lengths: dict[str, float | str] | None = ...,
    gain: float | Literal["fit"] | None = ...,
    start: float | str | None = ...,
    len: float | str | None = ...,
    map: dict[str | int, str] | None = ...,
    file_name: str | None = ...,
) -> str: ...
def groove(
    style: str = ...,
    seed: int = ...,
    *,
    bars: int | None = ...,
    bpm: float | tuple[float, float] | None = ...,
    swing: float | None = ...,
    humanize: float | None = ...,
    ghosts: float | None = ...,
    fills: float | None = ...,
) -> str: ...
def grooves(
    n: int,
    seed: int = ...,
    *,
    styles: str | Sequence[str] | None = ...,
    bpm: float | tuple[float, float] | None = ...,
    bars: int | None = ...,
    swing: float | None = ...,
    humanize: float | None = ...,
    ghosts: float | None = ...,
    fills: float | None = ...,
) -> list[str]: ...
@overload
def render_many(
    scripts: Sequence[Script], workers: int | None = ..., *, errors: Literal["raise"] = ...
) -> list[npt.NDArray[np.int16]]: ...
@overload
def render_many(
    scripts: Sequence[Script], workers: int | None = ..., *, errors: Literal["return"]
) -> list[npt.NDArray[np.int16] | ScriptError]: ...
