#!/usr/bin/env python3
"""End-to-end tests of the game's voice against a real speech-dispatcher daemon started here (its
own configuration, socket and log in a temporary folder, its espeak-ng module), speaking to the
null sink of the private sound server that scripts/with-sound-server runs these tests beside; and
of the built-in voice, heard in the program's own output. All of it at the menu, where nothing but
speech sounds once "mode" is cut short.

    voice.py --program PATH --sounds DIR TEST"""
import argparse
import os
import signal
import sys
import tempfile
import time

import kz_e2e as kz
import kz_speechd as sd
from e2e import wait_for_sound
from kz_e2e import check

SKIPPED = 77
REFUSAL = "Use your ears man!  I don't really feel like describing the locations of"
FALLBACK_LINE = "the embedded voice speaks from now on"


def at_quiet_menu(game):
    """Focuses the window and cuts "mode" short; returns the capture time from which all is quiet."""
    game.focus()
    game.wait_for_capture(0.3)
    game.key("Escape")
    quiet = game.captured_seconds() + 0.5
    game.wait_for_capture(quiet)
    return quiet


def hold(name):
    kz.xdotool("keydown", name)


def release(name):
    kz.xdotool("keyup", name)


def speechd_sentences(args, clips):
    """Insert's four sentences go to the daemon at the message priority and are heard at the sink in
    order; Page Up, held down meanwhile, is served only after the last one has been heard (the
    synchronous wait returns on the server's end notification, not before)."""
    with sd.SpeechDispatcher() as daemon, kz.Game(args.program, env_changes=daemon.env,
                                                  args=("--voice", "speech-dispatcher")) as game:
        sink = sd.Sink(daemon.dir)
        at_quiet_menu(game)
        before = sink.now()
        game.key("Insert")
        first = sink.wait_sound(before)
        hold("Prior")
        pressed_sink, pressed_capture = sink.now(), game.captured_seconds()
        texts = daemon.wait_spoken(4)
        end = sink.wait_quiet(first, quiet=0.8)
        level = game.wait_for_clip(clips, "level", after=pressed_capture, timeout=10)
        release("Prior")
        level_on_sink = pressed_sink + (level - pressed_capture)
        print("sentences: %s, priorities %s; heard at the sink %.2f..%.2f s; \"level\" began %+.3f s "
              "after the voice's last sound" % (texts, daemon.priorities(), first, end, level_on_sink - end))
        check(texts == ["0", "blocks broken", "128", "blocks left"], "sent %s" % texts)
        check(daemon.priorities() and set(daemon.priorities()) == {2}, "priorities %s, expected message (2)"
              % daemon.priorities())
        check(end - first > 1.5, "only %.2f s of speech at the sink" % (end - first))
        check(level_on_sink > end - 0.1, "Page Up was served %.3f s before the voice fell silent"
              % (end - level_on_sink))
        check(FALLBACK_LINE not in game.stderr(), "fell back:\n" + game.stderr())
        game.close_and_wait()
        game.check_clean_exit()


def speechd_escape_and_close(args, clips):
    """Escape in the middle of Home's first sentence silences the daemon's voice at once, and the
    rest of the status is never sent; the game goes on. A close in the middle of a sentence ends
    the program with status 0, and the voice falls silent with it."""
    with sd.SpeechDispatcher() as daemon, kz.Game(args.program, env_changes=daemon.env,
                                                  args=("--voice", "speech-dispatcher")) as game:
        sink = sd.Sink(daemon.dir)
        at_quiet_menu(game)
        before = sink.now()
        game.key("Home")
        first = sink.wait_sound(before)
        while sink.now() < first + 0.7:
            time.sleep(0.005)
        pressed = sink.instant()
        game.key("Escape", hold=0.05)
        last = sink.wait_quiet(pressed, quiet=1.5)
        print("Escape 0.7 s into the sentence: silent %.3f s after the press" % (last - pressed))
        check(last - pressed < 0.1 * kz.SLOW, "the voice went on %.3f s after Escape" % (last - pressed))
        check(daemon.spoken() == [REFUSAL], "the daemon was sent %s" % daemon.spoken())
        after = game.captured_seconds()
        game.key("Prior")
        game.wait_for_clip(clips, "level", after=after, timeout=5)
        # A close 0.5 s into a sentence.
        before = sink.now()
        game.key("Home")
        first = sink.wait_sound(before)
        while sink.now() < first + 0.5:
            time.sleep(0.005)
        closed = sink.instant()
        status, took = game.close_and_wait(timeout=10)
        last = sink.wait_quiet(closed, quiet=1.0)
        print("closed 0.5 s into a sentence: status %s after %.3f s; the voice fell silent %.3f s after "
              "the close" % (status, took, last - closed))
        game.check_clean_exit()
        check(took < 1.0 * kz.SLOW, "the program took %.2f s to end" % took)
        check(last - closed < 0.2 * kz.SLOW, "the voice went on %.2f s after the close" % (last - closed))


def fell_back_once(game):
    lines = [l for l in game.stderr().splitlines() if FALLBACK_LINE in l]
    check(len(lines) == 1, "expected one line about the fallback on stderr, got:\n" + game.stderr())
    return lines[0]


def speechd_faults(args, clips):
    """No daemon, a daemon killed mid-game, and a daemon that hangs mid-sentence: each time the
    built-in voice speaks from the next sentence on, one line on stderr says so, and nothing waits
    long on the dead server."""
    # No daemon, and autospawn disabled in the player's configuration.
    home = tempfile.mkdtemp(prefix="kz-nospeechd-")
    sd.write_config(os.path.join(home, "speech-dispatcher"), "DisableAutoSpawn\n")
    env = {"XDG_CONFIG_HOME": home, "SPEECHD_ADDRESS": "unix_socket:" + os.path.join(home, "none.sock")}
    with kz.Game(args.program, env_changes=env, args=()) as game:
        at_quiet_menu(game)
        quiet = game.captured_seconds()
        game.key("Insert")
        spoke = wait_for_sound(game, quiet, timeout=3)
        print("no daemon: the built-in voice began %.2f s after the key; %s" % (spoke - quiet, fell_back_once(game)))
        game.close_and_wait()
        game.check_clean_exit()
    # Killed between two statuses.
    with sd.SpeechDispatcher() as daemon, kz.Game(args.program, env_changes=daemon.env, args=()) as game:
        sink = sd.Sink(daemon.dir)
        quiet = at_quiet_menu(game)
        before = sink.now()
        game.key("Insert")
        sink.wait_sound(before)
        sink.wait_quiet(before, quiet=0.8)
        check(not (abs(kz.load_capture(game.capture_path, quiet)) > 0.01).any(),
              "the built-in voice spoke while the daemon did")
        daemon.signal(signal.SIGKILL)
        daemon.proc.wait()
        quiet = game.captured_seconds()
        asked = time.monotonic()
        game.key("Insert")
        spoke = wait_for_sound(game, quiet, timeout=3)
        print("daemon killed: the built-in voice began %.2f s after the key; %s" % (spoke - quiet, fell_back_once(game)))
        game.key("Insert")
        fell_back_once(game)
        game.close_and_wait()
        game.check_clean_exit()
    # Hangs in the middle of Home's first sentence: the rest of the status comes from the built-in
    # voice within about a second.
    with sd.SpeechDispatcher() as daemon, kz.Game(args.program, env_changes=daemon.env, args=()) as game:
        sink = sd.Sink(daemon.dir)
        quiet = at_quiet_menu(game)
        before = sink.now()
        game.key("Home")
        first = sink.wait_sound(before)
        while sink.now() < first + 0.5:
            time.sleep(0.005)
        stopped_at = game.captured_seconds()
        daemon.signal(signal.SIGSTOP)
        spoke = wait_for_sound(game, stopped_at, timeout=5)
        print("daemon hung: the built-in voice took over %.2f s after the hang; %s"
              % (spoke - stopped_at, fell_back_once(game)))
        check(spoke - stopped_at < 1.5 * kz.SLOW, "the game waited %.2f s on the hung daemon" % (spoke - stopped_at))
        status, took = game.close_and_wait()
        print("closed with the daemon still hung: status %s after %.3f s" % (status, took))
        game.check_clean_exit()
        check(took < 1.0 * kz.SLOW, "the program took %.2f s to end" % took)


def embedded_escape_and_close(args, clips):
    """The built-in voice: Escape in the middle of Home's first sentence silences it at once and the
    rest of the status is not spoken; a close mid-sentence ends the program."""
    with kz.Game(args.program) as game:
        quiet = at_quiet_menu(game)
        game.key("Home")
        spoke = wait_for_sound(game, quiet, timeout=5)
        game.wait_for_capture(spoke + 0.7)
        pressed = game.captured_seconds()
        game.key("Escape", hold=0.05)
        game.wait_for_capture(pressed + 2.0)
        x = kz.load_capture(game.capture_path, pressed)
        loud = (abs(x) > 0.01).nonzero()[0]
        last = pressed + (loud[-1] / kz.ANALYSIS_RATE if len(loud) else 0.0)
        print("Escape 0.7 s into the sentence: silent %.3f s after the press" % (last - pressed))
        check(last - pressed < 0.1 * kz.SLOW, "the voice went on %.3f s after Escape" % (last - pressed))
        quiet = game.captured_seconds()
        game.key("Home")
        spoke = wait_for_sound(game, quiet, timeout=5)
        game.wait_for_capture(spoke + 0.5)
        status, took = game.close_and_wait()
        print("closed 0.5 s into a sentence: status %s after %.3f s" % (status, took))
        game.check_clean_exit()
        check(took < 1.0 * kz.SLOW, "the program took %.2f s to end" % took)


TESTS = {f.__name__: f for f in (speechd_sentences, speechd_escape_and_close, speechd_faults,
                                 embedded_escape_and_close)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--sounds", required=True)
    parser.add_argument("test", choices=sorted(TESTS))
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("skipped %s: no X display (scripts/run-tests starts one under Xvfb)" % args.test)
        return SKIPPED
    if args.test.startswith("speechd") and not os.environ.get("KZ_SINK_MONITOR"):
        print("skipped %s: no sound server (run it under scripts/with-sound-server)" % args.test)
        return SKIPPED
    return kz.run(TESTS[args.test], args)


if __name__ == "__main__":
    sys.exit(main())
