// The command line: every option's forms and values, help and version, and every way of getting it
// wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Options.h"

namespace kz {
namespace {

// One command line and what parsing it must give; fields after the outcome are filled only as far
// as a case needs, so each case keeps the defaults for the rest.
struct OptionCase {
    std::vector<const char*> args;  // after the program's name
    ParseOutcome outcome;
    VoiceOption voice = VoiceOption::kAuto;  // when the outcome is kRun
    bool hrtf = false;
    const char* sounds = "";
    const char* errorHas = "";  // when it is kBadUsage
};

TEST(Options, EveryOptionHelpVersionAndBadUsage) {
    // Later options override earlier ones ("--voice embedded --voice auto" ends as auto), help
    // wins even after valid options, and an empty "--sounds=" counts as a bad folder, not a
    // missing one.
    const OptionCase cases[] = {
        {{}, ParseOutcome::kRun},
        {{"--voice", "embedded"}, ParseOutcome::kRun, VoiceOption::kEmbedded},
        {{"--voice=speech-dispatcher"}, ParseOutcome::kRun, VoiceOption::kSpeechDispatcher},
        {{"--voice", "embedded", "--voice", "auto"}, ParseOutcome::kRun, VoiceOption::kAuto},
        {{"--hrtf"}, ParseOutcome::kRun, VoiceOption::kAuto, true},
        {{"--sounds", "/"}, ParseOutcome::kRun, VoiceOption::kAuto, false, "/"},
        {{"--hrtf", "--sounds=/tmp", "--voice", "embedded"}, ParseOutcome::kRun, VoiceOption::kEmbedded, true,
         "/tmp"},
        {{"--help"}, ParseOutcome::kHelp},
        {{"--voice", "embedded", "-h"}, ParseOutcome::kHelp},
        {{"--version"}, ParseOutcome::kVersion},
        {{"--voice"}, ParseOutcome::kBadUsage, VoiceOption::kAuto, false, "", "needs a value"},
        {{"--voice", "sapi"}, ParseOutcome::kBadUsage, VoiceOption::kAuto, false, "", "not \"sapi\""},
        {{"--voice="}, ParseOutcome::kBadUsage, VoiceOption::kAuto, false, "", "not \"\""},
        {{"--Voice", "auto"}, ParseOutcome::kBadUsage, VoiceOption::kAuto, false, "", "unknown option \"--Voice\""},
        {{"--hrtf=yes"}, ParseOutcome::kBadUsage, VoiceOption::kAuto, false, "", "takes no value"},
        {{"--sounds"}, ParseOutcome::kBadUsage, VoiceOption::kAuto, false, "", "needs a folder"},
        {{"--sounds", "/no/such/folder"}, ParseOutcome::kBadUsage, VoiceOption::kAuto, false, "", "is not a folder"},
        {{"--sounds="}, ParseOutcome::kBadUsage, VoiceOption::kAuto, false, "", "is not a folder"},
        {{"--version=2"}, ParseOutcome::kBadUsage, VoiceOption::kAuto, false, "", "unknown option"},
        {{"embedded"}, ParseOutcome::kBadUsage, VoiceOption::kAuto, false, "", "unexpected argument"},
    };
    for (const OptionCase& c : cases) {
        // The program name goes first so ParseOptions sees the shape main's argv has, with the
        // count including it.
        std::vector<const char*> argv = {"krushing-zeru"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string trace;
        // The whole command line goes into the trace, so a failing expectation names its case.
        for (const char* a : argv) trace += std::string(a) + " ";
        SCOPED_TRACE(trace);
        // A fresh Options and error string for each case keep one case's results from leaking into
        // the next.
        Options options;
        std::string error;
        ParseOutcome outcome = ParseOptions(static_cast<int>(argv.size()), argv.data(), options, error);
        EXPECT_EQ(outcome, c.outcome);
        // The parsed values are checked only for kRun; after help, version or bad usage their
        // contents are not asserted.
        if (c.outcome == ParseOutcome::kRun) {
            EXPECT_EQ(options.voice, c.voice);
            EXPECT_EQ(options.hrtf, c.hrtf);
            EXPECT_EQ(options.soundsFolder, c.sounds);
        }
        if (c.outcome == ParseOutcome::kBadUsage) {
            // Matched as a substring, so the wording around the quoted part may change without
            // breaking the case.
            EXPECT_NE(error.find(c.errorHas), std::string::npos) << error;
        }
    }
}

TEST(Options, UsageListsEveryOptionAndTheDefaults) {
    std::string usage = Usage("krushing-zeru");
    for (const char* shown : {"--voice auto|speech-dispatcher|embedded", "(default: auto)", "--help", "--version",
                              "--sounds DIR", "--hrtf"})
        EXPECT_NE(usage.find(shown), std::string::npos) << shown << "\n" << usage;
    // rfind from position 0 is a prefix test: the version text must begin with the program name
    // and a space.
    EXPECT_EQ(VersionText().rfind("krushing-zeru ", 0), 0u);
}

}  // namespace
}  // namespace kz
