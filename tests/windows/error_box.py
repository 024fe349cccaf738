#!/usr/bin/env python3
"""Where the Windows program's errors go. Started from a console or with its output captured, a
start-up failure is one line on standard error and status 1, with nothing on screen. Started as
Explorer starts it, a GUI program with no standard error, the same failure is shown in a message
box captioned with the game's name; Enter closes it, the program ends with status 1, and the
temporary file that held the text is gone.

    error_box.py --program PATH.exe        (under wine, with WINEPREFIX and DISPLAY set)"""
import argparse
import glob
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import kz_e2e as kz  # noqa: E402
from kz_e2e import check  # noqa: E402

# A video driver SDL does not have: start-up fails as it does on a machine without a usable display.
FAILING = {"SDL_VIDEODRIVER": "no-such-driver", "SDL_AUDIODRIVER": "dummy"}


def windows_captioned(name):
    out = subprocess.run(["xdotool", "search", "--name", "^%s$" % name], capture_output=True,
                         text=True).stdout
    return [int(w) for w in out.split()]


def temporary_files():
    return glob.glob(os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", "*", "Temp", "kz*.tmp"))


def with_standard_error(program):
    env = dict(os.environ, **FAILING)
    result = subprocess.run(["wine", program], env=env, capture_output=True, text=True, timeout=30)
    lines = [l for l in result.stderr.splitlines() if not l.startswith("ALSA lib")]
    print("with a standard error: status %s, stderr %r" % (result.returncode, lines))
    check(result.returncode == 1, "exit status %s, expected 1" % result.returncode)
    check(len(lines) == 1 and lines[0].startswith("krushing-zeru: "),
          "expected one line of the program's on stderr, got %r" % lines)
    check(windows_captioned(kz.CAPTION) == [], "a window is left open after the program ended")


def without_standard_error(program):
    before = set(temporary_files())
    env = dict(os.environ, **FAILING)
    # `wine start` runs the program as Explorer does: a GUI program is given no standard handles.
    proc = subprocess.Popen(["wine", "start", "/wait", "/unix", program], env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 15
        while not windows_captioned(kz.CAPTION):
            check(proc.poll() is None, "the program ended (status %s) without a message box"
                  % proc.returncode)
            check(time.monotonic() < deadline, "no message box within 15 s")
            time.sleep(0.05)
        box = windows_captioned(kz.CAPTION)[0]
        time.sleep(0.5)
        check(proc.poll() is None, "the program ended while its message box was up")
        kz.xdotool("windowfocus", "--sync", box)
        kz.xdotool("key", "Return")
        status = proc.wait(timeout=10)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    print("without a standard error: a message box, closed with Enter; status %s" % status)
    check(status == 1, "exit status %s, expected 1" % status)
    left = set(temporary_files()) - before
    check(not left, "temporary files left behind: %s" % sorted(left))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    args = parser.parse_args()
    try:
        with_standard_error(args.program)
        without_standard_error(args.program)
    except (kz.Failure, subprocess.TimeoutExpired) as failure:
        print("FAILED error_box: %s" % failure)
        return 1
    print("passed error_box")
    return 0


if __name__ == "__main__":
    sys.exit(main())
