#!/usr/bin/env python3
"""The voice's latencies, both voices side by side, heard where a player hears them: at the sound
server's sink (run under scripts/with-sound-server and an X server).

    voice-bench.py PROGRAM TRIALS

For each voice (speech-dispatcher: a daemon of our own on the same sound server; embedded: the
game's own output through SDL's pulseaudio driver), at the menu, TRIALS times: Home is pressed (a
synthetic key event sent straight to the X server), the time to the first audible sample of its
sentence at the sink's monitor is taken; 0.7 s into the sentence Escape is pressed, and the time to
the voice's last audible sample is taken."""
import ctypes
import ctypes.util
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import kz_e2e as kz  # noqa: E402
import kz_speechd as sd  # noqa: E402


class Keys:
    """Key events through the XTest extension, without a process start per key."""

    def __init__(self):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x.XOpenDisplay(None)

    def send(self, name, down):
        code = self.x.XKeysymToKeycode(self.display, self.x.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.display, code, 1 if down else 0, 0)
        self.x.XFlush(self.display)


def trials(game, sink, keys, count):
    starts, cuts = [], []
    for _ in range(count):
        sink.wait_quiet(sink.now(), quiet=0.3)
        pressed = sink.instant()
        keys.send("Home", True)
        first = sink.wait_sound(pressed, timeout=10)
        keys.send("Home", False)
        starts.append(first - pressed)
        while sink.now() < first + 0.7:
            time.sleep(0.002)
        pressed = sink.instant()
        keys.send("Escape", True)
        last = sink.wait_quiet(pressed, quiet=0.5)
        keys.send("Escape", False)
        cuts.append(max(0.0, last - pressed))
    return starts, cuts


def describe(values):
    ms = sorted(v * 1000 for v in values)  # to the 5 ms window in which sound is looked for
    p90 = ms[min(len(ms) - 1, int(round(0.9 * (len(ms) - 1))))]
    return "median %5.1f ms  p90 %5.1f ms  best %5.1f  worst %5.1f" % (statistics.median(ms), p90, ms[0], ms[-1])


def main():
    program, count = os.path.abspath(sys.argv[1]), int(sys.argv[2])
    keys = Keys()
    results = {}
    with sd.SpeechDispatcher() as daemon:
        sink = sd.Sink(daemon.dir)
        for voice, args, env in (("speech-dispatcher", ("--voice", "speech-dispatcher"), daemon.env),
                                 ("embedded", ("--voice", "embedded"), {"SDL_AUDIODRIVER": "pulseaudio"})):
            with kz.Game(program, env_changes=env, capture=False, args=args) as game:
                game.focus()
                time.sleep(0.3)
                keys.send("Escape", True)  # cuts "mode" short
                keys.send("Escape", False)
                results[voice] = trials(game, sink, keys, count)
                game.close_and_wait()
        sink.stop()
    print("%-18s %-62s %s" % ("voice", "status key (Home) to its first sample", "Escape to silence"))
    for voice, (starts, cuts) in results.items():
        print("%-18s %-62s %s" % (voice, describe(starts), describe(cuts)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
