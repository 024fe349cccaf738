/*
 * Finds which of the game's resident and block sound files the sound device cannot turn into a
 * buffer, and reports them to the player. UnloadableSounds tries each file in turn and keeps the
 * name of any load that throws. ReportMissingSounds passes that list on twice: every name and the
 * folder go to stderr, and MissingSoundsSentence shortens it for the voice. That sentence needs
 * the number of files checked so it can tell every file missing from only some.
 */
#include "player/SoundCheck.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace kz {

std::vector<std::string> UnloadableSounds(Game& g) {
    std::vector<std::string> missing;
    // With no sound device nothing can be tried, so the report stays silent.
    if (!g.DSound) return missing;
    std::vector<std::string> files = ResidentSoundFiles();
    for (std::string& f : BlockSoundFiles()) files.push_back(std::move(f));
    for (const std::string& file : files) {
        try {
            g.DSound->CreateSoundBufferFromFile(SoundPath(g, file));  // dropped at once, never played
        } catch (const std::exception&) {
            missing.push_back(file);
        }
    }
    return missing;
}

std::string MissingSoundsSentence(const std::vector<std::string>& missing, size_t checked) {
    if (missing.empty()) return {};
    if (missing.size() == checked) return "The game's sound files are missing. The game cannot be played without them.";
    if (missing.size() == 1) return "A sound file is missing or cannot be read: " + missing[0] + ".";
    // Past a few names a list stops helping the ear; the terminal line has them all.
    constexpr size_t kNamesSaid = 4;
    std::string s = std::to_string(missing.size()) + " sound files are missing or cannot be read: ";
    size_t said = std::min(missing.size(), kNamesSaid);
    for (size_t i = 0; i < said; ++i) {
        // Traced: three missing gives "a, b and c"; six gives "a, b, c, d", then ", and 2 more".
        if (i > 0) s += i + 1 == said && said == missing.size() ? " and " : ", ";
        s += missing[i];
    }
    if (said < missing.size()) s += ", and " + std::to_string(missing.size() - said) + " more";
    return s + ".";
}

void ReportMissingSounds(Game& g) {
    std::vector<std::string> missing = UnloadableSounds(g);
    if (missing.empty()) return;
    std::string names;
    for (const std::string& m : missing) names += (names.empty() ? "" : ", ") + m;
    std::string folder = ChosenSoundsFolder(g);
    std::fprintf(stderr, "krushing-zeru: sound files missing or unreadable in %s: %s\n", folder.c_str(),
                 names.c_str());
    // This must count the same two lists UnloadableSounds tries, or the all-missing sentence is
    // never chosen.
    const size_t checked = ResidentSoundFiles().size() + BlockSoundFiles().size();
    // The stderr line above is written even when there is no voice.
    if (g.Voice) g.Voice->Speak(MissingSoundsSentence(missing, checked), 1);
}

}  // namespace kz
