// libFuzzer target for the WAV loader that both backends decode every sound file through, and the
// libsndfile decoders behind it. A decode either succeeds with samples in -1..1 at a sane rate, or
// fails with PlatformError.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/Platform.h"
#include "platform/Wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        platform::Pcm pcm = platform::DecodeWav(data, size);
        if (pcm.samples.empty() || pcm.sampleRate < 100 || pcm.sampleRate > 768000) std::abort();
        for (float s : pcm.samples)
            if (!(s >= -1.0f && s <= 1.0f)) std::abort();
    } catch (const platform::PlatformError&) {
        // A file we cannot play fails exactly as a missing one does.
    }
    return 0;
}
