"""Harness for the end-to-end tests: runs the real program under an X server, plays it with real key
presses and mouse motion, closes its window the way a window manager does, and tells from the
captured audio output which spoken clips were heard and when.

Audio is captured with SDL's disk driver (48 kHz, stereo, 32-bit float, written at real-time pace), so
the capture's time axis is the program's audio clock: sample n was heard n / 48000 s after output
started."""
import ctypes
import ctypes.util
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import wave

import numpy as np

CAPTION = "Krushing Zeru"
CAPTURE_RATE = 48000  # Hz, stereo float32 (the program's mix)
ANALYSIS_RATE = 8000  # Hz: speech is recognised well below 4 kHz, and the correlations stay cheap

# Set in the environment by scripts/run-tests' sanitized pass; a sanitized program runs several
# times slower, so every wait is stretched by this factor.
SLOW = float(os.environ.get("KZ_E2E_SLOWDOWN", "1"))

# The command the program is run under, if any: "wine" for the Windows build.
LAUNCHER = shlex.split(os.environ.get("KZ_E2E_LAUNCHER", ""))

SANITIZER_REPORT = re.compile(
    r"ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)|runtime error:|"
    r"SUMMARY: (AddressSanitizer|UndefinedBehaviorSanitizer|LeakSanitizer)")


class Failure(Exception):
    """A failed expectation; its text is the reason printed for the test."""


def check(condition, reason):
    if not condition:
        raise Failure(reason)


# ---------------------------------------------------------------------------------------------------
# The window: closing it as a window manager would

class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def send_close_request(window_id):
    """Sends the window the WM_DELETE_WINDOW message that a window manager sends when the player
    clicks the close button or presses the close shortcut. Under a bare X server there is no window
    manager, and xdotool's windowclose destroys the window instead of asking it to close, so this is
    the only faithful close request there."""
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.POINTER(_XEvent)]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(None)
    check(display, "cannot open the X display to send the close request")
    try:
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window_id
        event.xclient.message_type = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        check(xlib.XSendEvent(display, window_id, 0, 0, ctypes.byref(event)) != 0,
              "XSendEvent refused the close request")
        xlib.XFlush(display)
    finally:
        xlib.XCloseDisplay(display)


def xdotool(*args, timeout=10):
    result = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True,
                            timeout=timeout)
    check(result.returncode == 0, "xdotool %s failed: %s" % (" ".join(map(str, args)),
                                                            result.stderr.strip()))
    return result.stdout


# ---------------------------------------------------------------------------------------------------
# One program run

class Game:
    """The program running with its audio captured to a file of its own. Use as a context manager:
    leaving the block kills a program still running (the test has already failed then)."""

    def __init__(self, program, env_changes=None, unset=(), capture=True, server=False,
                 args=("--voice", "embedded")):
        """With `server`, the program plays through the sound server that scripts/with-sound-server
        started, as on a desktop, and the capture is what its sink played, recorded from the sink's
        monitor from just before the launch (`launched_at` seconds into it). `args` are the
        program's options: by default the built-in voice, so that no test reaches for a speech
        server of the machine's own (the voice tests start their own)."""
        self.program = program
        self.workdir = tempfile.mkdtemp(prefix="kz-e2e-")
        self.capture_path = os.path.join(self.workdir, "mix.raw") if capture else None
        self.recorder = None
        self.launched_at = 0.0
        env = dict(os.environ)
        # A data folder of the run's own: the tests never write into the player's best scores, and
        # the player's own sounds never stand in for the ones under test.
        env["XDG_DATA_HOME"] = os.path.join(self.workdir, "data")
        if server:
            check(capture, "a program on the sound server is always heard through its monitor")
            env["SDL_AUDIODRIVER"] = "pulseaudio"
            self.recorder = MonitorRecorder(self.capture_path)
            self.launched_at = self.captured_seconds()
        elif capture:
            # The driver's default pace is real time; a delay of 0 would run the mix as fast as
            # the disk takes it and every clip would end at once.
            env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.capture_path)
            env.pop("SDL_DISKAUDIODELAY", None)
        env.update(env_changes or {})
        for name in unset:
            env.pop(name, None)
        self.stderr_path = os.path.join(self.workdir, "stderr.txt")
        self._stderr = open(self.stderr_path, "wb")
        self.started = time.monotonic()
        self.proc = subprocess.Popen(LAUNCHER + [program, *args], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=self._stderr,
                                     cwd=self.workdir)
        self.window = None
        self.status = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.recorder:
            self.recorder.stop()
        self._stderr.close()
        if exc[0] is None:
            shutil.rmtree(self.workdir, ignore_errors=True)
        else:
            print("program stderr:\n" + self.stderr(), file=sys.stderr)
            print("(capture kept in %s)" % self.workdir, file=sys.stderr)
        return False

    def elapsed(self):
        return time.monotonic() - self.started

    # -- the window ---------------------------------------------------------------------------------
    def find_window(self, timeout=10):
        """Waits for the window with the game's caption; returns its id."""
        deadline = time.monotonic() + timeout * SLOW
        while time.monotonic() < deadline:
            check(self.proc.poll() is None,
                  "the program ended (status %s) before its window appeared" % self.proc.returncode)
            out = subprocess.run(["xdotool", "search", "--name", "^%s$" % CAPTION],
                                 capture_output=True, text=True).stdout.split()
            if out:
                check(len(out) == 1, "%d windows are captioned %r" % (len(out), CAPTION))
                self.window = int(out[0])
                return self.window
            time.sleep(0.02)
        raise Failure("no window captioned %r within %.0f s" % (CAPTION, timeout * SLOW))

    def focus(self):
        """Gives the window the keyboard focus, so key presses (and the mouse, which the game holds
        in relative mode while focused) go to it."""
        if self.window is None:
            self.find_window()
        xdotool("windowfocus", "--sync", self.window)
        deadline = time.monotonic() + 5 * SLOW
        while int(xdotool("getwindowfocus").split()[0]) != self.window:
            check(time.monotonic() < deadline, "the window did not take the keyboard focus")
            time.sleep(0.02)

    def key(self, name, hold=0.08):
        """Presses and releases one key (an X keysym name such as "w", "4", "Prior", "End"). The
        game reads the keyboard's state on each input event, so the key is held long enough for the
        program to see it down."""
        xdotool("keydown", name)
        time.sleep(hold * SLOW)
        xdotool("keyup", name)

    def mouse(self, dx, dy):
        """Relative mouse motion, in pixels (the game's mickeys)."""
        xdotool("mousemove_relative", "--", dx, dy)

    def close(self):
        """Asks the window to close as a window manager does on the player's close command."""
        if self.window is None:
            self.find_window()
        send_close_request(self.window)

    def wait(self, timeout=10, why="after it was asked to end"):
        """Waits for the program to end; returns its exit status."""
        try:
            self.status = self.proc.wait(timeout=timeout * SLOW)
        except subprocess.TimeoutExpired:
            raise Failure("the program was still running %.0f s %s" % (timeout * SLOW, why))
        return self.status

    def close_and_wait(self, timeout=10):
        """Closes the window; returns (exit status, seconds from the request to the end)."""
        asked = time.monotonic()
        self.close()
        status = self.wait(timeout)
        return status, time.monotonic() - asked

    def stderr(self):
        if not self._stderr.closed:
            self._stderr.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def check_clean_exit(self):
        """Status 0 and nothing on stderr but the disk audio driver's notice."""
        check(self.status == 0, "exit status %s, expected 0" % self.status)
        check_no_sanitizer_report(self.stderr())

    # -- what was heard ------------------------------------------------------------------------------
    def captured_seconds(self):
        if not os.path.exists(self.capture_path):
            return 0.0
        return os.path.getsize(self.capture_path) / (CAPTURE_RATE * 2 * 4)

    def record_anew(self):
        """Starts a new recording of the sink's monitor (the old recorder ends with the server it
        recorded from): the capture from here on is a new file, whose time 0 is returned in this
        harness's clock (time.monotonic)."""
        self.recorder.stop()
        self.capture_path = os.path.join(self.workdir, "mix%d.raw" % len(os.listdir(self.workdir)))
        self.recorder = MonitorRecorder(self.capture_path)
        return self.recorder.started

    def capture(self):
        """The whole capture so far as a mono signal at the analysis rate."""
        return load_capture(self.capture_path)

    def wait_for_clip(self, clips, name, after=0.0, timeout=10):
        """Listens to the capture as it grows until `name` is heard starting at or after `after`
        seconds of capture; returns that start. Fails when `timeout` passes first or the program
        ends."""
        deadline = time.monotonic() + timeout * SLOW
        while True:
            check(self.proc.poll() is None,
                  "the program ended (status %s) while waiting to hear %r"
                  % (self.proc.returncode, name))
            start = max(0.0, after - 0.05)
            heard = clips.detect(load_capture(self.capture_path, start), start, names=[name])
            times = [t for t, _ in heard if t >= after]
            if times:
                return times[0]
            if time.monotonic() > deadline:
                raise Failure("%r not heard within %.0f s after %.1f s of capture (%.1f s "
                              "captured); heard before: %s"
                              % (name, timeout * SLOW, after, self.captured_seconds(),
                                 describe(clips.detect(self.capture()))))
            time.sleep(0.25)

    def wait_for_capture(self, seconds, timeout=10):
        """Waits until the capture holds `seconds` of output."""
        deadline = time.monotonic() + timeout * SLOW
        while self.captured_seconds() < seconds:
            check(self.proc.poll() is None, "the program ended (status %s) after %.2f s of output"
                  % (self.proc.returncode, self.captured_seconds()))
            check(time.monotonic() < deadline, "only %.2f s of output after %.0f s"
                  % (self.captured_seconds(), timeout * SLOW))
            time.sleep(0.01)


class MonitorRecorder:
    """Records what the sound server's null sink plays, from its monitor source (KZ_SINK_MONITOR,
    set by scripts/with-sound-server), into a raw file in the capture's format. The sink plays
    silence when nothing plays into it, so the file's length follows the wall clock."""

    def __init__(self, path):
        monitor = os.environ.get("KZ_SINK_MONITOR")
        check(monitor, "no sound server: run under scripts/with-sound-server")
        self._out = open(path, "wb")
        self.started = time.monotonic()
        self.proc = subprocess.Popen(["parecord", "--device=" + monitor, "--raw", "--format=float32le",
                                      "--rate=%d" % CAPTURE_RATE, "--channels=2", "--latency-msec=10"],
                                     stdin=subprocess.DEVNULL, stdout=self._out,
                                     stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 5
        while os.path.getsize(path) == 0:
            check(self.proc.poll() is None, "parecord ended (status %s)" % self.proc.returncode)
            check(time.monotonic() < deadline, "parecord recorded nothing from %s in 5 s" % monitor)
            time.sleep(0.005)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        self.proc.wait()
        self._out.close()


def server_streams():
    """The sound server's playback streams, as pactl reports them (properties included)."""
    result = subprocess.run(["pactl", "--format=json", "list", "sink-inputs"], capture_output=True,
                            text=True, timeout=10)
    check(result.returncode == 0, "pactl failed: %s" % result.stderr.strip())
    return json.loads(result.stdout)


def run(test, args):
    """Runs one test on the program and clips that `args` name; prints how it went and returns the
    exit status (0 passed, 1 failed)."""
    started = time.monotonic()
    try:
        test(args, Clips(args.sounds))
    except Failure as failure:
        print("FAILED %s: %s" % (test.__name__, failure))
        return 1
    print("passed %s in %.1f s" % (test.__name__, time.monotonic() - started))
    return 0

def check_no_sanitizer_report(stderr):
    match = SANITIZER_REPORT.search(stderr)
    check(match is None, "the program's stderr holds a sanitizer report:\n" + stderr)
    check("device not closed" not in stderr,
          "the program ended without closing its OpenAL device:\n" + stderr)


# ---------------------------------------------------------------------------------------------------
# What was heard: the spoken clips found in the capture

# Every clip the game speaks (file names without ".wav"; a name the game asks for in two letter cases,
# "YouHave" and "youhave", "Left" and "left", is one file).
CLIP_NAMES = (
    ["mode", "type", "krushingball", "Tilesmash", "playing", "luck", "level", "left", "launch",
     "badlaunch", "youhave", "1zeru", "noballs", "points", "closing", "speed", "nospeed", "megagrow",
     "stuck", "unstuck", "pointbonus", "cost", "hundred", "thousand", "million"]
    + [str(d) for d in range(10)] + ["%d0" % d for d in range(2, 10)]
    + ["sn1%d" % d for d in range(10)])

# A clip counts as heard where its normalised correlation with the capture reaches this. Measured on
# captures of real play: a clip heard alone scores 0.99, over the sounds of a game 0.6 to 0.93, and
# the game's sounds without speech score at most 0.2 against any clip. A different word spoken over
# a clip may reach 0.6 where it shares sounds ("4" in fourteen), but the true clip scores higher and
# `detect` keeps the better of two matches over one stretch.
THRESHOLD = 0.45

CHUNK = 0.25             # s: pieces of a clip matched on their own
RATE_TOLERANCE = 5e-4    # how far the mixer's rate may be off the file's, relative
LINE_RISE = 4.0          # a spectral line more than this (power ratio) above its neighbourhood is a tone


def resample(signal, rate, new_rate):
    """Band-limited resampling through the spectrum (exact for the whole-signal use here)."""
    n = len(signal)
    m = int(round(n * new_rate / rate))
    if n == 0 or m == 0:
        return np.zeros(0)
    spectrum = np.fft.rfft(signal)
    keep = m // 2 + 1
    if keep <= len(spectrum):
        spectrum = spectrum[:keep]
    else:
        spectrum = np.concatenate([spectrum, np.zeros(keep - len(spectrum), complex)])
    return np.fft.irfft(spectrum, m) * (m / n)


def load_wav(path):
    """A WAV file as mono floats in -1..1 and its rate (8-, 16- or 32-bit PCM)."""
    with wave.open(path, "rb") as w:
        rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        raw = w.readframes(w.getnframes())
    if width == 1:
        samples = (np.frombuffer(raw, np.uint8).astype(float) - 128) / 128
    elif width == 2:
        samples = np.frombuffer(raw, "<i2").astype(float) / 32768
    elif width == 4:
        samples = np.frombuffer(raw, "<i4").astype(float) / 2147483648
    else:
        raise Failure("%s: %d-byte samples are not supported" % (path, width))
    return samples.reshape(-1, channels).mean(axis=1), rate


def write_wav(path, samples, rate):
    """Mono 16-bit PCM from floats in -1..1."""
    pcm = (np.clip(samples, -1, 1) * 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm.tobytes())


def espeak_render(text):
    """`text` as the program's embedded voice speaks it (espeak-ng's default English voice at its
    own rate): mono floats and their rate."""
    lib = ctypes.CDLL(ctypes.util.find_library("espeak-ng") or "libespeak-ng.so.1")
    callback_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(ctypes.c_short), ctypes.c_int,
                                     ctypes.c_void_p)
    chunks = []

    def on_samples(wav, count, _events):
        if wav and count > 0:
            chunks.append(np.ctypeslib.as_array(wav, shape=(count,)).astype(float) / 32768)
        return 0

    keep = callback_type(on_samples)
    rate = lib.espeak_Initialize(2, 0, None, 0)  # AUDIO_OUTPUT_SYNCHRONOUS
    check(rate > 0, "espeak-ng did not initialise")
    lib.espeak_SetVoiceByName(b"en")
    lib.espeak_SetSynthCallback(keep)
    data = text.encode("utf-8") + b"\0"
    lib.espeak_Synth(data, len(data), 0, 0, 0, 1, None, None)  # POS_CHARACTER, espeakCHARS_UTF8
    lib.espeak_Synchronize()
    lib.espeak_Terminate()
    return np.concatenate(chunks) if chunks else np.zeros(0), rate


def load_capture(path, start=0.0):
    """The capture from `start` seconds on, mixed down to mono at the analysis rate. A frame the
    driver is still writing is left out."""
    if path is None or not os.path.exists(path):
        return np.zeros(0)
    frame = 2 * 4
    with open(path, "rb") as f:
        f.seek(int(start * CAPTURE_RATE) * frame)
        data = f.read()
    data = data[:len(data) // frame * frame]
    stereo = np.frombuffer(data, "<f4").astype(float).reshape(-1, 2)
    return resample(stereo.mean(axis=1), CAPTURE_RATE, ANALYSIS_RATE)


def voice_band(freqs):
    """Gain by frequency (Hz) of the band in which clips are matched: the voice's own band. Below it
    lie the game's low hums; above it a fraction of a sample's misalignment turns a match's phase."""
    lo, hi = 150.0, 3000.0
    rise = np.clip((freqs - lo * 0.5) / (lo * 0.5), 0, 1)
    fall = np.clip((hi * 1.2 - freqs) / (hi * 0.2), 0, 1)
    return rise * fall


def line_notch(power, freqs):
    """Gain by frequency that takes out the steady tones of the game (the ball's buzz, the wall's
    column tones, the background hum): in a long stretch of the capture a looping tone is a few
    narrow spectral lines, tens of decibels above its neighbourhood, while speech spreads over the
    band. A line standing more than LINE_RISE above the local level is brought down to it."""
    step = freqs[1] - freqs[0] if len(freqs) > 1 else 1.0
    def smooth(values, hz):  # moving average over about `hz`, cut at the ends
        half = max(0, int(round(hz / step / 2)))
        sums = np.concatenate([[0.0], np.cumsum(values)])
        idx = np.arange(len(values))
        lo, hi = np.maximum(idx - half, 0), np.minimum(idx + half + 1, len(values))
        return (sums[hi] - sums[lo]) / (hi - lo)
    narrow = smooth(power, 0.1) + 1e-20
    local = np.exp(smooth(np.log(narrow), 150.0))
    return np.minimum(1.0, np.sqrt(LINE_RISE * local / narrow))


class Clips:
    """The game's word clips from its sounds folder, ready to be found in a capture."""

    def __init__(self, sounds_dir, names=CLIP_NAMES):
        files = {f.lower(): f for f in os.listdir(sounds_dir)}
        self.templates = {}
        for name in names:
            file = files.get(name.lower() + ".wav")
            check(file is not None, "no clip %r in %s" % (name, sounds_dir))
            samples, rate = load_wav(os.path.join(sounds_dir, file))
            t = resample(samples, rate, ANALYSIS_RATE)
            spectrum = np.fft.rfft(t) * voice_band(np.fft.rfftfreq(len(t), 1 / ANALYSIS_RATE))
            t = np.fft.irfft(spectrum, len(t))
            self.templates[name.lower()] = t / np.linalg.norm(t)

    def duration(self, name):
        return len(self.templates[name.lower()]) / ANALYSIS_RATE

    def prepare(self, signal):
        """The signal's spectrum, band-limited and with the game's steady tones taken out, ready for
        `score`."""
        size = 1 << int(np.ceil(np.log2(2 * max(len(signal), 1))))
        spectrum = np.fft.rfft(signal, size)
        freqs = np.fft.rfftfreq(size, 1 / ANALYSIS_RATE)
        spectrum *= voice_band(freqs) * line_notch(np.abs(spectrum) ** 2, freqs)
        filtered = np.fft.irfft(spectrum, size)[:len(signal)]
        return spectrum, np.concatenate([[0.0], np.cumsum(filtered * filtered)]), len(signal)

    def score(self, prepared, name):
        """Normalised cross-correlation of the clip against every start position of the signal.

        The mixer steps through a clip at a fixed-point rate that may differ from the file's by a few
        parts in ten thousand (OpenAL Soft: 1882/4096 source frames per 48 kHz frame for a 22050 Hz
        file, 2 in 10000 fast), enough to put a long clip's end a millisecond off and ruin a
        waveform match, and a clip's start falls between two analysis samples. So the clip is
        matched in pieces of CHUNK seconds, each free to slide by half a sample and by
        RATE_TOLERANCE of its distance from the clip's start, and the pieces' correlations are
        summed before normalising: a clean hearing still scores about 1."""
        spectrum, energy, n = prepared
        t = self.templates[name.lower()]
        m = len(t)
        if n < m:
            return np.zeros(0)
        positions = n - m + 1
        size = 2 * (len(spectrum) - 1)
        half_sample = np.exp(1j * np.pi * np.fft.rfftfreq(size, 1 / ANALYSIS_RATE) / ANALYSIS_RATE)
        piece = int(CHUNK * ANALYSIS_RATE)
        total = np.zeros(positions)
        for start in range(0, m, piece):
            chunk = t[start:start + piece]
            cross = spectrum * np.conj(np.fft.rfft(chunk, size))
            corr = np.maximum(np.fft.irfft(cross, size)[:n],
                              np.fft.irfft(cross * half_sample, size)[:n])
            slack = 1 + int(np.ceil((start + len(chunk)) * RATE_TOLERANCE))
            # For every clip position k: the piece's best correlation at k + start + d, |d| <= slack.
            total += sliding_max(corr, slack)[start:start + positions]
        local = energy[m:] - energy[:-m]
        # A floor far below any audible speech keeps near-silence from scoring by accident.
        return total / np.sqrt(np.maximum(local, 0) + m * 1e-8)

    def find(self, prepared, name, offset=0.0, threshold=THRESHOLD):
        """Where the clip is heard: [(start in seconds, score)], one per hearing."""
        s = self.score(prepared, name)
        m = len(self.templates[name.lower()])
        hits = []
        for k in np.flatnonzero(s >= threshold):
            if hits and k - hits[-1][0] < m // 2:
                if s[k] > hits[-1][1]:
                    hits[-1] = (k, s[k])
            else:
                hits.append((k, s[k]))
        return [(offset + k / ANALYSIS_RATE, float(v)) for k, v in hits]

    def detect(self, signal, offset=0.0, names=None, threshold=THRESHOLD, scores=False):
        """The clips heard in the signal (starting `offset` seconds into the capture), in order:
        [(start in seconds, clip name)], or with `scores` [(start, name, score)]. Where two
        different clips are found over the same stretch (a word that is part of a longer one), the
        better match stands."""
        prepared = self.prepare(signal)
        found = []
        for name in names or self.templates:
            found += [(t, v, name.lower()) for t, v in self.find(prepared, name, offset, threshold)]
        found.sort(key=lambda f: -f[1])
        kept = []
        for t, v, name in found:
            length = self.duration(name)
            if not any(min(t + length, kt + self.duration(kn)) - max(t, kt)
                       > 0.5 * min(length, self.duration(kn)) for kt, _, kn in kept):
                kept.append((t, v, name))
        kept.sort()
        if scores:
            return [(round(t, 3), name, round(v, 3)) for t, v, name in kept]
        return [(round(t, 3), name) for t, v, name in kept]


def sliding_max(a, half):
    """b[j] = max(a[j - half .. j + half]), the window cut at the ends of a."""
    padded = np.concatenate([np.full(half, -np.inf), a, np.full(half, -np.inf)])
    width, span, run = 2 * half + 1, 1, padded
    while span * 2 <= width:  # run[j] = max(padded[j .. j + 2 span - 1])
        run = np.maximum(run[:-span], run[span:])
        span *= 2
    return np.maximum(run[:len(a)], run[width - span:width - span + len(a)])


def describe(heard):
    return ", ".join("%s@%.2f" % (name, t) for t, name in heard) or "nothing"


def in_order(heard, expected, after=0.0):
    """The times at which `expected` clips are heard one after another (other clips may come
    between them), or None when they are not all heard in that order."""
    times, i = [], 0
    for t, name in heard:
        if i < len(expected) and t >= after and name == expected[i].lower():
            times.append(t)
            i += 1
    return times if i == len(expected) else None
