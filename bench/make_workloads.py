#!/usr/bin/env python3
"""Writes the benchmark workloads, byte for byte the same on every run.

Usage: make_workloads.py OUTDIR
Each workload is OUTDIR/<name>.txt. Random choices come from a fixed
64-bit linear congruential generator, so no library version changes them.
"""
import os
import sys

BEAT_MS = 500.0  # 120 beats per minute
BARS = 5  # 10 s of 4/4 at 120 BPM


class Lcg:
    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        return self.state >> 33  # 31 bits

    def below(self, n):
        return self.next() % n


def groove_lines(offset_ms=0.0):
    """One 10-second beat: kick on every beat, snare on 2 and 4, closed hats
    on the sixteenths, one open hat per bar in place of the last closed hat."""
    lines = []
    for bar in range(BARS):
        bar_ms = offset_ms + bar * 4 * BEAT_MS
        for beat in range(4):
            t = bar_ms + beat * BEAT_MS
            lines.append(f"s_bd {t:g} 200 0.9")
            if beat in (1, 3):
                lines.append(f"s_sd {t:g} 150 0.7")
        for six in range(16):
            t = bar_ms + six * BEAT_MS / 4
            if six == 15:
                lines.append(f"s_hho {t:g} 250 0.5")
            else:
                lines.append(f"s_hhc {t:g} 50 0.4")
    return lines


def groove():
    return ["len 10000 0 0"] + groove_lines()


def dense():
    lines = ["len 10000 0 0"]
    for layer in range(16):
        lines += groove_lines(offset_ms=float(layer))
    return lines


def long_voices(names):
    lines = ["len 10000 0 0"]
    for j in range(20):
        name = names[j % len(names)]
        lines.append(f"{name} 0 10000 {0.3 + 0.035 * j:.3f}")
    return lines


def varied():
    rng = Lcg(20240601)
    kinds = ["s_bd", "s_sd", "s_hhc", "s_hho"]
    durations = list(range(50, 2001))
    lines = ["len 10000 0 0"]
    for _ in range(300):
        d = durations.pop(rng.below(len(durations)))  # distinct durations
        kind = kinds[rng.below(4)]
        start = rng.below(10000 - d + 1)
        ampl = 0.2 + rng.below(801) / 1000.0
        lines.append(f"{kind} {start} {d} {ampl:g}")
    return lines


def huge():
    return ["len 10000 0 0", "s_sd 0 1e9 1", "s_hho -1e9 3e9 1", "s_hhc 5000 4e7 0.5", "s_bd 0 1e30 1"]


def parse():
    """A million lines that are all skipped: unknown names and known names
    with fewer than three numbers."""
    forms = ["x_bd 100 200 0.5", "s_bd 100 200", "S_SD 1e2 2.5e1 0.75", "s_hhc 12.5", "kick -3 4 5"]
    return [forms[j % len(forms)] for j in range(1000000)]


def silence():
    """Ten seconds of silence: the cost of starting and writing the file, which
    the groove is measured against."""
    return ["len 10000 0 0"]


def empty():
    """No bytes at all: starting, reading nothing and writing the 44-byte
    header, the floor of every run."""
    return []


WORKLOADS = {
    "empty": empty,
    "silence": silence,
    "groove": groove,
    "dense": dense,
    "long-bd": lambda: long_voices(["s_bd"]),
    "long-sd": lambda: long_voices(["s_sd"]),
    "long-hats": lambda: long_voices(["s_hhc", "s_hho"]),
    "varied": varied,
    "huge": huge,
    "parse": parse,
}


def main():
    if len(sys.argv) != 2:
        print(f"usage: {sys.argv[0]} OUTDIR")
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, make in WORKLOADS.items():
        with open(os.path.join(out, name + ".txt"), "w", newline="\n") as f:
            lines = make()
            f.write("".join(line + "\n" for line in lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
