// The OpenAL Soft loopback device behind every sound the desktop backend plays: OpenAL mixes, and
// whoever owns the device pulls the mix out with Render (SDL's audio callback in play, a test
// directly). Sources, buffers and the voice's stream hold a shared_ptr to it, so the device and its
// context outlive every AL object made on them whatever order the owners drop them in.
#pragma once

#include <AL/alc.h>

#include <AL/al.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace platform::desktop {

// Where to put a mono source and how much to lift its gain so that the mix gives DirectSound's pan:
// pan +x attenuates the left channel by x/100 dB and leaves the right at full level.
struct PanPlacement {
    float x = 0;     // source position relative to the listener, on the unit circle;
    float z = -1;    // -z is straight ahead
    float gain = 1;  // divides out the law's own level on the louder side
};

// OpenAL Soft's stereo panning law measured on a device: the level of each side for a source at each
// probed angle. Measured rather than assumed because the law differs between OpenAL Soft versions
// and a player's alsoft.conf ("stereo-encoding") may change it. On 1.19.1, for a source at angle a:
// theta = min(1.5 |a|, 90 degrees), far = 0.5 - 0.5 sin theta + 0.0957 cos theta, near = the same
// with + 0.5 sin theta but never above 1; so -4.5 dB on both sides straight ahead, and the far side
// silent from 60 degrees on.
class PanLaw {
public:
    static constexpr double kStepDegrees = 0.25;
    static constexpr int kSteps = 360;  // probes from 0 to 90 degrees to the right

    // The law under HRTF, where a pan is only a direction: -10000..10000 to -90..90 degrees azimuth
    // on the horizontal plane, at unit gain, so that the volume alone sets the level.
    static PanLaw Azimuth() {
        PanLaw law;
        law.azimuth_ = true;
        return law;
    }

    void AddProbe(float far, float near) { probes_.push_back({far, near}); }
    PanPlacement Place(int32_t pan) const;  // pan -10000..10000

private:
    bool azimuth_ = false;
    struct Probe {
        float far;   // the side away from the source (left for a source on the right)
        float near;
    };
    std::vector<Probe> probes_;
};

class LoopbackDevice {
public:
    static constexpr int kRate = 48000;  // Hz, stereo float

    // With `hrtf`, OpenAL Soft renders for headphones through its head-related transfer functions
    // (Debian's build has its default tables built in, and libopenal-data installs them as files) and
    // the law is PanLaw::Azimuth. When HRTF cannot be had, one line on stderr says why and the device
    // mixes exactly as without `hrtf`.
    explicit LoopbackDevice(bool hrtf = false);  // throws PlatformError
    ~LoopbackDevice();
    LoopbackDevice(const LoopbackDevice&) = delete;
    LoopbackDevice& operator=(const LoopbackDevice&) = delete;

    // Mixes the next `frames` frames into interleaved left/right floats in -1..1 (OpenAL's own
    // look-ahead limiter keeps hundreds of loops from clipping; it delays the mix by 1 ms).
    // Called from one thread at a time; takes no lock of ours and allocates nothing.
    void Render(float* interleavedStereo, int frames);

    // Makes this device's context current on the calling thread. Every AL call goes after it, so
    // several devices (tests) and several threads (the voice) never act on the wrong context.
    void Use();
    // Releases the calling thread's hold on the context; a thread that used it calls this before it ends.
    void Leave();
    // Throws PlatformError naming `what` when the last AL call on this thread's context failed.
    static void Check(const char* what);

    // Every source made on this device is tracked from its making to its deletion, so that the
    // output can tell when nothing plays and rest (see AudioOutput).
    void Track(ALuint source);
    void Forget(ALuint source);  // before the source is deleted
    // Whether any tracked source is playing (a stopped sound fading out still is). On any thread
    // but the audio thread; a few microseconds per source.
    bool AnyPlaying();

    // `started` runs after every start of a source, on the thread that started it, before the
    // call that started it returns: the output may be resting and must open before the next mix.
    void OnStart(std::function<void()> started);
    void Started();

    const PanLaw& Law() const { return law_; }
    bool Hrtf() const { return hrtf_; }  // HRTF asked for and granted

private:
    bool StartHrtf();
    void MeasurePanLaw();

    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    PanLaw law_;
    bool hrtf_ = false;
    std::mutex sourcesMutex_;
    std::vector<ALuint> sources_;
    std::mutex startedMutex_;
    std::function<void()> started_;
};

}  // namespace platform::desktop
