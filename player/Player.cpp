#include "player/Player.h"

#include "input/Keys.h"
#include "player/BestScores.h"

namespace kz {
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

}  // namespace

std::array<bool, 256> Player::NewlyDown() {
    std::array<uint8_t, 256> now{};
    if (g_.KeyboardDevice) g_.KeyboardDevice->GetDeviceStateKeyboard(now);
    std::array<bool, 256> down{};
    for (size_t i = 0; i < now.size(); ++i) down[i] = now[i] != 0 && keys_[i] == 0;
    keys_ = now;
    return down;
}

bool Player::CanPause() const {
    return g_.AtMenu == kFalse && g_.ZeruSound && g_.speechWaits == 0 && !g_.gameStarting &&
           g_.PointBonusActive == kFalse;
}

void Player::BeforeInput() {
    if (paused_) return;
    std::array<bool, 256> down = NewlyDown();
    if (down[playerkey::F1] && g_.speechWaits == 0) SpeakHelp();
    if ((down[playerkey::P] || down[playerkey::Pause]) && CanPause()) RunPaused();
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
    for (SoundRef* s : AllSounds(g_)) {
        if (!*s) continue;
        int32_t status = (*s)->GetStatus();
        if (status == platform::SoundBuffer::kStopped) continue;
        (*s)->Stop();
        held.push_back({s, status == platform::SoundBuffer::kLooping});
    }
    g_.Window().SetTimersHeld(true);
    paused_ = true;
    if (g_.Voice) g_.Voice->Speak("paused", 1);

    std::array<platform::MouseEntry, platform::kMouseBufferSize> entries;
    while (paused_) {
        g_.Window().WaitForEvents();
        if (g_.MouseDevice) g_.MouseDevice->GetDeviceData(entries);
        std::array<bool, 256> down = NewlyDown();
        if (down[playerkey::P] || down[playerkey::Pause]) break;
        if (down[dik::Escape] && g_.ClipSound) g_.ClipSound->Stop();
        if (down[playerkey::F1]) SpeakHelp();
        for (uint8_t key : kStatusKeys) {
            if (!down[key]) continue;
            try {
                StatusKey(g_, key);
            } catch (const std::exception&) {
                // As in the game's own input run: a failing status ends that key's report only.
            }
        }
    }

    paused_ = false;
    if (g_.Voice) g_.Voice->Speak("go", 1);
    g_.Window().SetTimersHeld(false);
    for (const Held& h : held)
        if (*h.sound) (*h.sound)->Play(h.looping ? 1 : 0);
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
    if (!g_.Voice) return;
    for (const std::string& sentence : HelpSentences()) g_.Voice->Speak(sentence, 0);
}

void Player::KeepBestScores(std::string folder) {
    if (folder.empty()) return;
    g_.afterGameOver = [store = BestScores(std::move(folder))](Game& g) mutable {
        BestScores::Outcome outcome = store.Record(g.LaunchStyle == kTrue, g.ChosenGameType, g.Score);
        if (g.Voice) g.Voice->Speak(BestScoreSentence(outcome), 0);
    };
}

}  // namespace kz
