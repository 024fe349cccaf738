// The voice: espeak-ng synthesises into memory on a thread of its own, and the samples stream
// through an OpenAL source on the mixer, so speech is mixed, captured and timed like every sound.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Platform.h"

namespace platform::desktop {

class LoopbackDevice;

class EspeakVoice final : public Voice {
public:
    // Returns at once: espeak-ng initialises on the speech thread, off the start-up path.
    // `watch`, when given, is the window a synchronous sentence watches for Escape and the close.
    explicit EspeakVoice(std::shared_ptr<LoopbackDevice> device, Window* watch = nullptr);
    ~EspeakVoice() override;  // stops speaking
    EspeakVoice(const EspeakVoice&) = delete;
    EspeakVoice& operator=(const EspeakVoice&) = delete;

    // flags bit 0 set: queue and return. Clear: queue, then wait in steps of 1 ms at most until
    // everything queued has been heard; the mixer must be rendering meanwhile. Throws
    // PlatformError when espeak-ng could not start (waiting for its start-up if that is still
    // under way).
    void Speak(std::string_view text, int32_t flags) override;

    // Silences the voice within a mixer period and drops everything it had queued.
    void Hush();

private:
    friend struct Synthesis;  // espeak-ng's callback, which hands samples to Append
    enum class Start { kPending, kReady, kFailed };

    void Run();
    // Queues one chunk of 16-bit samples at the engine's rate on the stream (speech thread).
    // Returns false when the voice is being destroyed and synthesis should stop.
    bool Append(const short* samples, int count);
    void ReclaimPlayed();
    void Silence();  // speech thread: the stream stopped, every buffer on it reclaimed
    bool Finished();

    std::shared_ptr<LoopbackDevice> device_;
    Window* watch_;
    unsigned source_ = 0;  // the stream: made and freed on the game's thread, fed by the speech thread
    std::vector<unsigned> allBuffers_;  // every AL buffer the stream has used (speech thread only)
    std::vector<unsigned> spare_;       // those heard and ready for reuse (speech thread only)
    int queuedBuffers_ = 0;             // AL buffers on the stream's queue (speech thread only)
    int rate_ = 0;                      // Hz, espeak-ng's output rate

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> texts_;
    Start start_ = Start::kPending;
    std::string startError_;
    bool quit_ = false;
    bool hushAsked_ = false;  // set by Hush, cleared by the speech thread once the stream is silent
    std::atomic<int> unspoken_{0};  // texts queued whose samples are not all on the stream yet
    std::atomic<bool> stopping_{false};  // the synthesis under way ends at its next chunk
    std::atomic<bool> hushing_{false};
    std::thread thread_;
};

}  // namespace platform::desktop
