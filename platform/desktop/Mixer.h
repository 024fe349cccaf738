// The desktop mixer: OpenAL Soft on a loopback device, and the sound buffers the game plays on it
// with DirectSound's semantics (status, pause-keeps-position, pan and volume in hundredths of a dB).
#pragma once

#include <memory>

#include "platform/Platform.h"

namespace platform::desktop {

class Fades;
class LoopbackDevice;
class SampleLibrary;

class Mixer {
public:
    // With `hrtf`, mixed for headphones: each buffer's pan is a direction around the listener
    // (-10000..10000 to -90..90 degrees), its volume still its level. Falls back to the stereo pan,
    // with a line on stderr, where OpenAL Soft has no HRTF to give; Device()->Hrtf() tells which.
    explicit Mixer(bool hrtf = false);  // throws PlatformError
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // The next `frames` frames of the mix, interleaved left/right floats in -1..1, 48 kHz. A sound
    // stopped, moved or dropped while playing fades out over a few milliseconds rather than cutting.
    // Real-time safe but for the end of a fade, where the source is paused (or, for a dropped buffer,
    // deleted); called by SDL's audio thread in play and directly by tests. Buffers and sources may be
    // made, changed and dropped on other threads meanwhile.
    void Render(float* interleavedStereo, int frames);

    // A sound device on this mix. Every device from one mixer shares one decode per file.
    std::shared_ptr<SoundDevice> CreateSoundDevice();

    const std::shared_ptr<LoopbackDevice>& Device() const { return device_; }

private:
    std::shared_ptr<LoopbackDevice> device_;
    std::shared_ptr<SampleLibrary> library_;
    std::shared_ptr<Fades> fades_;
};

}  // namespace platform::desktop
