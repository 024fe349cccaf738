// Program entry: one program run is one game. The command line chooses how the game meets the
// machine (app/Options.h); the game itself reads no settings.
#include <cstdio>

#include "app/MainForm.h"
#include "app/Options.h"
#include "platform/desktop/DesktopSystem.h"
#ifdef _WIN32
#include "platform/desktop/Windows.h"
#endif

namespace {

// Used only when speech-dispatcher is asked for explicitly; the connection may take this long
// while the server is started.
constexpr double kInsistedConnectSeconds = 5.0;  // an autospawned server's start included

// kAuto falls through to the final return, which also catches any value outside the enum.
platform::desktop::VoiceChoice ToVoiceChoice(kz::VoiceOption voice) {
    switch (voice) {
        case kz::VoiceOption::kSpeechDispatcher: return platform::desktop::VoiceChoice::kSpeechDispatcher;
        case kz::VoiceOption::kEmbedded: return platform::desktop::VoiceChoice::kEmbedded;
        case kz::VoiceOption::kAuto: break;
    }
    return platform::desktop::VoiceChoice::kAuto;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    platform::desktop::windows::ErrorsToMessageBox errors;  // a GUI program: stderr may go nowhere
#endif
    // argv[0] can be absent when argc is 0; the fixed name keeps the usage text readable.
    const char* program = argc > 0 ? argv[0] : "krushing-zeru";
    kz::Options options;
    std::string error;
    // Exit status 0 follows help or version, 2 a usage error, and 1 a failure to set up the system
    // or voice.
    switch (kz::ParseOptions(argc, argv, options, error)) {
        case kz::ParseOutcome::kHelp: std::fputs(kz::Usage(program).c_str(), stdout); return 0;
        case kz::ParseOutcome::kVersion: std::fputs(kz::VersionText().c_str(), stdout); return 0;
        case kz::ParseOutcome::kBadUsage:
            std::fprintf(stderr, "krushing-zeru: %s\n%s", error.c_str(), kz::Usage(program).c_str());
            return 2;
        case kz::ParseOutcome::kRun: break;
    }
    platform::desktop::DesktopOptions desktop;
    desktop.voice = ToVoiceChoice(options.voice);
    desktop.hrtf = options.hrtf;
    auto system = platform::desktop::DesktopSystem::Create(error, desktop);
    if (!system) {
        std::fprintf(stderr, "krushing-zeru: %s\n", error.c_str());
        return 1;
    }
    // An explicit choice is insisted on: the program stops rather than falling back to another
    // voice.
    if (options.voice == kz::VoiceOption::kSpeechDispatcher &&
        !system->SpeechDispatcherConnected(kInsistedConnectSeconds, error)) {
        std::fprintf(stderr, "krushing-zeru: speech-dispatcher cannot be reached: %s\n", error.c_str());
        return 1;
    }
    return kz::RunProgram(*system, options.soundsFolder);
}
