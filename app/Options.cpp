/*
 * Parses the command line against two static tables: word-choice options such as --voice, and
 * switches such as --hrtf. A separately handled --sounds folder sits alongside them. Each row
 * carries an apply function that writes its setting into Options, so parsing is only a matter of
 * finding the row and, for a choice, the word. OptionsHelp builds help entries from the same rows,
 * and Usage formats those entries, so a row added to either table is both parsed and documented.
 * Options are read left to right, and the first help, version or error stops the scan.
 */
#include "app/Options.h"

#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#ifndef KZ_VERSION
// Used when the build defines no version, so VersionText prints "krushing-zeru unknown".
#define KZ_VERSION "unknown"
#endif

namespace kz {
namespace {

// One word an option accepts, its help line, and the function that stores that word's setting in
// Options.
struct Choice {
    const char* word;
    const char* help;
    std::function<void(Options&)> apply;
};

struct OptionRow {
    const char* name;  // without the leading "--"
    const char* help;
    std::vector<Choice> choices;  // the first is the default
};

// Options that are not a choice among words: a switch, or a folder.
struct FlagRow {
    const char* name;
    const char* help;
    std::function<void(Options&)> apply;
};
// Built once on first call; ParseOptions and OptionsHelp both read it, and help adds "(default:
// off)" to every flag.
const std::vector<FlagRow>& Flags() {
    static const std::vector<FlagRow> flags = {
        {"hrtf", "3D sound for headphones: each sound's side becomes a direction around you",
         [](Options& o) { o.hrtf = true; }},
    };
    return flags;
}
constexpr const char* kSoundsHelp =
    "read the game's sounds from DIR instead of its own sounds folder (beside the program, or the "
    "installed one); a file of the same name in your own sounds folder still wins, and a file missing "
    "from both is missing to the game";

// Help names each row's first choice as its default, but the value actually used when the option
// is absent is the Options member initializer, so the two must agree.
const std::vector<OptionRow>& Table() {
    static const std::vector<OptionRow> table = {
        {"voice",
         "who speaks the game's sentences",
         {{"auto", "speech-dispatcher when it can be reached, else the built-in voice",
           [](Options& o) { o.voice = VoiceOption::kAuto; }},
          {"speech-dispatcher",
           "the screen reader's speech server, with your own voice, rate and volume; the game ends "
           "at once when it cannot be reached",
           [](Options& o) { o.voice = VoiceOption::kSpeechDispatcher; }},
          {"embedded", "the built-in espeak-ng voice", [](Options& o) { o.voice = VoiceOption::kEmbedded; }}}},
    };
    return table;
}

// Joins the row's words with "|", for example "auto|speech-dispatcher|embedded".
std::string Words(const OptionRow& row) {
    std::string words;
    for (const Choice& c : row.choices) words += (words.empty() ? "" : "|") + std::string(c.word);
    return words;
}

}  // namespace

ParseOutcome ParseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // "-h" is the only short form; every other argument not starting with "--" is rejected.
        if (arg == "--help" || arg == "-h") return ParseOutcome::kHelp;
        if (arg.substr(0, 2) != "--") {
            error = "unexpected argument \"" + std::string(arg) + "\"";
            return ParseOutcome::kBadUsage;
        }
        // "--voice=embedded" splits into name "voice" and value "embedded"; "--voice=" sets
        // hasValue with an empty value, which then matches no choice.
        std::string_view name = arg.substr(2), value;
        bool hasValue = false;
        if (size_t eq = name.find('='); eq != std::string_view::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        // "--version=x" is not version; it finds no row and is reported as unknown.
        if (name == "version" && !hasValue) return ParseOutcome::kVersion;
        const FlagRow* flag = nullptr;
        for (const FlagRow& f : Flags())
            if (name == f.name) flag = &f;
        if (flag != nullptr) {
            if (hasValue) {
                error = "--" + std::string(name) + " takes no value";
                return ParseOutcome::kBadUsage;
            }
            flag->apply(options);
            continue;
        }
        // Checked before Table, so no word-choice row can be named "sounds".
        if (name == "sounds") {
            if (!hasValue) {
                if (i + 1 >= argc) {
                    error = "--sounds needs a folder";
                    return ParseOutcome::kBadUsage;
                }
                // The next argument is taken whatever it is: "--sounds --hrtf" treats "--hrtf" as
                // the folder and fails the folder check.
                value = argv[++i];
            }
            std::error_code ec;
            // The error_code form makes an unreadable or missing path count as "not a folder"
            // instead of throwing.
            if (value.empty() || !std::filesystem::is_directory(std::filesystem::path(value), ec)) {
                error = "--sounds: \"" + std::string(value) + "\" is not a folder";
                return ParseOutcome::kBadUsage;
            }
            options.soundsFolder = std::string(value);
            continue;
        }
        const OptionRow* row = nullptr;
        for (const OptionRow& r : Table())
            if (name == r.name) row = &r;
        if (row == nullptr) {
            error = "unknown option \"--" + std::string(name) + "\"";
            return ParseOutcome::kBadUsage;
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                error = "--" + std::string(name) + " needs a value: " + Words(*row);
                return ParseOutcome::kBadUsage;
            }
            // As with --sounds, the next argument is consumed even if it looks like an option.
            value = argv[++i];
        }
        const Choice* chosen = nullptr;
        for (const Choice& c : row->choices)
            if (value == c.word) chosen = &c;
        if (chosen == nullptr) {
            error = "--" + std::string(name) + " takes " + Words(*row) + ", not \"" + std::string(value) + "\"";
            return ParseOutcome::kBadUsage;
        }
        // A repeated option applies again, so the last occurrence wins.
        chosen->apply(options);
    }
    return ParseOutcome::kRun;
}

const char* const kSummary = "An audio game of paddle, ball and bricks for blind players.";

// Entries come in this order: help, version, sounds, then every flag, then every choice row.
std::vector<OptionHelp> OptionsHelp() {
    std::vector<OptionHelp> help = {
        {"-h, --help", "", "show this help and exit", {}},
        {"--version", "", "show the version and exit", {}},
        {"--sounds", "DIR", kSoundsHelp, {}},
    };
    for (const FlagRow& f : Flags())
        help.push_back({"--" + std::string(f.name), "", f.help + std::string(" (default: off)"), {}});
    for (const OptionRow& row : Table()) {
        OptionHelp option{"--" + std::string(row.name), Words(row),
                          row.help + std::string(" (default: ") + row.choices.front().word + ")", {}};
        for (const Choice& c : row.choices) option.values.push_back({c.word, c.help});
        help.push_back(std::move(option));
    }
    return help;
}

// Layout: the name and argument are indented two spaces, the help six, and each value line eight.
std::string Usage(std::string_view program) {
    std::string text = "Usage: " + std::string(program) + " [OPTION]...\n";
    text += std::string(kSummary) + "\n\nOptions:\n";
    for (const OptionHelp& o : OptionsHelp()) {
        text += "  " + o.name + (o.argument.empty() ? "" : " " + o.argument) + "\n";
        text += "      " + o.help + "\n";
        for (const OptionHelp::Value& v : o.values) text += "        " + v.word + ": " + v.help + "\n";
    }
    return text;
}

std::string VersionText() { return std::string("krushing-zeru ") + KZ_VERSION + "\n"; }

}  // namespace kz
