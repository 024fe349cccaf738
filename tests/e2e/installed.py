#!/usr/bin/env python3
"""The installed game started as a player starts it: the program by its path, or the command line of
its desktop entry.

    installed.py --sounds DIR [--expect CLIP] (--program PATH | --desktop-entry FILE)

Waits until CLIP ("mode" unless told) is heard as the first clip, closes the window as a window
manager does, and checks the program ended with status 0. The program gets no option, and its voice
and data folder are what the caller's HOME makes them (scripts/test-package gives it one of its own).

The entry file and the sounds are read here; the program's path (given, or the entry's command) is
run under KZ_E2E_LAUNCHER when that is set: scripts/test-package installs the package in a Debian
root of its own and sets a launcher that runs the command in there."""
import argparse
import shlex
import sys

import kz_e2e as kz
from kz_e2e import check, describe

FIELD_CODES = {"%f", "%F", "%u", "%U", "%i", "%c", "%k"}


def desktop_command(path):
    """The argv of the entry's Exec key: quoted as a shell would, field codes (the files or URLs a
    launcher would pass; none here) dropped, "%%" a plain "%"."""
    in_entry, exec_line = False, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                in_entry = line == "[Desktop Entry]"
            elif in_entry and line.startswith("Exec="):
                exec_line = line[len("Exec="):]
    check(exec_line, "%s has no Exec key in its [Desktop Entry] group" % path)
    argv = [a.replace("%%", "%") for a in shlex.split(exec_line) if a not in FIELD_CODES]
    check(argv, "%s: the Exec key is empty" % path)
    return argv


def play(args, clips):
    argv = desktop_command(args.desktop_entry) if args.desktop_entry else [args.program]
    print("running:", shlex.join(argv))
    # The player's data folder is the one their HOME gives, as on a desktop.
    with kz.Game(argv[0], args=argv[1:], unset=("XDG_DATA_HOME",)) as game:
        game.find_window(timeout=15)
        began = game.wait_for_clip(clips, args.expect, timeout=15)
        heard = clips.detect(game.capture())
        print("heard:", describe(heard))
        check(heard[0][1] == args.expect, "the first clip heard is not %r: %s" % (args.expect, describe(heard)))
        check(began < 1.0, "%r began %.2f s into the output" % (args.expect, began))
        status, took = game.close_and_wait()
        print("closed: status %s after %.3f s" % (status, took))
        game.check_clean_exit()


def main():
    parser = argparse.ArgumentParser()
    how = parser.add_mutually_exclusive_group(required=True)
    how.add_argument("--program")
    how.add_argument("--desktop-entry")
    parser.add_argument("--sounds", required=True)
    parser.add_argument("--expect", default="mode")
    args = parser.parse_args()
    play.__name__ = "installed (%s)" % (args.desktop_entry or args.program)
    return kz.run(play, args)


if __name__ == "__main__":
    sys.exit(main())
