// The player's own voice: speech-dispatcher, the speech server their screen reader speaks through,
// with the synthesiser, voice, rate and volume they chose (the game sets none of them). The game's
// sentences go at the "message" priority, the one screen readers use for their own routine speech:
// messages of that priority queue behind one another and neither interrupts the other, where
// "important" would cut the screen reader's current message and "text" or lower would be cut by
// it.
//
// A server that is missing, dies or stops answering hands the game over to the embedded voice
// from the next sentence on, with one line on stderr; the game's thread never waits more than
// about a second on it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/Platform.h"

namespace platform::desktop {

class SpeechdVoice final : public Voice {
public:
    using Fallback = std::function<std::shared_ptr<Voice>()>;

    // Starts connecting on a thread of its own, as speech-dispatcher's own clients connect
    // ($SPEECHD_ADDRESS or the user's default socket, the server autospawned when it is not
    // running), and returns at once. `watch` is the window a synchronous sentence watches for
    // Escape and the close (may be null); `fallback` makes the embedded voice when the server
    // fails.
    SpeechdVoice(Window* watch, Fallback fallback);
    ~SpeechdVoice() override;  // silences what this voice queued
    SpeechdVoice(const SpeechdVoice&) = delete;
    SpeechdVoice& operator=(const SpeechdVoice&) = delete;

    // flags 1: queue and return. flags 0: queue, then return on the server's end or cancel
    // notifications for everything this voice queued.
    void Speak(std::string_view text, int32_t flags) override;

    // Silences what this voice queued and drops the rest (the server's "cancel").
    void Hush();

    // Waits up to `seconds` for the connection; true when connected, else false with the reason.
    bool WaitConnected(double seconds, std::string& reason);
    // True once the embedded voice has taken over.
    bool FellBack() const { return fallback_ != nullptr; }

    struct Link;  // what the game's thread shares with the connection's threads (SpeechdVoice.cpp)

private:
    void FallBack(const std::string& reason);

    Window* watch_;
    Fallback makeFallback_;
    std::shared_ptr<Voice> fallback_;
    std::shared_ptr<Link> link_;
    std::thread worker_;  // speaks to the server; left behind at the end if a hung server holds it
};

}  // namespace platform::desktop
