#!/usr/bin/python3
"""Measures what kz-soundcheck-render recorded and the files in the sound folder, and prints the
sound check: recognition of the clips and announcements (pocketsphinx, en-us, a grammar of the clip
phrases), clip loudness, wall layer pitch and level, clicks, the loudness table of the mix and the
distinctness table. Usage: report.py SOUNDS TAKES. Figures only: it never fails on a target."""

import ctypes
import os
import sys
import tempfile
import wave

import numpy as np

RATE = 48000

# The words each clip says, as the recogniser spells them.
CLIP_WORDS = {
    "mode": "press w for launch style or s for classic style then choose a game type one to nine",
    "type": "choose a game type one to nine",
    "krushingball": "launch style", "Tilesmash": "classic style", "playing": "playing game type",
    "luck": "good luck", "level": "level", "left": "left", "launch": "launch the ball",
    "badlaunch": "bad launch wind up more", "youhave": "you have", "1zeru": "one ball left",
    "noballs": "no balls left", "points": "points", "closing": "the holes are closed",
    "speed": "speed bonus", "nospeed": "speed bonus over", "megagrow": "mega paddle",
    "stuck": "sticky paddle", "unstuck": "paddle unstuck", "pointbonus": "bonus points",
    "cost": "it cost you", "0": "zero", "1": "one", "2": "two", "3": "three", "4": "four", "5": "five",
    "6": "six", "7": "seven", "8": "eight", "9": "nine", "20": "twenty", "30": "thirty", "40": "forty",
    "50": "fifty", "60": "sixty", "70": "seventy", "80": "eighty", "90": "ninety", "sn10": "ten",
    "sn11": "eleven", "sn12": "twelve", "sn13": "thirteen", "sn14": "fourteen", "sn15": "fifteen",
    "sn16": "sixteen", "sn17": "seventeen", "sn18": "eighteen", "sn19": "nineteen",
    "hundred": "hundred", "thousand": "thousand", "million": "million",
}
NUMBER_CLIPS = {k for k in CLIP_WORDS if k[0].isdigit() or k.startswith("sn")} | {"hundred", "thousand", "million"}
LOOPS = {"Zeru", "paddleslide", "background", "Bonus", "opponentpaddleslide"} | {f"layer{i}" for i in range(1, 9)}


# ---------------------------------------------------------------- reading

def read_wav(path):
    with wave.open(path, "rb") as w:
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768.0
        return data, w.getframerate()


def read_takes(folder):
    takes = []
    with open(os.path.join(folder, "takes.txt")) as f:
        for line in f:
            kind, name, file, start, stop = line.rstrip("\n").split("\t")
            x = np.fromfile(os.path.join(folder, file), dtype="<f4").reshape(-1, 2).astype(np.float64)
            takes.append(dict(kind=kind, name=name, x=x, start=int(start), stop=int(stop)))
    return takes


def of(takes, kind):
    return [t for t in takes if t["kind"] == kind]


# ---------------------------------------------------------------- loudness (libebur128)

class Ebur128:
    MODE_M, MODE_I = 1, 5

    def __init__(self):
        self.lib = ctypes.CDLL("libebur128.so.1")
        self.lib.ebur128_init.restype = ctypes.c_void_p
        self.lib.ebur128_init.argtypes = [ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.lib.ebur128_add_frames_double.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double), ctypes.c_size_t]
        self.lib.ebur128_loudness_momentary.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double)]
        self.lib.ebur128_loudness_window.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_double)]
        self.lib.ebur128_set_max_window.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.lib.ebur128_destroy.argtypes = [ctypes.POINTER(ctypes.c_void_p)]

    def _state(self, x, rate):
        x = np.ascontiguousarray(x if x.ndim == 2 else x[:, None], dtype=np.float64)
        st = ctypes.c_void_p(self.lib.ebur128_init(x.shape[1], rate, self.MODE_M))
        return st, x

    def whole(self, x, rate):
        """Ungated loudness of the whole sound (LUFS): its K-weighted mean power."""
        st, x = self._state(x, rate)
        ms = max(1, int(1000 * len(x) / rate))
        self.lib.ebur128_set_max_window(st, ms)
        self.lib.ebur128_add_frames_double(st, x.ctypes.data_as(ctypes.POINTER(ctypes.c_double)), len(x))
        out = ctypes.c_double()
        self.lib.ebur128_loudness_window(st, ms, ctypes.byref(out))
        self.lib.ebur128_destroy(ctypes.byref(st))
        return out.value

    def max_momentary(self, x, rate):
        """Loudest 400 ms (LUFS), stepped every 20 ms."""
        st, x = self._state(x, rate)
        step, best, out = rate // 50, -200.0, ctypes.c_double()
        for i in range(0, len(x), step):
            chunk = np.ascontiguousarray(x[i:i + step])
            self.lib.ebur128_add_frames_double(st, chunk.ctypes.data_as(ctypes.POINTER(ctypes.c_double)), len(chunk))
            self.lib.ebur128_loudness_momentary(st, ctypes.byref(out))
            best = max(best, out.value)
        self.lib.ebur128_destroy(ctypes.byref(st))
        return best


# ---------------------------------------------------------------- spectra

def a_weight(f):
    f2 = np.asarray(f, dtype=np.float64) ** 2
    ra = (12194.0 ** 2 * f2 ** 2) / ((f2 + 20.6 ** 2) * np.sqrt((f2 + 107.7 ** 2) * (f2 + 737.9 ** 2)) * (f2 + 12194.0 ** 2))
    return ra * 10 ** (2.0 / 20)


def mono(x):
    return x.mean(axis=1) if x.ndim == 2 else x


def dba(x, rate=RATE):
    """A-weighted level in dB full scale of the power summed over both channels."""
    chans = x.T if x.ndim == 2 else [x]
    total = 0.0
    for c in chans:
        spec = np.fft.rfft(c)
        w = a_weight(np.fft.rfftfreq(len(c), 1.0 / rate))
        p = np.abs(spec) ** 2 * w ** 2
        total += (p[0] + 2 * p[1:].sum()) / len(c) ** 2
    return 10 * np.log10(total + 1e-30)


def power_above(x, hz, rate=RATE):
    p = np.abs(np.fft.rfft(mono(x))) ** 2
    f = np.fft.rfftfreq(len(mono(x)), 1.0 / rate)
    return p[f > hz].sum() / p.sum()


BANDS = 440.0 * 2 ** (np.arange(-13, 15) / 3.0)  # third octaves, 110 Hz .. 11 kHz


def band_profile(x, segments=3):
    """dB per third-octave band in each of `segments` equal parts of the sound's active span."""
    m = mono(x)
    env = np.convolve(m ** 2, np.ones(480) / 480, mode="same")
    active = np.nonzero(env > env.max() * 1e-3)[0]
    m = m[active[0]:active[-1] + 1]
    out = []
    for part in np.array_split(m, segments):
        p = np.abs(np.fft.rfft(part * np.hanning(len(part)))) ** 2
        f = np.fft.rfftfreq(len(part), 1.0 / RATE)
        for b in BANDS:
            sel = (f >= b / 2 ** (1 / 6)) & (f < b * 2 ** (1 / 6))
            out.append(10 * np.log10(p[sel].sum() + 1e-20))
    out = np.array(out)
    return np.maximum(out, out.max() - 40)


def third_octaves(x):
    """Mean power per third-octave band in dB."""
    p = np.abs(np.fft.rfft(x * np.hanning(len(x)))) ** 2
    f = np.fft.rfftfreq(len(x), 1.0 / RATE)
    return np.array([10 * np.log10(p[(f >= b / 2 ** (1 / 6)) & (f < b * 2 ** (1 / 6))].sum() / len(x) + 1e-20)
                     for b in BANDS])


def distance(a, b):
    """RMS difference in dB of the two spectro-temporal profiles, overall level taken out."""
    pa, pb = band_profile(a), band_profile(b)
    d = pa - pb
    return float(np.sqrt(np.mean((d - d.mean()) ** 2)))


# ---------------------------------------------------------------- pitch

def pitch_track(x, rate=RATE, lo=80.0, hi=1000.0, win=0.05, hop=0.01):
    m = mono(x)
    n, h = int(win * rate), int(hop * rate)
    out = []
    for i in range(0, len(m) - n, h):
        seg = m[i:i + n] - m[i:i + n].mean()
        ac = np.fft.irfft(np.abs(np.fft.rfft(seg, 2 * n)) ** 2)[:n]
        # Normalised by the energy of the overlapping stretches, so a swelling tone does not favour
        # the longer lags.
        e = np.cumsum(seg[::-1] ** 2)[::-1]
        ac = ac / np.sqrt(e[0] * np.concatenate([e, [1e-30]])[:n] + 1e-30)
        a, b = int(rate / hi), int(rate / lo)
        k = a + int(np.argmax(ac[a:b]))
        # A peak at half the period's lag or less than 0.9 of the best is an octave slip: prefer the
        # shortest lag that is nearly as strong.
        for div in (4, 3, 2):
            kk = int(round(k / div))
            if kk >= a:
                j = kk - 3 + int(np.argmax(ac[kk - 3:kk + 4]))
                if ac[j] > 0.9 * ac[k]:
                    k = j
                    break
        y0, y1, y2 = ac[k - 1], ac[k], ac[k + 1]
        shift = 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2) if (y0 - 2 * y1 + y2) != 0 else 0
        out.append(rate / (k + shift))
    return np.array(out)


def cents(a, b):
    return 1200 * np.log2(a / b)


# ---------------------------------------------------------------- recognition

MODEL = "/usr/share/pocketsphinx/model/en-us"


def to16k(x):
    m = mono(x)
    taps = np.sinc(np.arange(-48, 49) * (7000.0 * 2 / RATE)) * np.hamming(97)
    taps /= taps.sum()
    y = np.convolve(m, taps, mode="same")[::3]
    # A faint fixed hiss, as any room has: digital silence upsets the recogniser's noise estimate.
    y = y + 10 ** (-60 / 20) * np.random.default_rng(1).standard_normal(len(y))
    return (np.clip(y, -1, 1) * 32767).astype("<i2").tobytes()


class Recogniser:
    """A fresh decoder for every take: the recogniser's noise estimate would otherwise carry over
    from one take to the next and make a take's result depend on the takes before it."""

    def __init__(self, folder):
        from pocketsphinx.pocketsphinx import Decoder
        self.Decoder = Decoder
        phrases = sorted(set(CLIP_WORDS.values()))
        alts = " | ".join(f"( {p} )" for p in phrases)
        self.configs = {}
        for kind, rule in (("one", "<clip>"), ("many", "<clip>+")):
            path = os.path.join(folder, f"clips-{kind}.gram")
            with open(path, "w") as f:
                f.write(f"#JSGF V1.0;\ngrammar clips;\npublic <say> = {rule};\n<clip> = {alts};\n")
            config = Decoder.default_config()
            config.set_string("-hmm", os.path.join(MODEL, "en-us"))
            config.set_string("-dict", os.path.join(MODEL, "cmudict-en-us.dict"))
            config.set_string("-jsgf", path)
            config.set_string("-logfn", "/dev/null")
            if kind == "many":
                # The game leaves a 0.1 s pause around "hundred", "thousand" and "million" and before
                # "points": 46 of the 64 joins between clips in the announcements below are silent. The
                # decoder's default silence probability (0.005) expects continuous reading and fills
                # such pauses with short words ("two", "eight"); this is about the share measured. A
                # single clip has no pause inside and is heard with the default.
                config.set_float("-silprob", 0.7)
            self.configs[kind] = config

    def hear(self, x, kind):
        d = self.Decoder(self.configs[kind])
        d.start_utt()
        d.process_raw(to16k(x), False, True)
        d.end_utt()
        hyp = d.hyp()
        return hyp.hypstr if hyp else ""


def edits(ref, hyp):
    d = np.arange(len(hyp) + 1)
    for i, r in enumerate(ref, 1):
        prev, d[0] = d.copy(), i
        for j, h in enumerate(hyp, 1):
            d[j] = min(prev[j] + 1, d[j - 1] + 1, prev[j - 1] + (r != h))
    return int(d[-1])


def ones(n):
    return ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"][n]


def spoken(n):
    """The words the game says for a score, as it strings its clips."""
    teens = ["ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"]
    tens = {2: "twenty", 3: "thirty", 4: "forty", 5: "fifty", 6: "sixty", 7: "seventy", 8: "eighty", 9: "ninety"}

    def group(g):
        w = []
        if g // 100:
            w += [ones(g // 100), "hundred"]
        t, u = g // 10 % 10, g % 10
        if t == 1:
            return w + [teens[u]]
        if t:
            w.append(tens[t])
        if u:
            w.append(ones(u))
        return w

    w = ["you", "have"]
    if n // 1000000:
        w += group(n // 1000000) + ["million"]
    if n // 1000 % 1000:
        w += group(n // 1000 % 1000) + ["thousand"]
    w += group(n % 1000) if n % 1000 else ([] if n else ["zero"])
    return w + ["points"]


# ---------------------------------------------------------------- the report

def main():
    sounds, folder = sys.argv[1], sys.argv[2]
    takes = read_takes(folder)
    meter = Ebur128()
    rec = Recogniser(folder)

    print("== Speech recognition (pocketsphinx en-us, grammar of the 53 clip phrases)")
    bed = of(takes, "bed")[0]["x"]
    bed_dba = dba(bed)
    clip_rows = {}
    for where in ("alone", "bed"):
        # Over the bed each clip is said at several moments of it: whether a word comes through
        # depends on what the bed is doing under it, and one moment is a matter of luck.
        heard = {}
        for t in of(takes, "clip-" + where):
            heard.setdefault(t["name"], []).append(rec.hear(t["x"], "one"))
            clip_rows.setdefault(t["name"], {}).setdefault(where, t)
        right = {n for n, h in heard.items() if 2 * sum(x == CLIP_WORDS[n] for x in h) > len(h)}
        times = max(len(h) for h in heard.values())
        wrong = sum(x != CLIP_WORDS[n] for n, h in heard.items() for x in h)
        print(f"clips {where:5}: {len(right)}/{len(CLIP_WORDS)} right" + (" at most of the moments" if times > 1 else "")
              + f", number clips {len(right & NUMBER_CLIPS)}/{len(NUMBER_CLIPS)}"
              + (f"; {wrong} of {sum(map(len, heard.values()))} takes wrong" if times > 1 else ""))
        for n, h in heard.items():
            misses = [x for x in h if x != CLIP_WORDS[n]]
            if misses:
                print(f"    {n} -> " + ", ".join(f'"{x}"' for x in misses) + (f" ({len(misses)} of {len(h)})" if times > 1 else ""))
    for where in ("alone", "bed"):
        errors = words = 0
        bad = []
        for t in of(takes, "say-" + where):
            ref = spoken(int(t["name"]))
            hyp = rec.hear(t["x"], "many").split()
            e = edits(ref, hyp)
            errors += e
            words += len(ref)
            if e:
                bad.append(f'{" ".join(ref)} -> "{" ".join(hyp)}"')
        print(f"announcements {where:5}: {errors}/{words} words wrong ({100.0 * errors / words:.1f}%)")
        for b in bad:
            print(f"    {b}")

    print("\n== Clip loudness (files; ungated K-weighted loudness of the whole clip, libebur128)")
    lufs = {}
    for name in CLIP_WORDS:
        x, r = read_wav(os.path.join(sounds, name + ".wav"))
        lufs[name] = meter.whole(x, r)
    vals = np.array(list(lufs.values()))
    lo, hi = min(lufs, key=lufs.get), max(lufs, key=lufs.get)
    print(f"mean {vals.mean():.1f} LUFS, spread {vals.min() - vals.mean():+.1f} ({lo}) .. {vals.max() - vals.mean():+.1f} LU ({hi})")
    above = []
    for name, t in ((n, r["alone"]) for n, r in clip_rows.items()):
        x, r = read_wav(os.path.join(sounds, name + ".wav"))
        seg = t["x"][t["start"]:t["start"] + int(len(x) * RATE / r)]
        above.append((dba(seg) - bed_dba, name))
    above.sort()
    print(f"clips over the in-play bed (A-weighted, as heard): least {above[0][0]:+.1f} dB ({above[0][1]}), "
          f"median {np.median([a for a, _ in above]):+.1f} dB, most {above[-1][0]:+.1f} dB ({above[-1][1]})")

    print("\n== Wall layers (one column at volume -1500; pitch every 10 ms over 50 ms windows)")
    print("layer  pitch Hz  SD cents  50ms swing  dB(A) vs layer 1  16 columns vs 16x one (sweep; random min..max)")
    singles = {int(t["name"]): t["x"][RATE // 2:] for t in of(takes, "layer-one")}
    medians, levels = {}, {}
    for l in sorted(singles):
        p = pitch_track(singles[l])
        medians[l] = np.median(p)
        c = cents(p, medians[l])
        swing = max(np.ptp(c[i:i + 5]) for i in range(len(c) - 5))
        levels[l] = dba(singles[l])
        sd = float(np.std(c))
        one = 10 ** (levels[l] / 10)
        sweep = [t for t in of(takes, "layer-sweep") if int(t["name"]) == l][0]["x"]
        rnd = [dba(t["x"]) for t in of(takes, "layer-random") if int(t["name"]) == l]
        ref = 10 * np.log10(16 * one)
        medians[l] = (medians[l], sd, swing)
        print(f"{l:5}  {medians[l][0]:8.1f}  {sd:8.1f}  {swing:10.1f}  {levels[l] - levels[1]:+16.1f}  "
              f"{dba(sweep) - ref:+.1f}; {min(rnd) - ref:+.1f}..{max(rnd) - ref:+.1f}")
    gaps = [cents(medians[l][0], medians[l + 1][0]) for l in range(1, 8)]
    print("neighbour gaps (cents): " + ", ".join(f"{l}-{l + 1} {g:.0f}" for l, g in zip(range(1, 8), gaps)))
    print(f"worst SD {max(m[1] for m in medians.values()):.1f} cents, smallest gap {min(gaps):.0f} cents, "
          f"level spread {max(levels.values()) - min(levels.values()):.1f} dB(A)")

    print("\n== Clicks (largest step at a start or stop / the sound's own largest step; over 1.05 is a click)")
    worst = []
    for f in sorted(os.listdir(sounds)):
        if not f.endswith(".wav"):
            continue
        x, _ = read_wav(os.path.join(sounds, f))
        inside = np.abs(np.diff(x)).max() + 1e-12
        name = f[:-4]
        ends = [abs(x[0])] + ([abs(x[0] - x[-1])] if name in LOOPS else [abs(x[-1])])
        worst.append((max(ends) / inside, name))
    worst.sort(reverse=True)
    clicks = [w for w in worst if w[0] > 1.05]
    print(f"files: {len(clicks)} of {len(worst)} start or end with a click; worst: "
          + ", ".join(f"{n} {r:.2f}" for r, n in worst[:5]))
    starts, stops = [], []
    for t in of(takes, "effect") + of(takes, "loop"):
        x = mono(t["x"])
        step = np.abs(np.diff(x))
        body = step[t["start"]:t["stop"] if t["stop"] > 0 else len(step)].max() + 1e-12
        # Out of silence the first sound is a step from zero to the first sample heard.
        first = int(np.argmax(np.abs(x) > 1e-6))
        starts.append((abs(x[first]) / body, t["name"]))
        if t["kind"] == "loop":
            # The limiter delays the mix by 1 ms: the step, if any, is just after the stop.
            stops.append((step[t["stop"] - 48:t["stop"] + 144].max() / body, t["name"]))
    own = {t["name"]: np.abs(np.diff(mono(t["x"]))).max() + 1e-12 for t in of(takes, "effect")}
    restarts = []
    for t in of(takes, "restart"):
        # The old sound fades out and the new one starts within a few slices of the mix (30 ms).
        step = np.abs(np.diff(mono(t["x"])))
        restarts.append((step[t["stop"] - 48:t["stop"] + 1440].max() / own[t["name"]], t["name"]))
    starts.sort(reverse=True)
    stops.sort(reverse=True)
    restarts.sort(reverse=True)
    print(f"as played, starts: {sum(r > 1.05 for r, _ in starts)} of {len(starts)} click; worst "
          + ", ".join(f"{n} {r:.2f}" for r, n in starts[:4]))
    print(f"as played, a loop stopped where it happens to be: {sum(r > 1.05 for r, _ in stops)} of {len(stops)} click; "
          "worst " + ", ".join(f"{n} {r:.2f}" for r, n in stops[:4]))
    print(f"as played, a one-shot struck again mid-sound (stop, rewind, play): {sum(r > 1.05 for r, _ in restarts)} of "
          f"{len(restarts)} click; worst " + ", ".join(f"{n} {r:.2f}" for r, n in restarts[:4]))

    print("\n== Loudness of the mix as played (loudest 400 ms, LU relative to the median clip)")
    speech = np.median([meter.max_momentary(r["alone"]["x"], RATE) for r in clip_rows.values()])
    print(f"speech (median clip) {speech:.1f} LUFS; in-play bed {meter.max_momentary(bed, RATE) - speech:+.1f} LU")
    rows = [(meter.max_momentary(t["x"], RATE) - speech, t["name"]) for t in of(takes, "effect") + of(takes, "loop")]
    for v, n in sorted(rows, reverse=True):
        print(f"    {v:+6.1f}  {n}")
    wait = [t for t in of(takes, "loop") if t["name"] == "Zeru waiting"][0]
    x = wait["x"][wait["start"] + RATE // 10:wait["stop"]]
    print(f"waiting ball (10000 Hz): {100 * power_above(x, 300):.0f}% of its power above 300 Hz")

    print("\n== The music over the rest of the bed (third-octave bands from 100 Hz, dB of the music alone over the bed without it)")
    rest = mono(of(takes, "bed-without-music")[0]["x"])
    for t in of(takes, "music"):
        music = mono(t["x"])
        over = third_octaves(music) - third_octaves(rest[:len(music)])
        # From 100 Hz up: what small speakers give out.
        heard = [f"{b:.0f} Hz {o:+.0f}" for o, b in zip(over, BANDS) if o >= 3 and b >= 100]
        print(f"{t['name']:10}: {len(heard)} bands 3 dB or more above the bed: " + ", ".join(heard))

    print("\n== Distinctness (RMS dB difference of third-octave spectra in three time slices, level removed)")
    shots = {t["name"]: t["x"] for t in of(takes, "effect")}
    pairs = [("Bounce far wall", "Bonk1 layer1"), ("Bounce far wall", "Bonk5 layer1"), ("Bounce side wall", "paddle"),
             ("hit1", "Bonk9 layer8"), ("hit1", "Bonk5 layer8"), ("hit1", "hit2"), ("hit1", "hit3"), ("hit1", "hit4"),
             ("hit2", "hit3"), ("hit2", "hit4"), ("hit3", "hit4"), ("shrink", "grow"), ("PaddleLeft", "PaddleRight"),
             ("Shatter layer1", "Bonk9 layer1"), ("Shatter layer8", "Bonk9 layer8"), ("Crash", "Bounce far wall"),
             ("Bonk1 layer1", "Bonk9 layer1"), ("Bonk1 layer1", "Bonk1 layer8"), ("paddle", "hit2")]
    for a, b in pairs:
        print(f"    {distance(shots[a], shots[b]):5.1f}  {a} / {b}")


if __name__ == "__main__":
    main()
