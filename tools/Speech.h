// The word clips the game strings together ("You have" "3" "thousand" "points"), spoken by
// espeak-ng into memory at its own rate (22050 Hz) and trimmed to the speech, so one clip follows
// another without a gap or a click.
#pragma once

#include <vector>

#include "tools/Synth.h"

namespace soundgen {

// Every clip, in a fixed order. espeak-ng carries a little state from one utterance to the next,
// so the bytes of a clip depend on what was spoken before it; a fixed order keeps them the same on
// every run. Throws std::runtime_error when the engine cannot start or speak.
std::vector<Sound> SpokenClips();

// The loudness of a whole clip in LUFS: its K-weighted mean power (EBU R128's weighting, without the
// gate, which would drop a clip shorter than its 400 ms blocks). Throws std::runtime_error.
double Loudness(const Samples& samples, int rate);

// Cuts `samples` to the speech in it: from `marginFrames` before the first sample louder than
// `threshold` (full scale 1) to `marginFrames` after the last, with `fadeFrames` raised-cosine
// ramps at both ends. Silence in, empty out.
Samples TrimToSpeech(const Samples& samples, float threshold, size_t marginFrames, size_t fadeFrames);

}  // namespace soundgen
