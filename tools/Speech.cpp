#include "tools/Speech.h"

#include <ebur128.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace soundgen {
namespace {

struct Clip {
    const char* name;  // the file name without ".wav"; the game matches it without regard to case
    // What espeak-ng reads: plain text, or its own phoneme names between [[ and ]] where the way it
    // reads the text is not clear enough to be heard in play.
    const char* text;
    int wordsPerMinute = 0;  // 0: kWordsPerMinute
};

// The teens are told from the tens ("thirteen" from "thirty") by their long "-teen". At the brisk
// pace espeak-ng gives thirteen's "ee" 55 ms, shorter than thirty's final vowel (69 ms); at 190 words
// a minute it gets 70 ms, and the clip is 42% longer than thirty's instead of 23%.
constexpr int kTeenWordsPerMinute = 190;

constexpr Clip kClips[] = {
    {"mode", "Press W for launch style, or S for classic style. Then choose a game type, 1 to 9."},
    {"type", "Choose a game type, 1 to 9."},
    {"krushingball", "Launch style."},
    {"Tilesmash", "Classic style."},
    {"playing", "Playing game type"},
    {"luck", "Good luck!"},
    {"level", "Level"},
    {"left", "left"},
    {"launch", "Launch the ball."},
    {"badlaunch", "Bad launch. Wind up more."},
    {"youhave", "You have"},
    {"1zeru", "One ball left."},
    {"noballs", "No balls left."},
    {"points", "points"},
    {"closing", "The holes are closed."},
    {"speed", "Speed bonus!"},
    {"nospeed", "Speed bonus over."},
    {"megagrow", "Mega paddle!"},
    {"stuck", "Sticky paddle!"},
    {"unstuck", "Paddle unstuck."},
    {"pointbonus", "bonus points!"},
    {"cost", "It cost you"},
    // Numbers are built from these: digits, tens, the teens, and the big words.
    {"0", "zero"}, {"1", "one"}, {"2", "two"}, {"3", "three"}, {"4", "four"},
    // "Seven" said with a full second vowel, "sev-en", as numbers are read out over a radio: espeak-ng's
    // "sev'n" is over in a reduced murmur that, strung after "you have", is heard as "ten one".
    {"5", "five"}, {"6", "six"}, {"7", "[[s'EvEn]]"}, {"8", "eight"}, {"9", "nine"},
    {"20", "twenty"}, {"30", "thirty"}, {"40", "forty"}, {"50", "fifty"},
    {"60", "sixty"}, {"70", "seventy"}, {"80", "eighty"}, {"90", "ninety"},
    {"sn10", "ten"}, {"sn11", "eleven"}, {"sn12", "twelve"},
    {"sn13", "thirteen", kTeenWordsPerMinute}, {"sn14", "fourteen", kTeenWordsPerMinute},
    {"sn15", "fifteen", kTeenWordsPerMinute}, {"sn16", "sixteen", kTeenWordsPerMinute},
    {"sn17", "seventeen", kTeenWordsPerMinute}, {"sn18", "eighteen", kTeenWordsPerMinute},
    {"sn19", "nineteen", kTeenWordsPerMinute},
    {"hundred", "hundred"}, {"thousand", "thousand"}, {"million", "million"},
};

constexpr const char* kVoice = "en-us";
// Speech is levelled by loudness, not by peak: a clip's loudness is the K-weighted mean power of the
// whole clip (EBU R128's measure, ungated: a clip is trimmed to its speech). Every clip gets the same
// loudness, as loud as the clip with the highest peak for its loudness allows under this peak.
constexpr double kSpeechLufs = -16.0;
constexpr double kSpeechPeakDbfs = -0.5;
// Brisk: the game speaks between moves. Slower speech (160 to 200 words a minute) throughout was no
// better understood over the noise of play, and worse in quiet; loudness, not pace, is what it
// needed. Only the teens are slower (kTeenWordsPerMinute, above).
constexpr int kWordsPerMinute = 220;
constexpr double kMarginSeconds = 0.010;
constexpr double kFadeSeconds = 0.0025;
constexpr float kSpeechThreshold = 0.004f;  // about -48 dBFS: below the softest consonant's onset

// espeak-ng hands synthesised audio to this callback in chunks; user_data is the clip being filled.
int Collect(short* wav, int count, espeak_EVENT* events) {
    if (wav == nullptr || count <= 0 || events == nullptr) return 0;
    auto* out = static_cast<Samples*>(events->user_data);
    for (int i = 0; i < count; ++i) out->push_back(static_cast<float>(wav[i] / 32768.0));
    return 0;  // go on
}

// One synchronous engine for the whole run.
class Speaker {
public:
    Speaker() {
        // The library draws on rand(); a fixed seed keeps anything else in the process from changing it.
        std::srand(1);
        rate_ = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (rate_ <= 0) throw std::runtime_error("espeak-ng failed to start (is espeak-ng-data installed?)");
        espeak_SetSynthCallback(Collect);
        if (espeak_SetVoiceByName(kVoice) != EE_OK) {
            espeak_Terminate();
            throw std::runtime_error(std::string("espeak-ng has no voice \"") + kVoice + "\"");
        }
    }
    ~Speaker() { espeak_Terminate(); }
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    int Rate() const { return rate_; }

    // Phoneme names between [[ and ]] are read as such (espeakPHONEMES).
    Samples Say(const char* text, int wordsPerMinute) {
        Samples out;
        espeak_ERROR err = espeak_SetParameter(espeakRATE, wordsPerMinute, 0);
        if (err == EE_OK)
            err = espeak_Synth(text, std::strlen(text) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakPHONEMES,
                               nullptr, &out);
        if (err == EE_OK) err = espeak_Synchronize();
        if (err != EE_OK) throw std::runtime_error(std::string("espeak-ng could not speak \"") + text + "\"");
        return out;
    }

private:
    int rate_ = 0;
};

}  // namespace

double Loudness(const Samples& samples, int rate) {
    const unsigned long ms = std::max<unsigned long>(1, samples.size() * 1000 / static_cast<size_t>(rate));
    ebur128_state* state = ebur128_init(1, static_cast<unsigned long>(rate), EBUR128_MODE_M);
    if (state == nullptr) throw std::runtime_error("libebur128 failed to start");
    double lufs = -HUGE_VAL;
    int err = ebur128_set_max_window(state, ms);
    if (err == EBUR128_ERROR_NO_CHANGE) err = EBUR128_SUCCESS;  // a clip shorter than the default 400 ms window
    if (err == EBUR128_SUCCESS) err = ebur128_add_frames_float(state, samples.data(), samples.size());
    if (err == EBUR128_SUCCESS) err = ebur128_loudness_window(state, ms, &lufs);
    ebur128_destroy(&state);
    if (err != EBUR128_SUCCESS) throw std::runtime_error("libebur128 could not measure a clip");
    return lufs;
}

Samples TrimToSpeech(const Samples& samples, float threshold, size_t marginFrames, size_t fadeFrames) {
    auto loud = [threshold](float x) { return std::fabs(x) > threshold; };
    auto first = std::find_if(samples.begin(), samples.end(), loud);
    if (first == samples.end()) return {};
    auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();  // one past the last loud one
    size_t begin = static_cast<size_t>(first - samples.begin());
    size_t end = static_cast<size_t>(last - samples.begin());
    begin = begin > marginFrames ? begin - marginFrames : 0;
    end = std::min(samples.size(), end + marginFrames);
    Samples out(samples.begin() + static_cast<std::ptrdiff_t>(begin), samples.begin() + static_cast<std::ptrdiff_t>(end));
    FadeEdges(out, fadeFrames, fadeFrames);
    return out;
}

std::vector<Sound> SpokenClips() {
    Speaker speaker;
    const int rate = speaker.Rate();
    std::vector<Sound> clips;
    for (const Clip& clip : kClips) {
        const int wordsPerMinute = clip.wordsPerMinute > 0 ? clip.wordsPerMinute : kWordsPerMinute;
        Samples speech = TrimToSpeech(speaker.Say(clip.text, wordsPerMinute), kSpeechThreshold,
                                      Frames(kMarginSeconds, rate), Frames(kFadeSeconds, rate));
        if (speech.empty()) throw std::runtime_error(std::string("espeak-ng said nothing for \"") + clip.text + "\"");
        clips.push_back(Sound{clip.name, rate, std::move(speech), false});
    }
    std::vector<double> loudness;
    double target = kSpeechLufs;
    for (const Sound& clip : clips) {
        loudness.push_back(Loudness(clip.samples, rate));
        float peak = 0;
        for (float x : clip.samples) peak = std::max(peak, std::fabs(x));
        target = std::min(target, kSpeechPeakDbfs - 20.0 * std::log10(peak) + loudness.back());
    }
    for (size_t i = 0; i < clips.size(); ++i) {
        const float gain = static_cast<float>(DbToGain(target - loudness[i]));
        for (float& x : clips[i].samples) x *= gain;
    }
    return clips;
}

}  // namespace soundgen
