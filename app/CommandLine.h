#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The game's answers to --help and --version. The game takes no other
// arguments: anything else on its command line is ignored.

// The text to print for --help (-h) or --version in arguments (the program's
// name first, as in argv), or nullopt when neither was given and the game
// should start. Needs no display and no application object.
std::optional<QString> GameInfoRequest(const QStringList &arguments);

// argv as a list, before an application object exists (decoded as the
// locale's text, as Qt decodes it).
QStringList ArgumentList(int argc, char **argv);
