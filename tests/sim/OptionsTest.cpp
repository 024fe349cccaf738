// The command line: the voice option's forms and values, help, and every way of getting it wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Options.h"

namespace kz {
namespace {

struct OptionCase {
    std::vector<const char*> args;  // after the program's name
    ParseOutcome outcome;
    VoiceOption voice;        // when the outcome is kRun
    const char* errorHas;     // when it is kBadUsage
};

TEST(Options, VoiceChoiceHelpAndBadUsage) {
    const OptionCase cases[] = {
        {{}, ParseOutcome::kRun, VoiceOption::kAuto, ""},
        {{"--voice", "embedded"}, ParseOutcome::kRun, VoiceOption::kEmbedded, ""},
        {{"--voice=speech-dispatcher"}, ParseOutcome::kRun, VoiceOption::kSpeechDispatcher, ""},
        {{"--voice", "embedded", "--voice", "auto"}, ParseOutcome::kRun, VoiceOption::kAuto, ""},
        {{"--help"}, ParseOutcome::kHelp, VoiceOption::kAuto, ""},
        {{"--voice", "embedded", "-h"}, ParseOutcome::kHelp, VoiceOption::kAuto, ""},
        {{"--voice"}, ParseOutcome::kBadUsage, VoiceOption::kAuto, "needs a value"},
        {{"--voice", "sapi"}, ParseOutcome::kBadUsage, VoiceOption::kAuto, "not \"sapi\""},
        {{"--voice="}, ParseOutcome::kBadUsage, VoiceOption::kAuto, "not \"\""},
        {{"--Voice", "auto"}, ParseOutcome::kBadUsage, VoiceOption::kAuto, "unknown option \"--Voice\""},
        {{"--hrtf"}, ParseOutcome::kBadUsage, VoiceOption::kAuto, "unknown option"},
        {{"embedded"}, ParseOutcome::kBadUsage, VoiceOption::kAuto, "unexpected argument"},
    };
    for (const OptionCase& c : cases) {
        std::vector<const char*> argv = {"krushing-zeru"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string trace;
        for (const char* a : argv) trace += std::string(a) + " ";
        SCOPED_TRACE(trace);
        Options options;
        std::string error;
        ParseOutcome outcome = ParseOptions(static_cast<int>(argv.size()), argv.data(), options, error);
        EXPECT_EQ(outcome, c.outcome);
        if (c.outcome == ParseOutcome::kRun) EXPECT_EQ(options.voice, c.voice);
        if (c.outcome == ParseOutcome::kBadUsage) EXPECT_NE(error.find(c.errorHas), std::string::npos) << error;
    }
}

TEST(Options, UsageListsEveryVoiceAndTheDefault) {
    std::string usage = Usage("krushing-zeru");
    EXPECT_NE(usage.find("--voice auto|speech-dispatcher|embedded"), std::string::npos) << usage;
    EXPECT_NE(usage.find("(default: auto)"), std::string::npos) << usage;
    EXPECT_NE(usage.find("--help"), std::string::npos) << usage;
}

}  // namespace
}  // namespace kz
