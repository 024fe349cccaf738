/*
 * Speaks text with espeak-ng into a streaming OpenAL source on the shared loopback device. Each
 * voice owns a speech thread (Run) that starts the process-wide engine once, then takes queued
 * texts and synthesizes them synchronously while holding the engine's lock. The engine calls back
 * with each chunk on that thread, found through a thread_local pointer, and Append queues it as a
 * buffer on the source, reusing buffers already played. Speak queues text and may wait until it
 * has been heard; Hush drops pending texts and asks the thread to stop the source. mutex_ and
 * changed_ coordinate the start state, the queue, hush and quit between the caller and the thread.
 */
#include "platform/desktop/EspeakVoice.h"

#include <AL/al.h>
#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <chrono>
#include <functional>

#include "platform/desktop/LoopbackDevice.h"
#ifdef _WIN32
#include "platform/desktop/Windows.h"
#endif

namespace platform::desktop {
namespace {

// Passed to espeak_ng_InitializeOutput as the length of each chunk handed to the callback.
constexpr int kChunkMs = 50;  // samples per callback: the first chunk is heard this much sooner

// espeak-ng is one engine per process: started once, whichever voice asks first, and used by one
// synthesis at a time.
struct Engine {
    std::once_flag once;
    std::mutex synthesis;
    int rate = 0;       // Hz
    std::string error;  // empty once started
};

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

std::string Describe(espeak_ng_STATUS status) {
    char text[256] = "";
    espeak_ng_GetStatusCodeMessage(status, text, sizeof(text));
    return text;
}

// The synthesis in progress on this thread: espeak-ng's synchronous mode calls back on the thread
// that asked it to speak.
thread_local EspeakVoice* tSpeaking = nullptr;

}  // namespace

struct Synthesis {
    // Returning 1 tells espeak-ng to abort the synthesis, 0 to go on; a call with no samples
    // aborts only when the voice is stopping or hushing, and a failed Append aborts too.
    static int OnSamples(short* samples, int count, espeak_EVENT*) {
        if (tSpeaking == nullptr) return 1;
        if (samples == nullptr || count <= 0) return tSpeaking->stopping_ || tSpeaking->hushing_ ? 1 : 0;
        return tSpeaking->Append(samples, count) ? 0 : 1;
    }

    // Runs once per process through call_once; on failure only the error is filled and rate stays
    // 0.
    static void Start(Engine& engine) {
#ifdef _WIN32
        // The voice data ships in espeak-ng-data beside the program; nothing is installed.
        espeak_ng_InitializePath(windows::ExecutableDirectory().c_str());
#else
        espeak_ng_InitializePath(nullptr);
#endif
        espeak_ng_ERROR_CONTEXT context = nullptr;
        espeak_ng_STATUS status = espeak_ng_Initialize(&context);
        espeak_ng_ClearErrorContext(&context);
        if (status == ENS_OK) status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, kChunkMs, nullptr);
        if (status == ENS_OK) status = espeak_ng_SetVoiceByName("en");
        if (status != ENS_OK) {
            engine.error = "espeak-ng did not start: " + Describe(status);
            return;
        }
        espeak_SetSynthCallback(&Synthesis::OnSamples);
        engine.rate = espeak_ng_GetSampleRate();
    }
};

// The source sits at the pan law's centre, relative to the listener, with its gain capped at that
// level. The thread starts last so that Run finds source_ already set.
EspeakVoice::EspeakVoice(std::shared_ptr<LoopbackDevice> device, Window* watch)
    : device_(std::move(device)), watch_(watch) {
    device_->Use();
    ALuint source = 0;
    alGenSources(1, &source);
    LoopbackDevice::Check("creating the voice's stream");
    source_ = source;
    device_->Track(source_);
    // Straight ahead, at the level a centred sound buffer plays at.
    PanPlacement centre = device_->Law().Place(0);
    alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source_, AL_POSITION, centre.x, 0.0f, centre.z);
    alSourcef(source_, AL_MAX_GAIN, centre.gain);
    alSourcef(source_, AL_GAIN, centre.gain);
    // Clears any error left by the setup so that Append's checks see only their own.
    alGetError();
    thread_ = std::thread(&EspeakVoice::Run, this);
}

EspeakVoice::~EspeakVoice() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    // Set outside the lock so that a synthesis already running is aborted at its next chunk; the
    // join must come before the source and buffers it queues onto are deleted.
    stopping_ = true;
    changed_.notify_all();
    thread_.join();
    device_->Forget(source_);
    device_->Use();
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    alDeleteSources(1, &source_);
    if (!allBuffers_.empty()) alDeleteBuffers(static_cast<ALsizei>(allBuffers_.size()), allBuffers_.data());
    alGetError();
}

void EspeakVoice::Speak(std::string_view text, int32_t flags) {
    // A cut sentence is dropped entirely, not queued.
    if (watch_ != nullptr && watch_->SpeechCut()) return;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Blocks until Run has resolved the engine's start; a failed start throws every time.
        changed_.wait(lock, [this] { return start_ != Start::kPending; });
        if (start_ == Start::kFailed) throw PlatformError(startError_);
        // Counted before the text is queued, so Finished cannot report done between the queueing
        // and the synthesis.
        ++unspoken_;
        texts_.emplace_back(text);
    }
    changed_.notify_all();
    // Flag bit 1 returns at once; otherwise the loop polls about every millisecond until the text
    // is heard or the sentence watch asks to stop.
    if ((flags & 1) != 0) return;
    while (!Finished()) {
        if (watch_ == nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else if (watch_->WatchSentence(0.001)) {
            Hush();
            return;
        }
    }
}

void EspeakVoice::Hush() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (start_ != Start::kReady) return;
        // Pending texts leave the count; the one being synthesized stays counted until Run
        // decrements it.
        unspoken_ -= static_cast<int>(texts_.size());
        texts_.clear();
        hushAsked_ = true;
        // hushAsked_ wakes the speech thread to stop the source, hushing_ makes the running
        // synthesis abort at its next chunk.
        hushing_ = true;
    }
    changed_.notify_all();
    // The speech thread answers within one chunk's synthesis, a few milliseconds.
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits at most 200 ms for Run to clear hushAsked_; a hush before the engine is ready does
    // nothing.
    changed_.wait_for(lock, std::chrono::milliseconds(200), [this] { return !hushAsked_; });
}

void EspeakVoice::Silence() {
    alSourceStop(source_);
    ReclaimPlayed();  // a stopped source counts every queued buffer as processed
    // Runs on the speech thread; clearing hushing_ only after the stop lets the next text play.
    hushing_ = false;
    alGetError();
}

bool EspeakVoice::Finished() {
    // unspoken_ covers both texts still queued and the one being synthesized.
    if (unspoken_ > 0) return false;
    device_->Use();
    ALint state = AL_STOPPED;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    return state != AL_PLAYING;
}

void EspeakVoice::Run() {
    Engine& engine = TheEngine();
    std::call_once(engine.once, &Synthesis::Start, std::ref(engine));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        start_ = engine.error.empty() ? Start::kReady : Start::kFailed;
        startError_ = engine.error;
        rate_ = engine.rate;
    }
    changed_.notify_all();
    if (!engine.error.empty()) return;

    device_->Use();
    for (;;) {
        std::string text;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Quit wins over a hush, and a hush over waiting texts.
            changed_.wait(lock, [this] { return quit_ || hushAsked_ || !texts_.empty(); });
            if (quit_) break;
            if (hushAsked_) {
                Silence();
                hushAsked_ = false;
                changed_.notify_all();
                continue;
            }
            text = std::move(texts_.front());
            texts_.pop_front();
        }
        {
            // One synthesis at a time across all voices; tSpeaking routes the engine's callbacks
            // to this voice for the duration.
            std::lock_guard<std::mutex> lock(engine.synthesis);
            tSpeaking = this;
            espeak_ng_Synthesize(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                                 nullptr, nullptr);
            tSpeaking = nullptr;
        }
        --unspoken_;
    }
    device_->Leave();
}

bool EspeakVoice::Append(const short* samples, int count) {
    if (stopping_ || hushing_) return false;
    ReclaimPlayed();
    ALuint buffer = 0;
    if (!spare_.empty()) {
        // Played buffers are reused first; new ones are also recorded in allBuffers_ so the
        // destructor can delete them.
        buffer = spare_.back();
        spare_.pop_back();
    } else {
        alGenBuffers(1, &buffer);
        if (alGetError() != AL_NO_ERROR) return false;
        allBuffers_.push_back(buffer);
    }
    // Mono 16-bit: count samples make count × 2 bytes, at the engine's own rate.
    alBufferData(buffer, AL_FORMAT_MONO16, samples, count * static_cast<ALsizei>(sizeof(short)), rate_);
    alSourceQueueBuffers(source_, 1, &buffer);
    ++queuedBuffers_;
    ALint state = AL_STOPPED;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) {
        // The stream ran dry before this chunk came, or has not started. A stopped source counts
        // every queued buffer as heard, and playing it would hear them again: keep only this chunk.
        while (queuedBuffers_ > 1) {
            ALuint heard = 0;
            alSourceUnqueueBuffers(source_, 1, &heard);
            spare_.push_back(heard);
            --queuedBuffers_;
        }
        alSourcePlay(source_);
        device_->Started();
    }
    return alGetError() == AL_NO_ERROR;
}

// Moves every played buffer from the source's queue to the spare list, keeping queuedBuffers_
// equal to the number still queued.
void EspeakVoice::ReclaimPlayed() {
    ALint heard = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &heard);
    for (; heard > 0; --heard) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source_, 1, &buffer);
        spare_.push_back(buffer);
        --queuedBuffers_;
    }
}

}  // namespace platform::desktop
