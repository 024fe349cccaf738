#!/usr/bin/env python3
"""Launches the game with SDL's disk audio driver and times the first audible sample of its output.

The disk driver writes the mix (48 kHz stereo float) to a file as it plays; the first sample above
-60 dBFS, read back while the program runs, marks when "mode" became audible."""
import os, struct, subprocess, sys, tempfile, time

def one_launch(program, args):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "mix.raw")
        env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=out)
        start = time.monotonic()
        proc = subprocess.Popen([program, *args], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        offset, heard = 0, None
        try:
            while heard is None and time.monotonic() - start < 5:
                if os.path.exists(out):
                    with open(out, "rb") as f:
                        f.seek(offset)
                        data = f.read()
                    usable = len(data) // 4 * 4
                    for i, (v,) in enumerate(struct.iter_unpack("<f", data[:usable])):
                        if abs(v) > 0.001:
                            heard = time.monotonic() - start
                            break
                    offset += usable
                time.sleep(0.0005)
        finally:
            proc.kill()
            proc.wait()
        return heard

def main():
    program, runs, args = sys.argv[1], int(sys.argv[2]), sys.argv[3:]  # then the program's options
    times = [one_launch(program, args) for _ in range(runs)]
    found = sorted(t for t in times if t is not None)
    if not found:
        print("no audible output within 5 s")
        return 1
    print("launch to audible: median %.0f ms, best %.0f ms, worst %.0f ms (%d of %d launches heard)"
          % (found[len(found) // 2] * 1000, found[0] * 1000, found[-1] * 1000, len(found), runs))
    return 0

sys.exit(main())
