#!/usr/bin/env python3
"""The embedded voice of the Windows program, speaking from the voice data packed beside it: at the
menu, after Escape has cut "mode" short, Insert has the voice say the blocks broken and left. What
is heard is speech from the voice, not a recorded clip; a close then ends the program with status 0.

    voice.py --program PATH.exe --sounds DIR     (under wine, with WINEPREFIX and DISPLAY set)"""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e  # noqa: E402
import kz_e2e as kz  # noqa: E402
from kz_e2e import check, describe  # noqa: E402

# Nothing else sounds at the menu once "mode" is cut, so a recorded clip played here would score as a
# clip heard alone, 0.99. The voice's own words are the same engine's in another voice and pace: its
# "twenty" reaches 0.46 against the recorded "twenty", above the detector's threshold for clips heard
# over play.
PLAYED_ALONE = 0.8


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--sounds", required=True)
    args = parser.parse_args()
    clips = kz.Clips(args.sounds)
    try:
        with kz.Game(args.program) as game:
            game.focus()
            game.wait_for_capture(0.3)
            game.key("Escape")  # cuts "mode" short
            cut = game.captured_seconds() + 0.3
            game.wait_for_capture(cut + 0.5)
            pressed = game.captured_seconds()
            loudest = max(abs(kz.load_capture(game.capture_path, cut)[:int(0.5 * kz.ANALYSIS_RATE)]),
                          default=0.0)
            check(loudest < 0.01, "not quiet after Escape: a peak of %.3f" % loudest)
            game.key("Insert")
            speaking = e2e.wait_for_sound(game, pressed, timeout=10)
            game.wait_for_capture(speaking + 1.5)
            heard = clips.detect(kz.load_capture(game.capture_path, pressed), pressed,
                                 threshold=PLAYED_ALONE)
            print("quiet after Escape (peak %.4f); the voice began %.2f s after Insert; clips heard "
                  "since: %s" % (loudest, speaking - pressed, describe(heard)))
            check(heard == [], "recorded clips were heard where the voice should speak: %s"
                  % describe(heard))
            status, took = game.close_and_wait(timeout=30)
            print("closed: status %s after %.2f s" % (status, took))
            game.check_clean_exit()
    except kz.Failure as failure:
        print("FAILED voice: %s" % failure)
        return 1
    print("passed voice")
    return 0


if __name__ == "__main__":
    sys.exit(main())
