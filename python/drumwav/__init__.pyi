# The drumwav package's types (see __init__.py for what each call does).
import os
from dataclasses import dataclass
from typing import Iterable, Literal, Sequence, Union, overload

import numpy as np
import numpy.typing as npt

Script = Union[str, bytes, bytearray, memoryview, os.PathLike[str], os.PathLike[bytes]]

__version__: str
SAMPLE_RATE: int
MAX_SAMPLES: int
VOICES: tuple[str, str, str, str]
HIT_DTYPE: np.dtype[np.void]
LABEL_DTYPE: np.dtype[np.void]
LABEL_CLASSES: tuple[str, str, str, str]
MANIFEST_COLUMNS: tuple[str, ...]
STYLES: dict[str, str]

Voices = Union[int, Sequence[str], None]
DType = Union[type[np.int16], type[np.float32], str, np.dtype[np.int16], np.dtype[np.float32]]

class DrumwavWarning(UserWarning): ...

@dataclass(frozen=True)
class DatasetSummary:
    written: int
    skipped: int
    failed: tuple[int, ...] = ...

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

def render(script: Script, dtype: DType = ..., voices: Voices = ...) -> npt.NDArray[np.int16] | npt.NDArray[np.float32]: ...
def render_wav(script: Script) -> bytes: ...
@overload
def render_stems(
    script: Script, workers: int | None = ..., dtype: DType = ...
) -> dict[str, npt.NDArray[np.int16] | npt.NDArray[np.float32]]: ...
@overload
def render_stems(
    script: list[Script] | tuple[Script, ...], workers: int | None = ..., dtype: DType = ...
) -> list[dict[str, npt.NDArray[np.int16] | npt.NDArray[np.float32]]]: ...
def hits(script: Script, order: Literal["script", "time"] = ...) -> npt.NDArray[np.void]: ...
def labels(script: Script) -> npt.NDArray[np.void]: ...
def onset_targets(
    script_or_hits: Script | npt.NDArray[np.void], frame_rate: float = ..., samples: int | None = ...
) -> npt.NDArray[np.float32]: ...
def check(script: Script) -> list[Finding]: ...
def export_midi(script: Script, bpm: float | str | None = ...) -> bytes: ...
def labels_text(script: Script, format: Literal["tsv", "csv"] = ...) -> str: ...
def check_report(script: Script, file_name: str = ...) -> str: ...
def import_file(
    path: Union[str, os.PathLike[str]],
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
def import_text(text: str, *, file_name: str | None = ..., **options: object) -> str: ...
def import_bytes(data: bytes | bytearray | memoryview, *, file_name: str | None = ..., **options: object) -> str: ...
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
    scripts: Sequence[Script],
    workers: int | None = ...,
    *,
    errors: Literal["raise"] = ...,
    dtype: DType = ...,
    voices: Voices = ...,
    out: npt.NDArray[np.int16] | npt.NDArray[np.float32] | None = ...,
) -> list[npt.NDArray[np.int16] | npt.NDArray[np.float32]]: ...
@overload
def render_many(
    scripts: Sequence[Script],
    workers: int | None = ...,
    *,
    errors: Literal["return"],
    dtype: DType = ...,
    voices: Voices = ...,
    out: npt.NDArray[np.int16] | npt.NDArray[np.float32] | None = ...,
) -> list[npt.NDArray[np.int16] | npt.NDArray[np.float32] | ScriptError]: ...
def default_workers() -> int: ...
def read_manifest(folder: str | os.PathLike[str]) -> dict[int, dict[str, str]]: ...
def write_dataset(
    scripts: Iterable[Script],
    folder: str | os.PathLike[str],
    stems: bool = ...,
    labels: Literal["tsv", "csv"] | None = ...,
    workers: int | None = ...,
    progress: bool | None = ...,
    *,
    errors: Literal["raise", "skip"] = ...,
) -> DatasetSummary: ...
