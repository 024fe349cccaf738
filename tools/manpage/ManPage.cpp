// Writes the manual page krushing-zeru(6) in man(7) markup. Its OPTIONS are the rows --help prints
// (app/Options.cpp), so the two never disagree; the rest is the player's short guide.
//   kz-manpage OUTPUT DATADIR DOCDIR   (the installed share/krushing-zeru and share/doc/krushing-zeru)
#include <cstdio>
#include <fstream>
#include <string>

#include "app/Options.h"

namespace {

// Text as roff shows it: backslashes escaped, and no line may start with a control character.
std::string Roff(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\\' ? std::string("\\e") : std::string(1, c);
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

// An option's name: its hyphens are minus signs, so that it can be copied and searched for.
std::string OptionName(const std::string& name) {
    std::string out;
    for (char c : name) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

std::string Page(const std::string& version, const std::string& dataDir, const std::string& docDir) {
    std::string summary = kz::kSummary;
    if (!summary.empty() && summary.back() == '.') summary.pop_back();
    summary[0] = static_cast<char>(summary[0] - 'A' + 'a');
    std::string p;
    p += ".TH KRUSHING-ZERU 6 \"\" \"krushing-zeru " + version + "\" \"Games\"\n";
    p += ".SH NAME\nkrushing-zeru \\- " + Roff(summary) + "\n";
    p += ".SH SYNOPSIS\n.B krushing-zeru\n[\\fIOPTION\\fR]...\n";
    p += ".SH DESCRIPTION\n"
         "Nothing is drawn: the court, the ball, the paddle, the wall of blocks and every event are "
         "sound, and the game's facts are spoken. Headphones recommended.\n"
         ".PP\n"
         "At start the game says \"mode\": press W for the launch style or S for the classic style, "
         "then a digit 1 to 9 for the game type. The mouse moves the paddle; F1 speaks the controls of "
         "where you are, P pauses, and closing the window ends the game.\n"
         ".PP\n"
         "The whole player's guide is " + Roff(docDir) + "/README.md.\n";
    p += ".SH OPTIONS\n";
    for (const kz::OptionHelp& o : kz::OptionsHelp()) {
        p += ".TP\n\\fB" + OptionName(o.name) + "\\fR";
        if (!o.argument.empty()) p += " \\fI" + Roff(o.argument) + "\\fR";
        p += "\n" + Roff(o.help) + "\n";
        if (o.values.empty()) continue;
        p += ".RS\n";
        for (const kz::OptionHelp::Value& v : o.values) p += ".TP\n.B " + Roff(v.word) + "\n" + Roff(v.help) + "\n";
        p += ".RE\n";
    }
    p += ".SH FILES\n"
         ".TP\n.I " + Roff(dataDir) + "/sounds/\n"
         "The game's sounds.\n"
         ".TP\n.I $XDG_DATA_HOME/krushing\\-zeru/sounds/\n"
         "Your own sounds: a WAV file here is played instead of the game's file of the same name "
         "(letter case does not matter), so one sound can be replaced without touching the installed "
         "ones.\n"
         ".TP\n.I $XDG_DATA_HOME/krushing\\-zeru/best\\-scores.txt\n"
         "Your best score for each style and game type.\n";
    p += ".SH ENVIRONMENT\n"
         ".TP\n.B XDG_DATA_HOME\n"
         "Where your own data folder is kept; when unset, ~/.local/share.\n";
    p += ".SH EXIT STATUS\n"
         "0 when the game ends or its window is closed; 1 when it cannot start (no display, or "
         "speech-dispatcher asked for and out of reach) or an error ends it; 2 for a bad command line.\n";
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: kz-manpage OUTPUT DATADIR DOCDIR\n");
        return 2;
    }
    std::string version = kz::VersionText();
    version = version.substr(version.find(' ') + 1);
    if (!version.empty() && version.back() == '\n') version.pop_back();
    std::ofstream out(argv[1], std::ios::binary);
    out << Page(version, argv[2], argv[3]);
    out.close();
    if (!out) {
        std::fprintf(stderr, "kz-manpage: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
