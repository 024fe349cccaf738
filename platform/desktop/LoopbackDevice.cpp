#include "platform/desktop/LoopbackDevice.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "platform/Platform.h"

namespace platform::desktop {

namespace {

// 512 mono sources: a wall of 292 blocks plus the game's own sounds; OpenAL's default is 256.
std::array<ALCint, 15> ContextAttributes(bool hrtf) {
    return {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
            ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
            ALC_FREQUENCY, LoopbackDevice::kRate,
            ALC_HRTF_SOFT, hrtf ? ALC_TRUE : ALC_FALSE,
            ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE,
            ALC_MONO_SOURCES, 512,
            ALC_STEREO_SOURCES, 0,
            0};
}

}  // namespace

PanPlacement PanLaw::Place(int32_t pan) const {
    if (azimuth_) {
        double radians = pan / 10000.0 * std::numbers::pi / 2;
        PanPlacement place;
        place.x = static_cast<float>(std::sin(radians));
        place.z = static_cast<float>(-std::cos(radians));
        return place;
    }
    // Find the angle whose far/near ratio is DirectSound's attenuation of the quieter side, with
    // both sides' levels linear between probes a quarter degree apart: the far side lands within
    // 0.02 dB of its target down to -50 dB, within 0.15 dB at -90 dB.
    const double ratio = std::pow(10.0, -std::abs(pan) / 2000.0);
    size_t i = 0;
    double t = 0;
    while (i + 1 < probes_.size() && probes_[i + 1].far > ratio * probes_[i + 1].near) ++i;
    if (i + 1 < probes_.size() && probes_[i].far > ratio * probes_[i].near) {
        const Probe& a = probes_[i];
        const Probe& b = probes_[i + 1];
        double denominator = (b.far - a.far) - ratio * (b.near - a.near);
        t = denominator != 0 ? std::clamp((ratio * a.near - a.far) / denominator, 0.0, 1.0) : 0.0;
    }
    const Probe& a = probes_[i];
    const Probe& b = probes_[std::min(i + 1, probes_.size() - 1)];
    double far = a.far + t * (b.far - a.far);
    double near = a.near + t * (b.near - a.near);
    double louder = std::max(far, near);
    double radians = (i + t) * kStepDegrees * std::numbers::pi / 180.0;
    PanPlacement place;
    place.x = static_cast<float>((pan < 0 ? -1 : 1) * std::sin(radians));
    place.z = static_cast<float>(-std::cos(radians));
    place.gain = louder > 0 ? static_cast<float>(1.0 / louder) : 1.0f;
    return place;
}

LoopbackDevice::LoopbackDevice(bool hrtf) {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") ||
        !alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context"))
        throw PlatformError("OpenAL Soft without the loopback device");
    device_ = alcLoopbackOpenDeviceSOFT(nullptr);
    if (device_ == nullptr) throw PlatformError("cannot open the OpenAL loopback device");
    context_ = alcCreateContext(device_, ContextAttributes(hrtf).data());
    if (context_ == nullptr) {
        alcCloseDevice(device_);
        throw PlatformError("cannot create an OpenAL context on the loopback device");
    }
    Use();
    alDistanceModel(AL_NONE);  // a source's angle pans it; its distance never changes its level
    try {
        if (hrtf) hrtf_ = StartHrtf();
        if (hrtf_)
            law_ = PanLaw::Azimuth();
        else
            MeasurePanLaw();
    } catch (...) {
        Leave();
        alcDestroyContext(context_);
        alcCloseDevice(device_);
        throw;
    }
    Leave();  // the device may be made on a thread that ends before it is used
}

LoopbackDevice::~LoopbackDevice() {
    Leave();
    alcDestroyContext(context_);
    alcCloseDevice(device_);
}

void LoopbackDevice::Use() {
    if (alcGetThreadContext() != context_) alcSetThreadContext(context_);
}

void LoopbackDevice::Leave() {
    if (alcGetThreadContext() == context_) alcSetThreadContext(nullptr);
}

void LoopbackDevice::Check(const char* what) {
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) throw PlatformError(std::string(what) + ": " + alGetString(error));
}

void LoopbackDevice::Render(float* interleavedStereo, int frames) {
    alcRenderSamplesSOFT(device_, interleavedStereo, frames);
    // The limiter already holds the mix within full scale; this only guards against a user's
    // alsoft.conf turning it off. NaN fails both comparisons and becomes silence.
    for (int i = 0; i < 2 * frames; ++i) {
        float v = interleavedStereo[i];
        interleavedStereo[i] = v >= -1.0f ? (v <= 1.0f ? v : 1.0f) : (v < -1.0f ? -1.0f : 0.0f);
    }
}

void LoopbackDevice::Track(ALuint source) {
    std::lock_guard<std::mutex> lock(sourcesMutex_);
    sources_.push_back(source);
}

void LoopbackDevice::Forget(ALuint source) {
    std::lock_guard<std::mutex> lock(sourcesMutex_);
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

bool LoopbackDevice::AnyPlaying() {
    // Held across the queries: a source is forgotten before it is deleted, so none asked about is
    // gone (asking about a deleted one would leave an error for the context's next check).
    std::lock_guard<std::mutex> lock(sourcesMutex_);
    Use();
    for (ALuint source : sources_) {
        ALint state = AL_STOPPED;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) return true;
    }
    return false;
}

void LoopbackDevice::OnStart(std::function<void()> started) {
    std::lock_guard<std::mutex> lock(startedMutex_);
    started_ = std::move(started);
}

void LoopbackDevice::Started() {
    std::lock_guard<std::mutex> lock(startedMutex_);
    if (started_) started_();
}

// Whether OpenAL Soft granted the HRTF the context asked for. When not, says why on stderr and resets
// the device to the very mix it has without HRTF.
bool LoopbackDevice::StartHrtf() {
    ALCint on = ALC_FALSE;
    ALCint status = ALC_HRTF_DISABLED_SOFT;
    alcGetIntegerv(device_, ALC_HRTF_SOFT, 1, &on);
    alcGetIntegerv(device_, ALC_HRTF_STATUS_SOFT, 1, &status);
    if (on == ALC_TRUE) return true;
    // OpenAL Soft 1.19 takes only tables made for the device's own rate. Debian's build has the
    // defaults built in and libopenal-data installs them as files; both are skipped when
    // alsoft.conf's hrtf-paths names folders without a trailing comma.
    if (status == ALC_HRTF_UNSUPPORTED_FORMAT_SOFT)
        std::fprintf(stderr,
                     "krushing-zeru: no 3D sound: no HRTF tables for %d Hz (OpenAL Soft looks in openal/hrtf "
                     "under $XDG_DATA_HOME and $XDG_DATA_DIRS, or where alsoft.conf's hrtf-paths says); "
                     "playing with the stereo pan instead\n",
                     kRate);
    else
        std::fprintf(stderr, "krushing-zeru: no 3D sound: OpenAL Soft refused HRTF (status %d); "
                             "playing with the stereo pan instead\n", status);
    if (!alcResetDeviceSOFT(device_, ContextAttributes(false).data()))
        throw PlatformError("cannot reset the OpenAL loopback device without HRTF");
    return false;
}

// A constant signal at each angle, read once the limiter's 1 ms look-ahead has passed. The level is
// low enough that the limiter leaves it untouched. Runs before anything else plays: about 1 ms.
void LoopbackDevice::MeasurePanLaw() {
    constexpr float kLevel = 0.25f;
    constexpr int kProbeFrames = 128;
    std::array<float, 64> constant;
    constant.fill(kLevel);
    ALuint buffer = 0;
    ALuint source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO_FLOAT32, constant.data(), sizeof(constant), kRate);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(source, AL_LOOPING, AL_TRUE);
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    std::array<float, 2 * kProbeFrames> out;
    for (int k = 0; k <= PanLaw::kSteps; ++k) {
        double radians = k * PanLaw::kStepDegrees * std::numbers::pi / 180.0;
        alSource3f(source, AL_POSITION, static_cast<float>(std::sin(radians)), 0.0f,
                   static_cast<float>(-std::cos(radians)));
        alSourcePlay(source);
        alcRenderSamplesSOFT(device_, out.data(), kProbeFrames);
        alSourceStop(source);
        law_.AddProbe(out[2 * kProbeFrames - 2] / kLevel, out[2 * kProbeFrames - 1] / kLevel);
    }
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
    // Flush the last probe out of the limiter's look-ahead so the first sound starts in silence.
    alcRenderSamplesSOFT(device_, out.data(), kProbeFrames);
    Check("measuring the panning law");
}

}  // namespace platform::desktop
