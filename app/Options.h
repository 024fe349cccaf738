// The command line. The game itself takes no arguments; these choose how it meets the player's
// machine. Each option is one row of the table in Options.cpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kz {

enum class VoiceOption { kAuto, kSpeechDispatcher, kEmbedded };

struct Options {
    VoiceOption voice = VoiceOption::kAuto;
    bool hrtf = false;         // 3D sound for headphones
    std::string soundsFolder;  // empty: the sounds the program finds itself
};

enum class ParseOutcome {
    kRun,       // play with `options`
    kHelp,      // --help: print Usage() on stdout, exit 0
    kVersion,   // --version: print VersionText() on stdout, exit 0
    kBadUsage,  // `error` says what; print it and Usage() on stderr, exit 2
};

// Reads argv[1..argc-1]. An option's value follows it as the next argument or after "=".
ParseOutcome ParseOptions(int argc, const char* const* argv, Options& options, std::string& error);

// One option as --help and the manual page present it; both are made from the same rows.
struct OptionHelp {
    std::string name;      // "--voice", or "-h, --help"
    std::string argument;  // "auto|speech-dispatcher|embedded", "DIR", or empty for none
    std::string help;      // what it does, its default at the end where it has one
    struct Value {
        std::string word, help;
    };
    std::vector<Value> values;  // for a choice among words: each word and what it does
};
std::vector<OptionHelp> OptionsHelp();

// What the game is, in one line (the usage's second line, the manual page's name line).
extern const char* const kSummary;

// The usage text, every option with its values and default, ending with a newline.
std::string Usage(std::string_view program);

// "krushing-zeru VERSION" and a newline.
std::string VersionText();

}  // namespace kz
