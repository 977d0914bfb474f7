#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The game's answers to --help and --version, and the study options
// (--study FILE --participant ID [--session N]) that run one study session
// instead of the game. Anything else on its command line is ignored.

// The text to print for --help (-h) or --version in arguments (the program's
// name first, as in argv), or nullopt when neither was given and the game
// should start. Needs no display and no application object.
std::optional<QString> GameInfoRequest(const QStringList &arguments);

// A study session asked for on the command line.
struct StudyArguments {
    QString protocolPath;
    QString participant;
    std::optional<int> session; // none: the participant's next session
};

// The study options of a command line: none without --study, and none with
// the reason in *error (English, for the terminal) when they are incomplete
// (--study without --participant, or the other way round) or a session is
// not a number from 1 to 999. Needs no application object.
std::optional<StudyArguments> StudyRequest(const QStringList &arguments, QString *error);

// argv as a list, before an application object exists (decoded as the
// locale's text, as Qt decodes it).
QStringList ArgumentList(int argc, char **argv);
