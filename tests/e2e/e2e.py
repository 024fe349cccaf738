#!/usr/bin/env python3
"""End-to-end tests of the real program: its window under an X server, real key presses, a close
request as a window manager sends it, and what the player heard, read back from the audio output.

    e2e.py --program PATH --sounds DIR TEST

Prints what it checked; exits 1 with the reason when a check fails."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

import kz_e2e as kz
from kz_e2e import check, describe, in_order

MODE_LENGTH = 4.6  # s, the menu prompt clip
SKIPPED = 77  # CTest's SKIP_RETURN_CODE for these tests


def expect_order(heard, expected, after=0.0):
    times = in_order(heard, expected, after)
    check(times is not None, "expected %s in that order after %.2f s; heard %s"
          % (", ".join(expected), after, describe(heard)))
    return times


def detector(args, clips):
    """The clip detector on a mix whose truth is known: the game's own clips, played a little off
    their rate as the mixer does and at arbitrary sub-sample offsets, over the steady tones of a
    game in progress (the ball's buzz, the paddle's slide, the column tones, the background hum) at
    twice the speech's loudness. Words that share sounds follow one another ("4" and fourteen,
    ninety and nineteen)."""
    rate = kz.ANALYSIS_RATE
    rng = np.random.default_rng(7)
    sounds = {f.lower(): os.path.join(args.sounds, f) for f in os.listdir(args.sounds)}

    def played(file, speed=1.0, seconds=None):
        samples, file_rate = kz.load_wav(sounds[file.lower()])
        out = kz.resample(samples, file_rate * speed * 1.000213, rate)
        if seconds is not None:
            out = np.resize(out, int(seconds * rate))  # looped
        return out

    length = 24.0
    noise = np.zeros(int(length * rate))
    noise += 10 ** (-1500 / 2000) * sum(played("layer%d.wav" % (1 + c % 8), 1, length)
                                        for c in range(16)) / 4
    noise += played("zeru.wav", 10000 / 22050, length)
    noise += played("paddleslide.wav", 1, length)
    noise += 10 ** (-3000 / 2000) * played("background.wav", 1, length)
    script = ["youhave", "4", "left", "sn14", "playing", "9", "luck", "90", "sn19", "level", "1",
              "youhave", "5", "points", "launch", "0", "type"]
    speech = np.zeros_like(noise)
    truth, t = [], 0.7
    for name in script:
        clip = played(name + ".wav")
        start = t + rng.uniform(0, 1.0 / rate)  # between two analysis samples
        k = int(start * rate)
        speech[k:k + len(clip)] += clip[:len(speech) - k]
        truth.append((round(k / rate, 3), name))
        t += len(clip) / rate + rng.uniform(0.05, 0.4)
    check(t < length, "detector script longer than its mix")
    ratio = np.sqrt(np.mean(noise ** 2) / np.mean(speech[speech != 0] ** 2))
    noise *= 2.0 / ratio
    heard = clips.detect(speech + noise, scores=True)
    print("truth:", describe(truth))
    print("heard:", ", ".join("%s@%.3f (%.2f)" % (n, t, v) for t, n, v in heard))
    names = [n for _, n, _ in heard]
    check(names == script, "the detector heard %s, expected %s" % (names, script))
    worst = max(abs(h[0] - w[0]) for h, w in zip(heard, truth))
    check(worst <= 0.01, "a clip was placed %.3f s off its true start" % worst)
    silence = clips.detect(noise)
    check(silence == [], "the detector heard clips in the game's tones alone: %s" % describe(silence))


def startup(args, clips):
    """Start-up: the window is found by its caption, the menu prompt is heard at once, and a close
    request after it ends the program with status 0."""
    with kz.Game(args.program) as game:
        game.find_window()
        print("window found %.2f s after launch" % game.elapsed())
        game.wait_for_capture(MODE_LENGTH + 0.8, timeout=15)
        heard = clips.detect(game.capture())
        print("heard:", describe(heard))
        check(heard and heard[0][1] == "mode", "the first clip heard is not \"mode\": %s"
              % describe(heard))
        check(heard[0][0] < 1.0, "\"mode\" began %.2f s into the output" % heard[0][0])
        status, took = game.close_and_wait()
        print("closed: status %s after %.3f s" % (status, took))
        game.check_clean_exit()


def close_during_prompt(args, clips):
    """A close request while "mode" is still being spoken ends the program at once with status 0."""
    with kz.Game(args.program) as game:
        game.find_window()
        game.wait_for_capture(1.0, timeout=10)
        status, took = game.close_and_wait()
        heard_for = game.captured_seconds()
        print("closed at 1 s of output: status %s after %.3f s; %.2f s of output in all"
              % (status, took, heard_for))
        game.check_clean_exit()
        check(took < 1.5 * kz.SLOW, "the program took %.2f s to end after the close request" % took)
        check(heard_for < MODE_LENGTH - 1.0,
              "the output ran %.2f s: the prompt was played on after the close" % heard_for)
        began = wait_for_sound(game, 0.0, timeout=1)
        check(began < 0.2, "the prompt was not playing when the close came (sound from %.2f s)"
              % began)


def no_display(args, clips):
    """With no display to open the program says so in one line on stderr and ends with status 1."""
    with kz.Game(args.program, env_changes={"SDL_AUDIODRIVER": "dummy"},
                 unset=("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"), capture=False) as game:
        status = game.wait(timeout=10, why="after it started with no display to open")
        err = game.stderr()
        print("status %s, stderr: %r" % (status, err))
        kz.check_no_sanitizer_report(err)
        lines = [l for l in err.splitlines() if not l.startswith("ALSA lib")]
        check(status == 1, "exit status %s, expected 1" % status)
        check(len(lines) == 1, "stderr holds %d lines, expected one:\n%s" % (len(lines), err))


def no_sound_card(args, clips):
    """An audio driver that cannot open leaves the game running silently; a close ends it."""
    for driver in ("alsa", "no-such-driver"):
        with kz.Game(args.program, env_changes={"SDL_AUDIODRIVER": driver, "AUDIODEV": "hw:99"},
                     capture=False) as game:
            game.find_window()
            time.sleep(1.0 * kz.SLOW)
            check(game.proc.poll() is None, "with SDL_AUDIODRIVER=%s the program ended (status %s)"
                  % (driver, game.proc.returncode))
            status, took = game.close_and_wait()
            print("SDL_AUDIODRIVER=%s: running, closed with status %s after %.3f s"
                  % (driver, status, took))
            game.check_clean_exit()


def start_launch_game(game, clips, digit):
    """At the menu: W while "mode" plays, then the digit after "type". Returns the clips heard up
    to "launch", which ends the game's start."""
    game.focus()
    game.wait_for_capture(0.3)
    game.key("w")
    after_type = game.wait_for_clip(clips, "type", timeout=10)
    game.key(digit)
    launch = game.wait_for_clip(clips, "launch", after=after_type, timeout=30)
    game.wait_for_capture(launch + clips.duration("launch") + 0.2)
    return clips.detect(game.capture())


def menu(args, clips):
    """W then 4 at the menu: the launch style is chosen, then game type 4 starts."""
    with kz.Game(args.program) as game:
        heard = start_launch_game(game, clips, "4")
        print("heard:", describe(heard))
        times = expect_order(heard, ["krushingball", "type", "playing", "4", "luck", "launch"])
        print("game started %.2f s into the output" % times[2])
        game.close_and_wait()
        game.check_clean_exit()


def ball_loss(args, clips):
    """A real game in which a ball is lost. In the launch style the Up arrow launches the waiting
    ball; unwound, it leaves with the least speed, turns back before the far wall still off the
    court, and at the near wall is judged by the side position the ball had before its launch,
    which lies in the hole: the ball is lost, and "you have 4 left, launch" is spoken."""
    with kz.Game(args.program) as game:
        start_launch_game(game, clips, "9")
        launched = game.captured_seconds()
        game.key("Up")
        began = time.monotonic()
        said = game.wait_for_clip(clips, "youhave", after=launched, timeout=90)
        print("ball lost: \"youhave\" %.1f s after the launch (%.1f s of waiting)"
              % (said - launched, time.monotonic() - began))
        game.wait_for_capture(said + 3.0, timeout=10)
        heard = clips.detect(game.capture())
        print("heard:", describe(heard))
        expect_order(heard, ["youhave", "4", "left", "launch"], after=launched)
        game.close_and_wait()
        game.check_clean_exit()


def status_keys(args, clips):
    """The status keys in play: Page Up says the level, Page Down the balls left, End the score."""
    with kz.Game(args.program) as game:
        start_launch_game(game, clips, "2")
        for key, expected in (("Prior", ["level", "1"]), ("Next", ["youhave", "5", "left"]),
                              ("End", ["youhave", "0"])):
            pressed = game.captured_seconds()
            game.key(key)
            game.wait_for_clip(clips, expected[-1], after=pressed, timeout=15)
            game.wait_for_capture(game.captured_seconds() + 0.3)
            heard = clips.detect(kz.load_capture(game.capture_path, pressed), pressed)
            print("%s: %s" % (key, describe(heard)))
            check([n for _, n in heard] == expected, "%s: heard %s, expected %s"
                  % (key, describe(heard), ", ".join(expected)))
        game.close_and_wait()
        game.check_clean_exit()


def close_while_speaking(args, clips):
    """Closing the window in the middle of speech ends the program cleanly and at once: during a
    number, during the lost ball's announcement, and in the middle of a sentence of the voice (whose
    wait serves no other event)."""
    with kz.Game(args.program) as game:  # during a number: the level's "1" follows "level"
        start_launch_game(game, clips, "3")
        pressed = game.captured_seconds()
        game.key("Prior")
        said = game.wait_for_clip(clips, "level", after=pressed, timeout=15)
        game.wait_for_capture(said + clips.duration("level") + 0.15)
        status, took = game.close_and_wait()
        print("closed during the level's number: status %s after %.3f s" % (status, took))
        game.check_clean_exit()
        check(took < 1.5 * kz.SLOW, "the program took %.2f s to end after the close" % took)
    with kz.Game(args.program) as game:  # during the loss announcement
        start_launch_game(game, clips, "9")
        launched = game.captured_seconds()
        game.key("Up")
        said = game.wait_for_clip(clips, "youhave", after=launched, timeout=90)
        game.wait_for_capture(said + clips.duration("youhave") + 0.1)
        status, took = game.close_and_wait()
        print("closed during \"youhave 4 left\": status %s after %.3f s" % (status, took))
        game.check_clean_exit()
        check(took < 1.5 * kz.SLOW, "the program took %.2f s to end after the close" % took)
    for key in ("Insert", "Home"):  # during the voice, at the menu, where all is quiet but speech
        with kz.Game(args.program) as game:
            game.focus()
            game.wait_for_capture(0.3)
            game.key("Escape")  # cuts "mode" short
            quiet = game.captured_seconds() + 0.5
            game.wait_for_capture(quiet)
            game.key(key)
            speaking = wait_for_sound(game, quiet, timeout=10)
            game.wait_for_capture(speaking + 0.5)
            status, took = game.close_and_wait(timeout=30)
            print("%s: the voice began %.2f s after the key; closed 0.5 s into it: status %s "
                  "after %.3f s" % (key, speaking - quiet, status, took))
            game.check_clean_exit()
            check(took < 1.5 * kz.SLOW, "the program took %.2f s to end after the close" % took)


def missing_sound(args, clips):
    """A resident sound file missing: stderr names it and the folder searched, and after "mode" the
    voice says which file is missing, so that a player who cannot see the terminal learns why the
    keys do nothing."""
    home = tempfile.mkdtemp(prefix="kz-e2e-missing-")
    try:
        # The program reads the sounds beside itself: a copy of it beside a folder lacking Zeru.wav.
        program = os.path.join(home, os.path.basename(args.program))
        shutil.copy2(args.program, program)
        sounds = os.path.join(home, "sounds")
        os.mkdir(sounds)
        for name in os.listdir(args.sounds):
            if name.lower() != "zeru.wav":
                os.symlink(os.path.abspath(os.path.join(args.sounds, name)), os.path.join(sounds, name))
        sentence = "A sound file is missing or cannot be read: Zeru.wav."
        kz.write_wav(os.path.join(home, "message.wav"), *kz.espeak_render(sentence))
        message = kz.Clips(home, names=["message"])
        with kz.Game(program) as game:
            game.find_window()
            mode = game.wait_for_clip(clips, "mode", timeout=10)
            said = game.wait_for_clip(message, "message", after=mode + MODE_LENGTH - 0.5, timeout=20)
            print("\"mode\" at %.2f s, the missing file said at %.2f s" % (mode, said))
            err = game.stderr()
            check("Zeru.wav" in err and sounds in err,
                  "stderr does not name the file and the folder: %r" % err)
            game.close_and_wait()
            game.check_clean_exit()
    finally:
        shutil.rmtree(home, ignore_errors=True)


def own_streams(game):
    return [s for s in kz.server_streams() if s["properties"].get("application.process.id") == str(game.proc.pid)]


def server_play(args, clips):
    """On a sound server, as on a desktop: the program is listed there as the game ("Krushing
    Zeru", a stream of the game role), "mode" reaches the sink within a second of the launch, the
    output rests once the menu is said, and W then 4 start a game, heard at the sink."""
    with kz.Game(args.program, server=True) as game:
        mode = game.wait_for_clip(clips, "mode", timeout=10)
        print("\"mode\" heard at the sink %.3f s after the launch" % (mode - game.launched_at))
        check(mode - game.launched_at < 1.0 * kz.SLOW,
              "\"mode\" began %.2f s after the launch" % (mode - game.launched_at))
        streams = own_streams(game)
        check(len(streams) == 1, "the program has %d streams on the server" % len(streams))
        props = streams[0]["properties"]
        print("stream: %s / %s, role %s; buffer %.1f ms, sink %.1f ms"
              % (props.get("application.name"), props.get("media.name"), props.get("media.role"),
                 streams[0]["buffer_latency_usec"] / 1000, streams[0]["sink_latency_usec"] / 1000))
        check(props.get("application.name") == "Krushing Zeru",
              "the server lists the program as %r" % props.get("application.name"))
        check(props.get("media.role") == "game", "the stream's role is %r" % props.get("media.role"))
        # The menu said, nothing plays: the output rests, its stream gone from the server, and the
        # keys below open it again.
        deadline = time.monotonic() + 20 * kz.SLOW
        while own_streams(game) and time.monotonic() < deadline:
            time.sleep(0.2)
        check(not own_streams(game), "the program kept its stream with nothing to play")
        print("the output rested %.1f s after the launch" % (time.monotonic() - game.launched_at))
        heard = start_launch_game(game, clips, "4")
        print("heard:", describe(heard))
        # The game's start, not every word of the menu ("mode" was heard above): at this buffer
        # size a loaded machine, or the sanitizers' slowdown, may let the stream underrun for a
        # few milliseconds, and a clipped word may then match a shorter one better.
        expect_order(heard, ["playing", "luck", "launch"])
        game.close_and_wait()
        game.check_clean_exit()


def server_restart(args, clips):
    """The sound server killed in the middle of a game and started again. Meanwhile the game goes
    on in silence: the Up arrow launches the waiting ball, which (unwound) is lost some seconds
    later. The program connects again by itself, is heard within 2 s of the server's return, and
    the same game goes on: the lost ball is announced with 4 balls left."""
    restart = os.environ.get("KZ_SOUND_SERVER_RESTART")
    check(restart, "no sound server: run under scripts/with-sound-server")
    with kz.Game(args.program, server=True) as game:
        start_launch_game(game, clips, "4")
        try:
            check(subprocess.run([restart, "stop"]).returncode == 0, "the server would not stop")
            game.key("Up")
            time.sleep(1.5)
            check(game.proc.poll() is None,
                  "the program ended (status %s) when the server died" % game.proc.returncode)
        finally:
            check(subprocess.run([restart, "start"]).returncode == 0, "the server would not start")
        back = time.monotonic()
        recording = game.record_anew()
        heard_at = recording + wait_for_sound(game, 0.0, timeout=10)
        print("heard again %.3f s after the server's return" % (heard_at - back))
        check(heard_at - back < 2.0, "heard again only %.2f s after the server's return"
              % (heard_at - back))
        game.wait_for_clip(clips, "launch", timeout=60)
        heard = clips.detect(game.capture())
        print("heard after the return:", describe(heard))
        expect_order(heard, ["youhave", "4", "left", "launch"])
        game.close_and_wait()
        game.check_clean_exit()
        err = game.stderr()
        check("is gone" in err and "is back" in err, "the program did not report the loss and "
              "the return of its output:\n" + err)


def wait_for_sound(game, after, timeout):
    """The first moment after `after` seconds of output at which anything is audible."""
    deadline = time.monotonic() + timeout * kz.SLOW
    while True:
        x = kz.load_capture(game.capture_path, after)
        loud = np.flatnonzero(np.abs(x) > 0.01)
        if len(loud):
            return after + loud[0] / kz.ANALYSIS_RATE
        check(time.monotonic() < deadline, "nothing audible within %.0f s" % (timeout * kz.SLOW))
        check(game.proc.poll() is None, "the program ended (status %s)" % game.proc.returncode)
        time.sleep(0.05)


TESTS = {f.__name__: f for f in (detector, startup, close_during_prompt, no_display,
                                 no_sound_card, menu, ball_loss, status_keys,
                                 close_while_speaking, missing_sound, server_play,
                                 server_restart)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--sounds", required=True)
    parser.add_argument("test", choices=sorted(TESTS))
    args = parser.parse_args()
    if args.test not in ("detector", "no_display") and not os.environ.get("DISPLAY"):
        print("skipped %s: no X display (scripts/run-tests starts one under Xvfb)" % args.test)
        return SKIPPED
    if args.test.startswith("server_") and not os.environ.get("KZ_SINK_MONITOR"):
        print("skipped %s: no sound server (scripts/run-tests starts one with "
              "scripts/with-sound-server)" % args.test)
        return SKIPPED
    return kz.run(TESTS[args.test], args)


if __name__ == "__main__":
    sys.exit(main())
