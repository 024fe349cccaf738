#include "player/Player.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>

#include "input/Keys.h"
#include "player/BestScores.h"

namespace kz {

struct Player::PendingScore {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<BestScores::Outcome> outcome;
};

namespace {

// Every buffer the game may be playing, resident or per block, and the clip being spoken.
std::vector<SoundRef*> AllSounds(Game& g) {
    std::vector<SoundRef*> all = {&g.ThreeDZeruSound, &g.BonusSound,       &g.LaunchSound,      &g.BounceSound,
                                  &g.CrashSound,      &g.ShrinkSound,      &g.GrowSound,        &g.OpponentSlideSound,
                                  &g.PaddleSlideSound, &g.PaddleLeftSound, &g.PaddleRightSound, &g.SpringSound,
                                  &g.KrushingZeruSound, &g.ZeruSound,      &g.ReboundSound,     &g.PaddleSound,
                                  &g.BackgroundSound, &g.ClipSound};
    for (int k = 1; k <= 4; ++k) all.push_back(&g.HitSounds(k));
    for (int c = 1; c <= 16; ++c) {
        all.push_back(&g.ShatterSounds(c));
        for (int l = 1; l <= 8; ++l) all.push_back(&g.LayerSounds(l, c));
        for (int h = 1; h <= 9; ++h) all.push_back(&g.BonkSounds(c, h));
    }
    return all;
}

constexpr uint8_t kStatusKeys[] = {dik::PageUp, dik::PageDown, dik::Home, dik::Insert,
                                   dik::Delete, dik::End,      dik::Tab};

// Longest sleep of the pause's loop between events, in seconds (wait loops cap their blocks there).
constexpr double kPausedWaitSeconds = 0.1;
// How long the game's thread waits for the data folder at most: the best score's outcome at game
// over, and its saving when the program ends.
constexpr auto kDataFolderMoment = std::chrono::seconds(1);

// Cuts the clip being spoken short, as Escape does in play.
void StopClip(Game& g) {
    Guarded([&] {
        if (g.ClipSound && g.ClipSound->GetStatus() == platform::SoundBuffer::kPlaying) g.ClipSound->Stop();
    });
}

bool IsPauseKey(uint8_t key) { return key == playerkey::P || key == playerkey::Pause; }

}  // namespace

Player::~Player() {
    if (score_ && !WaitForScore())
        std::fprintf(stderr, "krushing-zeru: the best scores are still being saved; the game does not wait\n");
}

std::optional<BestScores::Outcome> Player::WaitForScore() {
    std::unique_lock<std::mutex> lock(score_->mutex);
    score_->done.wait_for(lock, kDataFolderMoment, [this] { return score_->outcome.has_value(); });
    return score_->outcome;
}

bool Player::Announcing() const { return g_.speechWaits > 0 || g_.gameStarting; }

bool Player::CanPause() const {
    return g_.AtMenu == kFalse && g_.ZeruSound && !Announcing() && g_.PointBonusActive == kFalse;
}

void Player::BeforeInput() {
    if (paused_) {
        // Reached only from an announcement made in the pause (a status key): Escape cuts its clip,
        // P cuts it and ends the pause after it. The pause's own loop serves the other keys.
        for (auto it = pressed_.begin(); it != pressed_.end();) {
            if (IsPauseKey(*it)) resumeAsked_ = true;
            if (IsPauseKey(*it) || *it == dik::Escape) {
                StopClip(g_);
                it = pressed_.erase(it);
            } else {
                ++it;
            }
        }
        return;
    }
    while (!pressed_.empty()) {
        uint8_t key = pressed_.front();
        pressed_.pop_front();
        if (key == playerkey::F1) helpPending_ = true;
        if (IsPauseKey(key) && CanPause()) RunPaused();
    }
    AfterHandler();
}

void Player::AfterHandler() {
    if (!helpPending_ || paused_ || Announcing()) return;
    helpPending_ = false;
    SpeakHelp();
}

// Play stops where it is: no timer runs (their counts are kept) and every sound that was playing
// is stopped at its position, to go on from there. Only P or Pause, the status keys, F1, Escape
// and a close act meanwhile; the mouse's motion is drained unheard.
void Player::RunPaused() {
    struct Held {
        SoundRef* sound;
        bool looping;
    };
    std::vector<Held> held;
    // Leaving the pause always completes, however it ends (a voice that fails, a close): the
    // timers go on and every held sound plays on, each whatever the others do.
    struct Resume {
        Player& p;
        std::vector<Held>& held;
        ~Resume() {
            p.paused_ = false;
            p.resumeAsked_ = false;
            Guarded([&] { p.g_.Window().SetTimersHeld(false); });
            for (const Held& h : held)
                Guarded([&] {
                    if (*h.sound) (*h.sound)->Play(h.looping ? 1 : 0);
                });
        }
    } resume{*this, held};

    for (SoundRef* s : AllSounds(g_)) {
        Guarded([&] {
            if (!*s) return;
            int32_t status = (*s)->GetStatus();
            if (status == platform::SoundBuffer::kStopped) return;
            (*s)->Stop();
            held.push_back({s, status == platform::SoundBuffer::kLooping});
        });
    }
    g_.Window().SetTimersHeld(true);
    paused_ = true;
    Say("paused", 1);

    std::array<platform::MouseEntry, platform::kMouseBufferSize> entries;
    while (!resumeAsked_) {
        if (pressed_.empty()) {
            // Asleep until something happens: no timer runs, no clip ends unannounced.
            g_.Window().WaitForEvents(kPausedWaitSeconds);
            if (g_.MouseDevice) Guarded([&] { g_.MouseDevice->GetDeviceData(entries); });
            continue;
        }
        uint8_t key = pressed_.front();
        pressed_.pop_front();
        if (IsPauseKey(key)) break;
        if (key == dik::Escape) StopClip(g_);
        if (key == playerkey::F1) SpeakHelp();
        if (std::find(std::begin(kStatusKeys), std::end(kStatusKeys), key) != std::end(kStatusKeys)) {
            // As in the game's own input run: a failing status ends that key's report only.
            Guarded([&] { StatusKey(g_, key); });
        }
    }
    Say("go", 1);
}

std::vector<std::string> Player::HelpSentences() const {
    if (g_.AtMenu == kTrue)
        return {"Krushing Zeru help.",
                "Press W for the launch style, or S for the classic style.",
                "Then press a number from 1 to 9 for the game type: 1 is the easiest, 9 the hardest.",
                "During play, F1 tells the controls. Escape stops this help."};
    return {"Krushing Zeru help.",
            "Move the mouse sideways to move the paddle across the court, and toward or away from you to move it "
            "in depth. The paddle strikes the ball when it moves close to it.",
            "Left button brings the paddle to the front centre, right button to the back centre.",
            "In the launch style, draw the mouse back to wind the ball up and push it away to launch it, or wind "
            "up with the Down arrow and launch with the Up arrow.",
            "The four rows of letter and number keys strike the ball in their part of the court, the number row "
            "hardest. Control strikes from the side walls, Shift returns near you, Space strikes over the hole.",
            "Status keys: Page Up level, Page Down balls left, End score, Insert blocks broken, Home where the "
            "last blocks are, Delete paddle area, Tab ball speed.",
            "P pauses and resumes. Escape stops speech. F1 repeats this help."};
}

// Sentence by sentence and waiting for each, so that Escape cuts the rest.
void Player::SpeakHelp() {
    for (const std::string& sentence : HelpSentences())
        if (!Say(sentence, 0)) return;
}

bool Player::Say(const std::string& text, int32_t flags) {
    if (!g_.Voice) return false;
    try {
        g_.Voice->Speak(text, flags);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "krushing-zeru: the voice could not say \"%s\": %s\n", text.c_str(), e.what());
        return false;
    }
}

void Player::KeepBestScores(std::string folder) {
    scoresFolder_ = std::move(folder);
    if (scoresFolder_.empty()) return;
    g_.lastBallLost = [this](Game&) { RecordBestScore(); };
    g_.afterGameOver = [this](Game&) { SayBestScore(); };
}

// Off the game's thread: a data folder that hangs (a network mount, another copy holding the lock)
// never holds up play, a close or the program's end for more than a moment.
void Player::RecordBestScore() {
    if (score_) return;  // the game over that follows raises the event again
    score_ = std::make_shared<PendingScore>();
    try {
        std::thread([pending = score_, folder = scoresFolder_, launch = g_.LaunchStyle == kTrue,
                     type = g_.ChosenGameType, points = g_.Score] {
            BestScores::Outcome outcome = BestScores(folder).Record(launch, type, points);
            std::lock_guard<std::mutex> lock(pending->mutex);
            pending->outcome = outcome;
            pending->done.notify_all();
        }).detach();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "krushing-zeru: cannot keep the best score: %s\n", e.what());
        score_.reset();
    }
}

void Player::SayBestScore() {
    if (!score_) return;
    std::optional<BestScores::Outcome> outcome = WaitForScore();
    if (!outcome) {
        std::fprintf(stderr, "krushing-zeru: the best scores folder does not answer; the best score is not said\n");
        return;
    }
    std::string sentence = BestScoreSentence(*outcome);
    if (sentence.empty()) return;
    // Its own announcement: an Escape that cut the game-over sentences does not silence it.
    g_.Window().EndSpeechCut();
    Say(sentence, 0);
}

}  // namespace kz
