#!/usr/bin/env python3
"""Benchmarks of the real program through a sound server, as a player's desktop runs it.

    sound-bench.py BUILD_DIR [TRIALS]

Needs an X server (DISPLAY) and the sound server of scripts/with-sound-server (KZ_SINK_MONITOR);
scripts/run-bench provides both. Prints, each as the median and p99 over TRIALS (default 50):

  - key to ear: from a key press reaching the X server to the first sample of the sound it starts,
    at the null sink: a zone key (N) striking the ball waiting at the centre (classic style), the
    Up arrow launching the waiting ball (launch style), a status key (Page Up: "level");
  - launch to the first audible sample of "mode";
  - the CPU of the game's process idle at the menu, and in play (the ball moving, the wall sounding);

and beside them the floor of this machine, measured in the same run: a bare loop sleeping to each
64 Hz tick (its CPU and wake-up lateness), and a bare SDL program that opens a window and an audio
device as the game does and sounds a tone at each key press (its key to ear and idle CPU).

How the time of a sample is known: the monitor is read as it arrives, each read stamped with the
clock; the null sink plays in real time, so sample n was played at t0 + n / 48000, where t0 is the
earliest stamp less the samples before it (a read can only come late, never early). That is the
moment the server mixed the sample into its sink: a sound card's own buffer would come on top.
Key presses go through the XTEST extension (as xdotool's do), stamped when the X server has
taken them."""
import ctypes
import ctypes.util
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import kz_e2e as kz  # noqa: E402  the end-to-end tests' clip detector and WAV reader

RATE = 48000
AUDIBLE = 0.001  # -60 dBFS


# ---------------------------------------------------------------------------------------------------
# The sink's monitor, with the time of every sample

class Monitor:
    def __init__(self):
        self.proc = subprocess.Popen(
            ["parecord", "--device=" + os.environ["KZ_SINK_MONITOR"], "--raw", "--format=float32le",
             "--rate=%d" % RATE, "--channels=2", "--latency-msec=1"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.chunks = []
        self.frames = 0
        self.t0 = float("inf")
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()
        deadline = time.monotonic() + 5
        while self.frames == 0:
            if time.monotonic() > deadline:
                raise RuntimeError("nothing recorded from the sink's monitor")
            time.sleep(0.002)

    def _read(self):
        fd = self.proc.stdout.fileno()
        pending = b""
        while True:
            data = os.read(fd, 1 << 16)
            now = time.monotonic()
            if not data:
                return
            data = pending + data
            usable = len(data) // 8 * 8
            pending = data[usable:]
            block = np.frombuffer(data[:usable], "<f4").reshape(-1, 2).mean(axis=1)
            with self.lock:
                self.chunks.append(block)
                self.frames += len(block)
                self.t0 = min(self.t0, now - self.frames / RATE)

    def stop(self):
        self.proc.terminate()
        self.proc.wait()

    def time_of(self, frame):
        return self.t0 + frame / RATE

    def frame_at(self, t):
        return int(round((t - self.t0) * RATE))

    def samples(self, start, end):
        """Mono samples [start, end) (frames), as far as recorded."""
        with self.lock:
            if len(self.chunks) > 1:
                self.chunks = [np.concatenate(self.chunks)]
            whole = self.chunks[0] if self.chunks else np.zeros(0)
        return whole[max(0, start):max(0, end)]

    def wait_until(self, t):
        """Waits until the samples played by monotonic time t are in."""
        while self.time_of(self.frames) < t + 0.005:
            time.sleep(0.002)

    def first_audible(self, after, timeout):
        """The time of the first audible sample played at or after monotonic time `after`."""
        deadline = after + timeout
        start = self.frame_at(after)
        while True:
            now_frames = self.frames
            x = self.samples(start, now_frames)
            loud = np.flatnonzero(np.abs(x) > AUDIBLE)
            if len(loud):
                return self.time_of(start + loud[0])
            if time.monotonic() > deadline:
                return None
            start = max(start, now_frames - 1)
            time.sleep(0.002)

    def wait_for_clip(self, clips, name, after, timeout, program=None):
        """Waits for a spoken clip to be heard whole, starting after monotonic time `after`;
        returns the time its end was played, or None (also once `program` has ended)."""
        deadline = time.monotonic() + timeout
        start = self.frame_at(after)
        while time.monotonic() < deadline and (program is None or program.running()):
            x = kz.resample(self.samples(start, self.frames), RATE, kz.ANALYSIS_RATE)
            heard = clips.detect(x, names=[name])
            if heard:
                return self.time_of(start + int(heard[0][0] * RATE)) + clips.duration(name)
            time.sleep(0.1)
        return None


def onset(monitor, template, lead, key_time, window=0.5):
    """Where `template` (mono, 48 kHz; its sound starts `lead` samples in) begins in the monitor
    after the key: (seconds from the key to the sound's first sample, match score 0..1)."""
    monitor.wait_until(key_time + window + len(template) / RATE)
    start = monitor.frame_at(key_time) - RATE // 500  # 2 ms before the key, for a late stamp
    x = monitor.samples(start, start + int(window * RATE) + len(template))
    m = len(template)
    if len(x) < m:
        return None, 0.0
    size = 1 << int(np.ceil(np.log2(len(x) + m)))
    corr = np.fft.irfft(np.fft.rfft(x, size) * np.conj(np.fft.rfft(template, size)), size)[:len(x) - m + 1]
    energy = np.concatenate([[0.0], np.cumsum(x * x)])
    local = np.sqrt(np.maximum(energy[m:] - energy[:-m], 1e-12))
    score = corr / (local * np.linalg.norm(template))
    k = int(np.argmax(score))
    return monitor.time_of(start + k - lead) - key_time, float(score[k])


def template(sounds, name, rate_played=None, seconds=0.06):
    """The first `seconds` of a sound file's sound as the mixer plays it (at `rate_played` Hz, else
    its own rate), at 48 kHz; and how many samples of silence lead into it."""
    files = {f.lower(): f for f in os.listdir(sounds)}
    samples, rate = kz.load_wav(os.path.join(sounds, files[name.lower()]))
    out = kz.resample(samples, rate_played or rate, RATE)
    lead = int(np.flatnonzero(np.abs(out) > AUDIBLE)[0])
    return out[lead:lead + int(seconds * RATE)], lead


# ---------------------------------------------------------------------------------------------------
# Keys through XTEST, stamped when the X server has them

class Keyboard:
    def __init__(self):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open the X display")

    def _event(self, name, down):
        code = self.x.XKeysymToKeycode(self.display, self.x.XStringToKeysym(name.encode()))
        before = time.monotonic()
        self.xtst.XTestFakeKeyEvent(self.display, code, 1 if down else 0, 0)
        self.x.XSync(self.display, 0)
        return (before + time.monotonic()) / 2

    def press(self, name, hold=0.08):
        """Presses and releases a key; returns when the press reached the X server. The game reads
        the keyboard's state when it turns its input, so a key is held long enough to be seen."""
        t = self._event(name, True)
        time.sleep(hold)
        self._event(name, False)
        return t


# ---------------------------------------------------------------------------------------------------
# Programs

class Program:
    def __init__(self, argv, caption=None):
        self.workdir = tempfile.mkdtemp(prefix="kz-bench-")
        env = dict(os.environ, SDL_AUDIODRIVER="pulseaudio")
        self.launched = time.monotonic()
        self.proc = subprocess.Popen(argv, env=env, cwd=self.workdir, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if caption:
            self.focus(caption)

    def focus(self, caption):
        deadline = time.monotonic() + 10
        while True:
            out = subprocess.run(["xdotool", "search", "--name", "^%s$" % caption],
                                 capture_output=True, text=True).stdout.split()
            if out:
                break
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise RuntimeError("no window %r" % caption)
            time.sleep(0.02)
        kz.xdotool("windowfocus", "--sync", out[0])

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def cpu_percent(self, seconds):
        before, t = self.cpu_seconds(), time.monotonic()
        time.sleep(seconds)
        return (self.cpu_seconds() - before) / (time.monotonic() - t) * 100

    def running(self):
        return self.proc.poll() is None

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()
        subprocess.run(["rm", "-rf", self.workdir])


# ---------------------------------------------------------------------------------------------------
# Figures

def summary(values):
    """median and p99 (nearest rank) in ms."""
    v = sorted(values)
    if not v:
        return "no trials"
    p99 = v[min(len(v) - 1, int(np.ceil(0.99 * len(v))) - 1)]
    return "median %.1f ms, p99 %.1f ms" % (v[len(v) // 2] * 1000, p99 * 1000)


DEBUG = os.environ.get("KZ_BENCH_DEBUG")


def counted(results, what, latency, score, least_score=0.45):
    """Counts a trial whose sound was found. A sound heard over the game's own (the ball's buzz, the
    wall's tones) matched its file at 0.45 to 0.95 in the runs so far; a stretch without it at 0.1
    to 0.4."""
    if DEBUG:
        print("%s: %s ms, match %.2f" % (what, None if latency is None else round(latency * 1000, 2), score))
    if latency is not None and score >= least_score:
        results.append(latency)


def key_trials(monitor, keyboard, key, tmpl, lead, trials, gap, results):
    for _ in range(trials):
        t = keyboard.press(key)
        counted(results, key, *onset(monitor, tmpl, lead, t))
        time.sleep(gap)


def main():
    build, trials = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 50
    program = os.path.join(os.path.abspath(build), "krushing-zeru")
    bare = os.path.join(os.path.abspath(build), "bench", "kz_bare_loop")
    sounds = os.path.join(os.path.abspath(build), "sounds")
    clips = kz.Clips(sounds)
    keyboard = Keyboard()
    print("%d trials each; sound server: %s" % (trials, os.environ.get("PULSE_SERVER")))

    # The floor: a bare 64 Hz sleep loop, then a bare SDL window and audio device.
    out = subprocess.run([bare, "sleep", "10"], capture_output=True, text=True).stdout.split()
    sleep_cpu, sleep_p50, sleep_p99 = float(out[1]), float(out[4]), float(out[7])
    monitor = Monitor()
    floor = []
    p = Program([bare, "sdl"], caption="Bare loop")
    time.sleep(0.5)
    tone = np.where((np.arange(int(0.02 * RATE)) // 24) % 2 == 0, 0.5, -0.5)
    key_trials(monitor, keyboard, "a", tone, 0, trials, 0.1, floor)
    bare_idle = p.cpu_percent(10)
    p.stop()
    monitor.stop()

    # Each trial is a launch of the program, as a player starts a game: launch to "mode", then a
    # game. In the classic style the status key (Page Up: "level") is pressed, then the zone key N
    # strikes the ball waiting at the centre; in the launch style the Up arrow launches the waiting
    # ball unwound (at 10000 Hz; its launch sound, a slow swell, plays at a quarter of that and is
    # matched over its first 2.5 s, which places its first sample exactly).
    level, level_lead = template(sounds, "level.wav", seconds=0.2)
    paddle, paddle_lead = template(sounds, "paddle.wav", seconds=0.2)
    launch, launch_lead = template(sounds, "zeru launched.wav", 10000 / 4, seconds=2.5)
    to_mode, status, zone, up = [], [], [], []
    play = None
    for style in ["s"] * trials + ["w"] * trials:
        monitor = Monitor()
        p = Program([program], caption="Krushing Zeru")
        heard = monitor.first_audible(p.launched, 5)
        if heard is not None:
            to_mode.append(heard - p.launched)
        t = keyboard.press(style)
        monitor.wait_for_clip(clips, "type", t, 10, p)
        t = keyboard.press("4")
        if style == "s":
            if monitor.wait_for_clip(clips, "luck", t, 15, p) is not None:
                time.sleep(1.0)  # the wall's sweep
                t = keyboard.press("Prior")
                counted(status, "Page Up", *onset(monitor, level, level_lead, t))
                time.sleep(1.2)
                t = keyboard.press("n")
                counted(zone, "N", *onset(monitor, paddle, paddle_lead, t))
                if play is None:  # the ball moving, the wall sounding
                    play = p.cpu_percent(10)
        elif monitor.wait_for_clip(clips, "launch", t, 20, p) is not None:
            time.sleep(0.3)
            t = keyboard.press("Up")
            # The swell starts softly under the waiting ball's buzz: its match scores lower.
            counted(up, "Up", *onset(monitor, launch, launch_lead, t), least_score=0.4)
        p.stop()
        monitor.stop()

    # Idle at the menu once "mode" is spoken (the output rests from 3 s after the last sound).
    p = Program([program])
    time.sleep(7)
    idle = p.cpu_percent(10)
    p.stop()

    # The first key at the menu once the output rests: its device opens again first.
    rested = []
    for _ in range(max(10, trials // 5)):
        monitor = Monitor()
        p = Program([program], caption="Krushing Zeru")
        time.sleep(8)
        t = keyboard.press("s")
        heard = monitor.first_audible(t, 2)
        if heard is not None:
            rested.append(heard - t)
        p.stop()
        monitor.stop()

    print("key to ear (targets: median < 15 ms, p99 < 25 ms), %d trials each:" % trials)
    print("  zone key N on the waiting ball:   %s (%d heard)" % (summary(zone), len(zone)))
    print("  Up arrow launching the ball:      %s (%d heard)" % (summary(up), len(up)))
    print("  status key Page Up (\"level\"):     %s (%d heard)" % (summary(status), len(status)))
    print("  floor, a bare SDL program's tone: %s (%d heard)" % (summary(floor), len(floor)))
    print("  key S at the menu, the output rested: %s (%d heard)" % (summary(rested), len(rested)))
    print("launch to the first audible sample of \"mode\" (target < 100 ms): %s (%d of %d launches)"
          % (summary(to_mode), len(to_mode), 2 * trials))
    print("CPU of the game's process (targets: idle < 1%, play < 2% of a core):")
    print("  idle at the menu: %.2f%%;  in play: %.2f%%" % (idle, play or float("nan")))
    print("  floor: a bare SDL program with its audio device open %.2f%%; a bare 64 Hz sleep loop "
          "%.3f%% (its wake-up lateness p50 %.3f ms, p99 %.3f ms)" % (bare_idle, sleep_cpu, sleep_p50, sleep_p99))
    return 0


if __name__ == "__main__":
    sys.exit(main())
