"""sounds.py - the game's seven sounds, synthesised.

Every sound is computed with NumPy at 44100 Hz, mono: small instruments
(brass from stacked harmonics that brighten with loudness, a reedy square,
a marimba from a few inharmonic partials, kettle drum, snare), effects made
of shaped noise and pitch sweeps, a short room reverb. Each is faded in and
out over a few milliseconds (no clicks), normalised to a peak of -1 dBFS,
written as 16-bit WAV and encoded with oggenc at a fixed serial number so
the files come out byte for byte the same on every run.

    vorp_win     a bright brass fanfare in C major over a snare roll
    zindle_win   a comic oom-pah: tuba and a reedy tune
    grottle_win  a heavy march in D minor, low brass and kettle drums
    drubnik_win  a swinging marimba run ending on a shimmering chord
    uproot       soil tearing, then a pop as the root comes free
    hit          a dull thump
    crunch       three bites into something crisp
"""
import os
import subprocess
import tempfile
import wave

import numpy as np

RATE = 44100
PEAK = 10 ** (-1 / 20)


def t_axis(dur):
    return np.arange(int(dur * RATE)) / RATE


def note_hz(name):
    """'C4', 'F#3', 'Bb2' -> frequency (A4 = 440 Hz)."""
    steps = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    n = steps[name[0]]
    rest = name[1:]
    if rest[0] == "#":
        n, rest = n + 1, rest[1:]
    elif rest[0] == "b":
        n, rest = n - 1, rest[1:]
    return 440.0 * 2 ** ((n + 12 * (int(rest) - 4)) / 12)


def adsr(n, a, dcy, s, r):
    """Envelope of n samples: attack, decay to sustain level s, release at the end."""
    e = np.full(n, s, np.float64)
    na, nd, nr = int(a * RATE), int(dcy * RATE), int(r * RATE)
    na = min(na, n)
    e[:na] = np.linspace(0, 1, na, endpoint=False)
    nd = min(nd, n - na)
    e[na:na + nd] = np.linspace(1, s, nd, endpoint=False)
    nr = min(nr, n)
    if nr:
        e[n - nr:] *= np.linspace(1, 0, nr)
    return e


def band(x, lo, hi, soft=0.3):
    """Keeps the frequencies between lo and hi, with soft shoulders (FFT filter)."""
    f = np.fft.rfftfreq(len(x), 1 / RATE)
    X = np.fft.rfft(x)
    g = np.ones_like(f)
    if lo > 0:
        g *= 1 / (1 + (lo / np.maximum(f, 1e-3)) ** (2 / soft))
    if hi:
        g *= 1 / (1 + (f / hi) ** (2 / soft))
    return np.fft.irfft(X * g, len(x))


def brass(freq, dur, bright=1.0):
    n = int(dur * RATE)
    t = np.arange(n) / RATE
    env = adsr(n, 0.025, 0.08, 0.75, min(0.08, dur / 3))
    f = freq * (1 - 0.02 * np.exp(-t / 0.03))           # the lip's small scoop into the note
    f = f * (1 + 0.003 * np.sin(2 * np.pi * 5.5 * t) * np.clip(t / 0.25, 0, 1))
    ph = 2 * np.pi * np.cumsum(f) / RATE
    out = np.zeros(n)
    for h in range(1, 12):
        if freq * h > 9000:
            break
        amp = (1 / h) * env ** (1 + (h - 1) * 0.35 / bright)
        out += amp * np.sin(h * ph)
    return out * 0.5


def reed(freq, dur):
    n = int(dur * RATE)
    t = np.arange(n) / RATE
    env = adsr(n, 0.01, 0.05, 0.6, min(0.12, dur / 3))
    ph = 2 * np.pi * freq * t + 0.15 * np.sin(2 * np.pi * 6 * t)
    out = sum(np.sin(h * ph) / h for h in (1, 3, 5, 7, 9))
    return out * env * 0.35


def tuba(freq, dur):
    n = int(dur * RATE)
    t = np.arange(n) / RATE
    env = adsr(n, 0.02, 0.12, 0.4, min(0.06, dur / 3))
    ph = 2 * np.pi * freq * t
    out = np.sin(ph) + 0.5 * np.sin(2 * ph) + 0.25 * np.sin(3 * ph) * env
    return out * env * 0.6


def marimba(freq, dur):
    n = int(dur * RATE)
    t = np.arange(n) / RATE
    out = np.zeros(n)
    for ratio, amp, decay in ((1, 1.0, 0.35), (3.93, 0.35, 0.08), (9.2, 0.12, 0.03)):
        if freq * ratio < 12000:
            out += amp * np.sin(2 * np.pi * freq * ratio * t) * np.exp(-t / decay)
    att = np.clip(t / 0.002, 0, 1)
    return out * att * 0.6


def timpani(freq, dur, seed):
    n = int(dur * RATE)
    t = np.arange(n) / RATE
    f = freq * (1 + 0.08 * np.exp(-t / 0.05))
    ph = 2 * np.pi * np.cumsum(f) / RATE
    body = (np.sin(ph) + 0.5 * np.sin(1.5 * ph) + 0.25 * np.sin(1.99 * ph)) * np.exp(-t / 0.45)
    hit = band(np.random.RandomState(seed).randn(n), 80, 1200) * np.exp(-t / 0.02)
    return (body * 0.8 + hit * 0.5) * np.clip(t / 0.003, 0, 1)


def snare(dur, seed, decay=0.08):
    n = int(dur * RATE)
    t = np.arange(n) / RATE
    nz = band(np.random.RandomState(seed).randn(n), 1500, 9000) * np.exp(-t / decay)
    tone = np.sin(2 * np.pi * 190 * t) * np.exp(-t / 0.03)
    return (nz * 0.5 + tone * 0.4) * np.clip(t / 0.001, 0, 1)


def place(buf, x, at):
    i = int(at * RATE)
    j = min(len(buf), i + len(x))
    buf[i:j] += x[:j - i]


def mixed(*tracks):
    """Sum of (gain, track) pairs of any lengths."""
    out = np.zeros(max(len(x) for _, x in tracks))
    for g, x in tracks:
        out[:len(x)] += g * x
    return out


def reverb(x, mix=0.18, room=0.05):
    """A small room: four feedback combs in parallel, then two all-passes."""
    out = np.zeros(len(x) + int(0.6 * RATE))
    src = np.concatenate([x, np.zeros(len(out) - len(x))])
    wet = np.zeros_like(out)
    for k, delay_ms in enumerate((29.7, 37.1, 41.1, 43.7)):
        dl = int((delay_ms + room * 100 * k) * RATE / 1000)
        g = 0.72
        y = src.copy()
        # a feedback comb, one delay block at a time (each block only needs earlier output)
        for i in range(dl, len(y), dl):
            y[i:i + dl] += g * y[i - dl:i - dl + len(y[i:i + dl])]
        wet += y
    wet /= 4
    for dl_ms, g in ((5.0, 0.7), (1.7, 0.7)):
        dl = int(dl_ms * RATE / 1000)
        y = np.zeros_like(wet)
        for i in range(0, len(wet), dl):
            seg = wet[i:i + dl]
            prev_in = wet[i - dl:i - dl + len(seg)] if i >= dl else np.zeros(len(seg))
            prev_out = y[i - dl:i - dl + len(seg)] if i >= dl else np.zeros(len(seg))
            y[i:i + len(seg)] = -g * seg + prev_in + g * prev_out
        wet = y
    out = src * (1 - mix) + wet * mix
    # trim the silent tail
    keep = np.nonzero(np.abs(out) > 1e-4 * np.abs(out).max())[0]
    return out[:keep[-1] + 1] if len(keep) else out


def finish(x, fade_in=0.002, fade_out=0.02, longest=None):
    """Cuts to at most longest seconds, fades both ends, removes any DC
    offset, normalises the peak."""
    if longest and len(x) > longest * RATE:
        x = x[:int(longest * RATE)]
    x = x - x.mean()
    n_in, n_out = int(fade_in * RATE), int(fade_out * RATE)
    x[:n_in] *= np.linspace(0, 1, n_in)
    x[-n_out:] *= np.linspace(1, 0, n_out) ** 2
    return x * (PEAK / np.abs(x).max())


def melody(notes, instrument, bpm, gap=0.92):
    """notes: (name, or None for a rest, and its length in beats); a name
    may join several notes with '+' into a chord."""
    beat = 60 / bpm
    buf = np.zeros(int((sum(b for _, b in notes) * beat + 1.5) * RATE))
    at = 0.0
    for name, beats in notes:
        if name:
            for nm in name.split("+"):
                place(buf, instrument(note_hz(nm), beats * beat * gap), at)
        at += beats * beat
    return buf


# ---------------------------------------------------------------- the victory tunes

def vorp_win():
    bpm = 150
    b = 60 / bpm
    tune = [("G4", 1 / 3), ("G4", 1 / 3), ("G4", 1 / 3), ("C5", 1), ("E5", 0.5), ("G5", 0.5),
            ("E5", 0.5), ("G5+C5+E5", 2)]
    x = mixed((1, melody(tune, lambda f, d: brass(f, d, 1.3), bpm)),
              (0.6, melody([("C3", 1), (None, 1), ("G2", 0.5), ("C3", 0.5), (None, 0.5), ("C3", 2)],
                           lambda f, d: brass(f, d, 0.7), bpm)))
    for k in range(12):                  # snare roll under the pickup, a crash of snare at the end
        place(x, snare(0.12, 10 + k, 0.05) * (0.25 + 0.03 * k), k * b / 12)
    place(x, snare(0.6, 30, 0.25) * 0.5, 4.5 * b)
    place(x, timpani(note_hz("C2"), 1.0, 31) * 0.7, 4.5 * b)
    return finish(reverb(x[:int((4.5 * b + 1.0) * RATE)]), fade_out=0.4, longest=2.9)


def zindle_win():
    bpm = 168
    b = 60 / bpm
    tune = [("E4", 0.5), ("F4", 0.5), ("G4", 1), ("C5", 0.5), ("G4", 0.5), ("E4", 0.5), ("G4", 0.5),
            ("C5", 0.5), ("B4", 0.25), ("C5", 0.25), ("D5", 0.5), ("C5", 1.5)]
    bass = [("C2", 1), ("G2", 1), ("C2", 1), ("G2", 1), ("G1", 1), ("C2", 1.5)]
    x = mixed((1, melody(tune, reed, bpm, gap=0.8)), (0.9, melody(bass, tuba, bpm, gap=0.55)))
    for k in range(6):                    # the "pah": a short chord off the beat
        place(x, 0.25 * (reed(note_hz("E4"), 0.12) + reed(note_hz("G4"), 0.12)), (k + 0.5) * b)
    place(x, snare(0.3, 40, 0.12) * 0.35, 5 * b)
    return finish(reverb(x[:int((6.2 * b + 0.4) * RATE)], mix=0.12), fade_out=0.3, longest=2.8)


def grottle_win():
    bpm = 120
    b = 60 / bpm
    tune = [("D3", 0.75), ("D3", 0.25), ("D3", 1), ("F3", 0.75), ("E3", 0.25), ("A3", 1), ("D4+A3+F3", 1.5)]
    x = mixed((1, melody(tune, lambda f, d: brass(f, d, 0.8), bpm)),
              (0.7, melody([("D2", 1), ("D2", 1), ("A1", 1), ("A1", 1), ("D2", 1.5)], tuba, bpm, gap=0.7)))
    for at, f, s in ((0, "D2", 50), (1, "A1", 51), (2, "D2", 52), (3, "A1", 53), (4, "D2", 54),
                     (4.25, "D2", 55), (4.5, "D2", 56)):
        place(x, timpani(note_hz(f), 1.2, s) * 0.9, at * b)
    return finish(reverb(x[:int((5.5 * b + 0.3) * RATE)], mix=0.25, room=0.09), fade_out=0.4, longest=2.9)


def drubnik_win():
    bpm = 132
    b = 60 / bpm
    swing = [("C5", 2 / 3), ("E5", 1 / 3), ("G5", 2 / 3), ("A5", 1 / 3), ("G5", 2 / 3), ("E5", 1 / 3),
             ("D5", 2 / 3), ("B5", 1 / 3), ("C6", 1)]
    x = mixed((1, melody(swing, lambda f, d: marimba(f, 0.9), bpm)),
              (0.5, melody([("C3", 1), ("A2", 1), ("D3", 1), ("G2", 1), ("C3", 1)],
                           lambda f, d: marimba(f, 1.2), bpm)))
    chord = ["C5", "E5", "G5", "B5", "E6"]
    for k, nm in enumerate(chord):        # a rolled major-seventh chord to finish
        place(x, marimba(note_hz(nm), 1.4) * 0.45, 4 * b + k * 0.035)
        place(x, marimba(note_hz(nm), 1.4) * 0.25, 4 * b + 0.35 + k * 0.035)
    for k in range(8):                    # brushed snare on the off-beats
        place(x, snare(0.1, 60 + k, 0.03) * 0.12, (k * 0.5 + 1 / 3) * b)
    return finish(reverb(x[:int((5 * b + 1.0) * RATE)], mix=0.2), fade_out=0.45, longest=2.9)


# ---------------------------------------------------------------- effects

def uproot():
    rs = np.random.RandomState(70)
    dur = 0.55
    n = int(dur * RATE)
    t = np.arange(n) / RATE
    # tearing: noise in short grains, denser and louder as the roots give
    grains = np.zeros(n)
    at = 0.0
    while at < 0.2:
        g = int(rs.uniform(0.002, 0.008) * RATE)
        i = int(at * RATE)
        grains[i:i + g] += rs.uniform(0.3, 1.0) * np.hanning(g)[:len(grains[i:i + g])]
        at += rs.uniform(0.004, 0.014) * (1.2 - at * 3)
    tear = band(rs.randn(n), 250, 2600) * grains * np.clip(t / 0.2, 0.25, 1)
    # the pop: a quick downward sweep with a soft click
    pt = t - 0.2
    on = pt >= 0
    f = 720 * np.exp(-np.maximum(pt, 0) / 0.035) + 150
    ph = 2 * np.pi * np.cumsum(f * on) / RATE
    pop = np.sin(ph) * np.exp(-np.maximum(pt, 0) / 0.045) * on
    click = band(rs.randn(n), 400, 5000) * np.exp(-np.maximum(pt, 0) / 0.004) * on
    # crumbs of soil falling back
    crumbs = np.zeros(n)
    for _ in range(14):
        i = int(rs.uniform(0.24, 0.5) * RATE)
        g = int(0.004 * RATE)
        crumbs[i:i + g] += rs.uniform(0.1, 0.35) * rs.randn(g) * np.hanning(g)
    crumbs = band(crumbs, 300, 3500)
    x = tear * 3.0 + pop * 1.0 + click * 0.35 + crumbs * 1.5
    return finish(x, fade_out=0.03)


def hit():
    rs = np.random.RandomState(80)
    dur = 0.4
    n = int(dur * RATE)
    t = np.arange(n) / RATE
    f = 85 + 170 * np.exp(-t / 0.03)
    body = np.sin(2 * np.pi * np.cumsum(f) / RATE) * np.exp(-t / 0.07)
    smack = band(rs.randn(n), 300, 2500) * np.exp(-t / 0.015)
    thud = band(rs.randn(n), 60, 400) * np.exp(-t / 0.04)
    x = body * 1.0 + smack * 1.2 + thud * 1.5
    return finish(np.tanh(x * 1.6), fade_out=0.05)


def crunch():
    rs = np.random.RandomState(90)
    dur = 0.5
    n = int(dur * RATE)
    out = np.zeros(n)
    for at, size in ((0.0, 1.0), (0.13, 0.8), (0.28, 0.6)):
        m = int(0.11 * RATE)
        tt = np.arange(m) / RATE
        crackle = np.zeros(m)
        for _ in range(int(90 * size)):     # many tiny fractures
            i = int(rs.exponential(0.025) * RATE)
            if i < m - 40:
                crackle[i:i + 40] += rs.uniform(-1, 1) * np.exp(-np.arange(40) / 6)
        body = band(rs.randn(m), 900, 7000) * np.exp(-tt / 0.035)
        burst = (band(crackle, 1200, 9000) * 1.2 + body * 0.5) * np.clip(tt / 0.002, 0, 1)
        place(out, burst * size, at)
    return finish(out, fade_out=0.04)


SOUNDS = [("vorp_win", vorp_win, 1101), ("zindle_win", zindle_win, 1102), ("grottle_win", grottle_win, 1103),
          ("drubnik_win", drubnik_win, 1104), ("uproot", uproot, 1105), ("hit", hit, 1106),
          ("crunch", crunch, 1107)]


def write_wav(path, x):
    pcm = np.clip(np.round(x * 32767), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


def generate(out):
    with tempfile.TemporaryDirectory() as tmp:
        for name, fn, serial in SOUNDS:
            wav = os.path.join(tmp, name + ".wav")
            write_wav(wav, fn())
            subprocess.run(["oggenc", "-Q", "-q", "6", "--serial", str(serial), "-o",
                            out("res/sfx/%s.ogg" % name), wav], check=True)
