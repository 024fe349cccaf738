#include "platform/desktop/Mixer.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/Wav.h"
#include "platform/desktop/LoopbackDevice.h"

namespace platform::desktop {
namespace {

// OpenAL Soft steps through a source at most 255 source frames per output frame; a higher pitch
// would play at that rate anyway.
constexpr double kMaxStep = 255.0;
// Room above unity for the pan law's compensation (4.5 dB at the centre on OpenAL Soft 1.19).
constexpr float kMaxSourceGain = 8.0f;
// The mix is made in slices of at most this many frames (5.3 ms). OpenAL Soft ramps a change of a
// source's gain across the whole of the next slice it mixes, so a slice is also the length of a fade.
constexpr int kSliceFrames = 256;

// One decoded file as one AL buffer, shared by every SoundBuffer made from that file.
class AlSamples {
public:
    AlSamples(std::shared_ptr<LoopbackDevice> device, PcmPtr pcm) : device_(std::move(device)), pcm_(std::move(pcm)) {
        device_->Use();
        alGenBuffers(1, &id_);
        LoopbackDevice::Check("creating a sound buffer");
        alBufferData(id_, AL_FORMAT_MONO_FLOAT32, pcm_->samples.data(),
                     static_cast<ALsizei>(pcm_->samples.size() * sizeof(float)), pcm_->sampleRate);
        try {
            LoopbackDevice::Check("loading samples into a sound buffer");
        } catch (...) {
            alDeleteBuffers(1, &id_);
            throw;
        }
    }
    ~AlSamples() {
        device_->Use();
        alDeleteBuffers(1, &id_);
    }
    AlSamples(const AlSamples&) = delete;
    AlSamples& operator=(const AlSamples&) = delete;

    ALuint Id() const { return id_; }
    int32_t Rate() const { return pcm_->sampleRate; }
    size_t Frames() const { return pcm_->samples.size(); }

private:
    std::shared_ptr<LoopbackDevice> device_;
    PcmPtr pcm_;
    ALuint id_ = 0;
};

}  // namespace

// Sources on their way to a pause. Cut mid-waveform, a source steps from its last sample to silence:
// a click. So a stop turns the source's gain to zero, which OpenAL Soft ramps across the next slice,
// and the mixer pauses the source after the slice following the stop's has been mixed (the stop may
// land while a slice is being mixed and only take effect in the next). Sound buffers keep answering
// as if the pause were immediate: stopped, at the position they were stopped at.
class Fades {
public:
    struct Fade {
        ALuint source = 0;
        uint64_t due = 0;       // the slice count at which the source is silent and may be paused
        int32_t offset = 0;     // where the source is left: where it was stopped, or a position set since
        bool moved = false;     // `offset` was set since the fade began
        bool resume = false;    // played again since: starts again from `offset` once paused
        float gain = 0;         // the gain to resume at
        bool release = false;   // its buffer has been dropped: the source is deleted once paused
        std::shared_ptr<const AlSamples> samples;  // held while a released source still plays it
    };

    explicit Fades(std::shared_ptr<LoopbackDevice> device) : device_(std::move(device)) {}
    ~Fades() {
        device_->Use();
        for (const Fade& f : fades_) alDeleteSources(1, &f.source);  // all released: their owners hold us
    }
    Fades(const Fades&) = delete;
    Fades& operator=(const Fades&) = delete;

    // Held by a sound buffer across any AL call on its source, so no fade ends half-way through one.
    std::mutex& Mutex() { return mutex_; }

    // With Mutex() held: the fade of `source`, or nullptr.
    Fade* Find(ALuint source) {
        for (Fade& f : fades_)
            if (f.source == source) return &f;
        return nullptr;
    }
    // With Mutex() held: silences a playing `source` and starts its fade.
    Fade& Begin(ALuint source, int32_t offset, float gain) {
        alSourcef(source, AL_GAIN, 0.0f);
        fades_.push_back(Fade{source, slices_.load() + 2, offset, false, false, gain, false, nullptr});
        return fades_.back();
    }
    void End(ALuint source) {
        fades_.erase(std::remove_if(fades_.begin(), fades_.end(), [source](const Fade& f) { return f.source == source; }),
                     fades_.end());
    }

    // Called by the mixer after each slice. Never waits for a sound buffer: if one holds the lock,
    // the fades end after a later slice.
    void AfterSlice() {
        const uint64_t done = ++slices_;
        std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock() || fades_.empty()) return;
        device_->Use();
        auto silent = [done](const Fade& f) { return f.due <= done; };
        for (Fade& f : fades_) {
            if (!silent(f)) continue;
            alSourcePause(f.source);
            if (f.release) {
                alDeleteSources(1, &f.source);
                continue;
            }
            alSourcei(f.source, AL_SAMPLE_OFFSET, f.offset);
            if (f.resume) {
                // The source's last gain was zero, so OpenAL Soft ramps it in across the next slice.
                alSourcef(f.source, AL_GAIN, f.gain);
                alSourcePlay(f.source);
            }
        }
        fades_.erase(std::remove_if(fades_.begin(), fades_.end(), silent), fades_.end());
        // The audio thread ends whenever the output rests; a context left current on it is
        // reported as a leak by OpenAL Soft.
        device_->Leave();
    }

private:
    std::shared_ptr<LoopbackDevice> device_;
    std::mutex mutex_;
    std::vector<Fade> fades_;
    std::atomic<uint64_t> slices_{0};
};

namespace {

// A secondary buffer: one AL source playing one shared AL buffer. Pan, volume and frequency are
// kept exactly as set (the game stores the ball's position in them); what OpenAL is given is
// derived from them.
class AlSoundBuffer final : public SoundBuffer {
public:
    AlSoundBuffer(std::shared_ptr<LoopbackDevice> device, std::shared_ptr<Fades> fades,
                  std::shared_ptr<const AlSamples> samples)
        : device_(std::move(device)), fades_(std::move(fades)), samples_(std::move(samples)), frequency_(samples_->Rate()) {
        device_->Use();
        alGenSources(1, &source_);
        LoopbackDevice::Check("creating a sound source");  // past 512 sources, say
        device_->Track(source_);
        try {
            alSourcei(source_, AL_BUFFER, static_cast<ALint>(samples_->Id()));
            alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
            alSourcef(source_, AL_MAX_GAIN, kMaxSourceGain);
            LoopbackDevice::Check("setting up a sound source");
            ApplyPanAndVolume();
        } catch (...) {
            device_->Forget(source_);
            alDeleteSources(1, &source_);
            throw;
        }
    }
    // A sound still playing fades out first; the mixer deletes its source once it is silent.
    ~AlSoundBuffer() override {
        device_->Forget(source_);  // its last moments, fading, need not keep the output awake
        std::lock_guard<std::mutex> lock(fades_->Mutex());
        device_->Use();
        Fades::Fade* fade = fades_->Find(source_);
        if (fade == nullptr && State() == AL_PLAYING) fade = &fades_->Begin(source_, 0, 0);
        if (fade == nullptr) {
            alDeleteSources(1, &source_);
            return;
        }
        fade->release = true;
        fade->samples = samples_;
    }

    void Play(int32_t flags) override {
        Start(flags);
        device_->Started();
    }

    void Stop() override {
        std::lock_guard<std::mutex> lock(fades_->Mutex());
        device_->Use();
        // Only a playing source is paused: a paused source keeps the position DirectSound keeps,
        // and an ended one must start again from the beginning.
        if (Fades::Fade* fade = fades_->Find(source_)) {
            fade->resume = false;
        } else if (State() == AL_PLAYING) {
            ALint offset = 0;
            alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
            fades_->Begin(source_, offset, Gain());
        }
        LoopbackDevice::Check("stopping a sound");
    }

    // A playing sound moved elsewhere fades out and comes back in at the new position.
    void SetCurrentPosition(int32_t frame) override {
        if (frame < 0 || static_cast<size_t>(frame) >= samples_->Frames())
            throw PlatformError("sound position out of range");
        std::lock_guard<std::mutex> lock(fades_->Mutex());
        device_->Use();
        Fades::Fade* fade = fades_->Find(source_);
        if (fade == nullptr && State() == AL_PLAYING) {
            fade = &fades_->Begin(source_, frame, Gain());
            fade->resume = true;
        }
        if (fade != nullptr) {
            fade->offset = frame;
            fade->moved = true;
        } else {
            alSourcei(source_, AL_SAMPLE_OFFSET, frame);
        }
        LoopbackDevice::Check("setting a sound's position");
    }

    void SetPan(int32_t pan) override {
        if (pan < -10000 || pan > 10000) throw PlatformError("pan out of range");
        pan_ = pan;
        ApplyPanAndVolume();
    }
    int32_t GetPan() const override { return pan_; }

    void SetVolume(int32_t volume) override {
        if (volume < -10000 || volume > 0) throw PlatformError("volume out of range");
        volume_ = volume;
        ApplyPanAndVolume();
    }
    int32_t GetVolume() const override { return volume_; }

    void SetFrequency(int32_t hz) override {
        if (hz < 100) throw PlatformError("frequency below 100 Hz");
        frequency_ = hz;
        double maxPitch = kMaxStep * LoopbackDevice::kRate / samples_->Rate();
        device_->Use();
        alSourcef(source_, AL_PITCH, static_cast<float>(std::min(double(hz) / samples_->Rate(), maxPitch)));
        LoopbackDevice::Check("setting a sound's frequency");
    }
    int32_t GetFrequency() const override { return frequency_; }

    int32_t GetStatus() override {
        std::lock_guard<std::mutex> lock(fades_->Mutex());
        device_->Use();
        const Fades::Fade* fade = fades_->Find(source_);
        if (fade != nullptr ? !fade->resume : State() != AL_PLAYING) return kStopped;
        return looping_ ? kLooping : kPlaying;
    }

    double SecondsLeft() override {
        if (looping_ || GetStatus() != kPlaying) return 0;  // a source fading out is stopped already
        device_->Use();
        ALint frame = 0;
        alGetSourcei(source_, AL_SAMPLE_OFFSET, &frame);
        double framesLeft = static_cast<double>(samples_->Frames()) - frame;
        return std::max(0.0, framesLeft / frequency_);
    }

private:
    void Start(int32_t flags) {
        looping_ = (flags & 1) != 0;
        std::lock_guard<std::mutex> lock(fades_->Mutex());
        device_->Use();
        alSourcei(source_, AL_LOOPING, looping_ ? AL_TRUE : AL_FALSE);
        if (Fades::Fade* fade = fades_->Find(source_)) {
            if (!fade->moved && State() == AL_PLAYING) {
                // Played again while fading out, with no new position: it fades back in where it is.
                alSourcef(source_, AL_GAIN, fade->gain);
                fades_->End(source_);
            } else {
                fade->resume = true;
            }
        } else if (State() != AL_PLAYING) {
            // Playing an AL source that is already playing restarts it; DirectSound only changes the
            // looping flag. A paused source resumes where it stopped, an ended one from the start.
            alSourcef(source_, AL_GAIN, Gain());
            alSourcePlay(source_);
        }
        LoopbackDevice::Check("playing a sound");
    }

    ALint State() const {
        ALint state = AL_STOPPED;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        return state;
    }

    float Gain() const {
        return static_cast<float>(std::pow(10.0, volume_ / 2000.0)) * device_->Law().Place(pan_).gain;
    }

    // Gain and angle change together: deferred so that no mix runs with one but not the other. A
    // fading source keeps its zero gain; the new gain is what it resumes at.
    void ApplyPanAndVolume() {
        PanPlacement place = device_->Law().Place(pan_);
        float gain = Gain();
        std::lock_guard<std::mutex> lock(fades_->Mutex());
        device_->Use();
        Fades::Fade* fade = fades_->Find(source_);
        if (fade != nullptr) fade->gain = gain;
        alDeferUpdatesSOFT();
        if (fade == nullptr) alSourcef(source_, AL_GAIN, gain);
        alSource3f(source_, AL_POSITION, place.x, 0.0f, place.z);
        alProcessUpdatesSOFT();
        LoopbackDevice::Check("setting a sound's pan and volume");
    }

    std::shared_ptr<LoopbackDevice> device_;
    std::shared_ptr<Fades> fades_;
    std::shared_ptr<const AlSamples> samples_;
    ALuint source_ = 0;
    int32_t pan_ = 0;
    int32_t volume_ = 0;
    int32_t frequency_;
    bool looping_ = false;
};

}  // namespace

// Decoded files and their AL buffers. An AL buffer lives while some SoundBuffer plays it; the decoded
// samples stay for the mixer's life, so a sound bank loaded again is not decoded again.
class SampleLibrary {
public:
    explicit SampleLibrary(std::shared_ptr<LoopbackDevice> device) : device_(std::move(device)) {}

    std::shared_ptr<const AlSamples> Load(const std::string& path) {
        PcmPtr pcm = pcm_.Load(path);
        std::lock_guard<std::mutex> lock(mutex_);
        std::weak_ptr<const AlSamples>& slot = byPcm_[pcm.get()];
        std::shared_ptr<const AlSamples> samples = slot.lock();
        if (!samples) {
            samples = std::make_shared<const AlSamples>(device_, pcm);
            slot = samples;
        }
        return samples;
    }

private:
    std::shared_ptr<LoopbackDevice> device_;
    PcmCache pcm_;
    std::mutex mutex_;
    std::unordered_map<const Pcm*, std::weak_ptr<const AlSamples>> byPcm_;
};

namespace {

class AlSoundDevice final : public SoundDevice {
public:
    AlSoundDevice(std::shared_ptr<LoopbackDevice> device, std::shared_ptr<SampleLibrary> library,
                  std::shared_ptr<Fades> fades)
        : device_(std::move(device)), library_(std::move(library)), fades_(std::move(fades)) {}

    std::shared_ptr<SoundBuffer> CreateSoundBufferFromFile(const std::string& path) override {
        return std::make_shared<AlSoundBuffer>(device_, fades_, library_->Load(path));
    }

private:
    std::shared_ptr<LoopbackDevice> device_;
    std::shared_ptr<SampleLibrary> library_;
    std::shared_ptr<Fades> fades_;
};

}  // namespace

Mixer::Mixer(bool hrtf)
    : device_(std::make_shared<LoopbackDevice>(hrtf)),
      library_(std::make_shared<SampleLibrary>(device_)),
      fades_(std::make_shared<Fades>(device_)) {}

Mixer::~Mixer() = default;

void Mixer::Render(float* interleavedStereo, int frames) {
    for (int done = 0; done < frames; done += kSliceFrames) {
        device_->Render(interleavedStereo + 2 * done, std::min(kSliceFrames, frames - done));
        fades_->AfterSlice();
    }
}

std::shared_ptr<SoundDevice> Mixer::CreateSoundDevice() {
    return std::make_shared<AlSoundDevice>(device_, library_, fades_);
}

}  // namespace platform::desktop
