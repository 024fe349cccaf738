#include "platform/desktop/Mixer.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "platform/Wav.h"
#include "platform/desktop/LoopbackDevice.h"

namespace platform::desktop {
namespace {

// OpenAL Soft steps through a source at most 255 source frames per output frame; a higher pitch
// would play at that rate anyway.
constexpr double kMaxStep = 255.0;
// Room above unity for the pan law's compensation (4.5 dB at the centre on OpenAL Soft 1.19).
constexpr float kMaxSourceGain = 8.0f;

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

// A secondary buffer: one AL source playing one shared AL buffer. Pan, volume and frequency are
// kept exactly as set (the game stores the ball's position in them); what OpenAL is given is
// derived from them.
class AlSoundBuffer final : public SoundBuffer {
public:
    AlSoundBuffer(std::shared_ptr<LoopbackDevice> device, std::shared_ptr<const AlSamples> samples)
        : device_(std::move(device)), samples_(std::move(samples)), frequency_(samples_->Rate()) {
        device_->Use();
        alGenSources(1, &source_);
        LoopbackDevice::Check("creating a sound source");  // past 512 sources, say
        try {
            alSourcei(source_, AL_BUFFER, static_cast<ALint>(samples_->Id()));
            alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
            alSourcef(source_, AL_MAX_GAIN, kMaxSourceGain);
            LoopbackDevice::Check("setting up a sound source");
            ApplyPanAndVolume();
        } catch (...) {
            alDeleteSources(1, &source_);
            throw;
        }
    }
    ~AlSoundBuffer() override {
        device_->Use();
        alDeleteSources(1, &source_);
    }

    void Play(int32_t flags) override {
        looping_ = (flags & 1) != 0;
        device_->Use();
        alSourcei(source_, AL_LOOPING, looping_ ? AL_TRUE : AL_FALSE);
        // Playing an AL source that is already playing restarts it; DirectSound only changes the
        // looping flag. A paused source resumes where it stopped, an ended one from the start.
        if (State() != AL_PLAYING) alSourcePlay(source_);
        LoopbackDevice::Check("playing a sound");
    }

    void Stop() override {
        device_->Use();
        // Only a playing source is paused: a paused source keeps the position DirectSound keeps,
        // and an ended one must start again from the beginning.
        if (State() == AL_PLAYING) alSourcePause(source_);
        LoopbackDevice::Check("stopping a sound");
    }

    void SetCurrentPosition(int32_t frame) override {
        if (frame < 0 || static_cast<size_t>(frame) >= samples_->Frames())
            throw PlatformError("sound position out of range");
        device_->Use();
        alSourcei(source_, AL_SAMPLE_OFFSET, frame);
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
        device_->Use();
        if (State() != AL_PLAYING) return kStopped;
        return looping_ ? kLooping : kPlaying;
    }

    double SecondsLeft() override {
        device_->Use();
        if (looping_ || State() != AL_PLAYING) return 0;
        ALint frame = 0;
        alGetSourcei(source_, AL_SAMPLE_OFFSET, &frame);
        double framesLeft = static_cast<double>(samples_->Frames()) - frame;
        return std::max(0.0, framesLeft / frequency_);
    }

private:
    ALint State() const {
        ALint state = AL_STOPPED;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        return state;
    }

    // Gain and angle change together: deferred so that no mix runs with one but not the other.
    void ApplyPanAndVolume() {
        PanPlacement place = device_->Law().Place(pan_);
        float gain = static_cast<float>(std::pow(10.0, volume_ / 2000.0)) * place.gain;
        device_->Use();
        alDeferUpdatesSOFT();
        alSourcef(source_, AL_GAIN, gain);
        alSource3f(source_, AL_POSITION, place.x, 0.0f, place.z);
        alProcessUpdatesSOFT();
        LoopbackDevice::Check("setting a sound's pan and volume");
    }

    std::shared_ptr<LoopbackDevice> device_;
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
    AlSoundDevice(std::shared_ptr<LoopbackDevice> device, std::shared_ptr<SampleLibrary> library)
        : device_(std::move(device)), library_(std::move(library)) {}

    std::shared_ptr<SoundBuffer> CreateSoundBufferFromFile(const std::string& path) override {
        return std::make_shared<AlSoundBuffer>(device_, library_->Load(path));
    }

private:
    std::shared_ptr<LoopbackDevice> device_;
    std::shared_ptr<SampleLibrary> library_;
};

}  // namespace

Mixer::Mixer(bool hrtf)
    : device_(std::make_shared<LoopbackDevice>(hrtf)), library_(std::make_shared<SampleLibrary>(device_)) {}

Mixer::~Mixer() = default;

void Mixer::Render(float* interleavedStereo, int frames) { device_->Render(interleavedStereo, frames); }

std::shared_ptr<SoundDevice> Mixer::CreateSoundDevice() {
    return std::make_shared<AlSoundDevice>(device_, library_);
}

}  // namespace platform::desktop
