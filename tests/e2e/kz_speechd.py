"""A speech-dispatcher daemon of the test's own, and an ear on the sound server's sink.

Run beside scripts/with-sound-server: the daemon's audio goes to that server's null sink (through
PULSE_SERVER), and `Sink` records the sink's monitor. The daemon keeps its configuration, socket and
log in a temporary folder and speaks through its espeak-ng module; its log (at its most detailed)
tells which texts it sent to the synthesiser, in order, and at which priority it queued them."""
import html
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

import numpy as np

from kz_e2e import Failure, check, SLOW

SINK_RATE = 16000  # Hz, mono float32: the monitor as recorded


def write_config(folder, extra=""):
    """A speech-dispatcher configuration folder: pulse output, the espeak-ng module, full log."""
    os.makedirs(os.path.join(folder, "modules"), exist_ok=True)
    with open(os.path.join(folder, "speechd.conf"), "w") as f:
        f.write('AudioOutputMethod "pulse"\nAddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                'DefaultModule espeak-ng\nLogLevel 5\n' + extra)
    open(os.path.join(folder, "modules", "espeak-ng.conf"), "w").close()


class SpeechDispatcher:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="kz-speechd-")
        self.conf = os.path.join(self.dir, "conf")
        write_config(self.conf)
        self.socket = os.path.join(self.dir, "speechd.sock")
        self.log_path = os.path.join(self.dir, "daemon.log")
        os.makedirs(os.path.join(self.dir, "logs"))
        self._log = open(self.log_path, "wb")
        self.proc = subprocess.Popen(
            ["speech-dispatcher", "--run-single", "-C", self.conf, "-S", self.socket,
             "-c", "unix_socket", "-t", "0", "-L", os.path.join(self.dir, "logs"),
             "-P", os.path.join(self.dir, "pid")],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self._log)
        deadline = time.monotonic() + 10 * SLOW
        while not os.path.exists(self.socket):
            check(self.proc.poll() is None, "speech-dispatcher ended at start:\n" + self.log()[-3000:])
            check(time.monotonic() < deadline, "speech-dispatcher made no socket in 10 s")
            time.sleep(0.02)
        self.env = {"SPEECHD_ADDRESS": "unix_socket:" + self.socket}

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        if exc[0] is None:
            shutil.rmtree(self.dir, ignore_errors=True)
        return False

    def signal(self, sig):
        self.proc.send_signal(sig)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGCONT)
            self.proc.kill()
        self.proc.wait()
        self._log.close()

    def log(self):
        path = os.path.join(self.dir, "logs", "speech-dispatcher.log")
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def spoken(self):
        """The texts sent to the synthesiser, in order."""
        sent = re.findall(r"Command sent to output module: \|<speak>(.*?)</speak>\|", self.log())
        return [html.unescape(re.sub(r'<mark name="[^"]*"/>', "", t)) for t in sent]

    def priorities(self):
        """The priority of every message queued (1 important, 2 message, 3 text, ...)."""
        return [int(p) for p in re.findall(r"Queueing message \|.*?\| with priority (\d+)", self.log(), re.S)]

    def wait_spoken(self, count, timeout=10):
        deadline = time.monotonic() + timeout * SLOW
        while len(self.spoken()) < count:
            check(time.monotonic() < deadline, "the daemon sent %d texts, expected %d: %s"
                  % (len(self.spoken()), count, self.spoken()))
            time.sleep(0.05)
        return self.spoken()


class Sink:
    """The null sink's monitor, recorded from now on. `now()` is the recording's own time axis in
    seconds, read at the moment it is called."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "sink.raw")
        self._offset = None
        self.proc = subprocess.Popen(
            ["parecord", "-d", os.environ["KZ_SINK_MONITOR"], "--raw", "--format=float32le",
             "--rate=%d" % SINK_RATE, "--channels=1", "--latency-msec=5", self.path],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 5 * SLOW
        while self.now() < 0.1:
            check(self.proc.poll() is None, "parecord ended")
            check(time.monotonic() < deadline, "nothing recorded from the sink's monitor")
            time.sleep(0.01)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait()

    def now(self):
        """How much has been recorded, in seconds: the recording's time axis as far as it has
        reached the file, which lags the sink by the recorder's buffering."""
        recorded = os.path.getsize(self.path) / 4 / SINK_RATE if os.path.exists(self.path) else 0.0
        offset = time.monotonic() - recorded
        if recorded > 0 and (self._offset is None or offset < self._offset):
            self._offset = offset
        return recorded

    def instant(self):
        """This moment on the recording's time axis: the monotonic clock less the smallest lag of
        the recording seen so far (every call of `now` refines it)."""
        self.now()
        return time.monotonic() - self._offset

    def samples(self, start=0.0):
        with open(self.path, "rb") as f:
            f.seek(int(start * SINK_RATE) * 4)
            data = f.read()
        return np.frombuffer(data[:len(data) // 4 * 4], "<f4")

    def loud(self, start=0.0, threshold=0.01, window=0.005):
        """Start times of the windows (seconds on the recording's axis) whose peak passes
        `threshold`."""
        x = np.abs(self.samples(start))
        n = int(window * SINK_RATE)
        peaks = x[:len(x) // n * n].reshape(-1, n).max(axis=1) if len(x) >= n else np.zeros(0)
        return start + np.flatnonzero(peaks > threshold) * window

    def wait_sound(self, after, timeout=10):
        """The first audible moment at or after `after`."""
        deadline = time.monotonic() + timeout * SLOW
        while True:
            loud = self.loud(after)
            if len(loud):
                return float(loud[0])
            check(time.monotonic() < deadline, "nothing heard at the sink within %.0f s" % (timeout * SLOW))
            time.sleep(0.002)

    def wait_quiet(self, after, quiet=1.0, timeout=30):
        """Waits until `quiet` seconds have passed without sound; returns the end of the last sound
        after `after` (or `after` when there was none)."""
        deadline = time.monotonic() + timeout * SLOW
        while True:
            loud = self.loud(after)
            last = float(loud[-1]) + 0.005 if len(loud) else after
            if self.now() - last >= quiet:
                return last
            if time.monotonic() > deadline:
                raise Failure("the sink was still sounding after %.0f s" % (timeout * SLOW))
            time.sleep(0.05)
