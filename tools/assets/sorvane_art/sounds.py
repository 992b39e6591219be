"""The two effects, synthesised: a soft click (WAV) and a level-up jingle (MP3 via lame)."""

import math
import os
import struct
import subprocess
import tempfile
import wave

RATE = 44100


def _write_wav(path, samples):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(round(s * 32767))))) for s in samples))


def _lcg(seed):
    """A tiny deterministic noise source, independent of Python's random module."""
    state = seed
    while True:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        yield state / 0x3FFFFFFF - 1.0


def click_samples(duration=0.06):
    n = int(RATE * duration)
    noise = _lcg(7)
    out = []
    for i in range(n):
        t = i / RATE
        tick = math.sin(math.tau * 1900 * t) * math.exp(-t / 0.006)
        body = 0.6 * math.sin(math.tau * 720 * t) * math.exp(-t / 0.014)
        burst = 0.35 * next(noise) * math.exp(-t / 0.0012)
        fade = min(1.0, (n - i) / (RATE * 0.005))
        attack = min(1.0, i / 20)
        out.append(0.55 * (tick + body + burst) * fade * attack)
    return out


def levelup_samples(duration=1.05):
    n = int(RATE * duration)
    notes = [(0.00, 523.25), (0.10, 659.25), (0.20, 783.99), (0.30, 1046.50), (0.42, 1318.51)]
    out = [0.0] * n
    for start, f in notes:
        s0 = int(start * RATE)
        last = start == notes[-1][0]
        decay = 0.45 if last else 0.22
        for i in range(s0, n):
            t = (i - s0) / RATE
            env = min(1.0, t / 0.004) * math.exp(-t / decay)
            if env < 1e-4:
                break
            v = (math.sin(math.tau * f * t) + 0.35 * math.sin(math.tau * 2 * f * t) * math.exp(-t / 0.08)
                 + 0.12 * math.sin(math.tau * 3 * f * t) * math.exp(-t / 0.05))
            out[i] += 0.22 * env * v
    # a short shimmer over the last note
    for i in range(int(0.42 * RATE), n):
        t = i / RATE - 0.42
        out[i] += 0.05 * math.sin(math.tau * 2637 * t) * math.sin(math.tau * 6 * t) ** 2 * math.exp(-t / 0.3)
    fade = int(RATE * 0.03)
    for k in range(fade):
        out[n - 1 - k] *= k / fade
    peak = max(abs(v) for v in out)
    return [v * 0.8 / peak for v in out]


def write_click(path):
    _write_wav(path, click_samples())


def write_levelup(path):
    """Encodes with fixed settings so the bytes are the same on every run."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "levelup.wav")
        _write_wav(src, levelup_samples())
        subprocess.run(["lame", "--quiet", "--noreplaygain", "--cbr", "-b", "128", "-m", "m", "-q", "2", src, path],
                       check=True)
