#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace server {

// The settings file of the service's systemd units, which systemd reads as
// root and hands over as environment variables. The moderation commands
// read it themselves rather than have a shell source it: a shell would run
// a value such as "--rate-limit 6" as a command, and send a line with "&"
// to the background.
inline constexpr char InstalledEnvFile[] = "/etc/huevex-ranking.env";

// Reads the file the way systemd's EnvironmentFile= does: NAME=value lines,
// blank lines and comment lines (starting with "#" or ";") between them.
// Blanks around the name and the value are dropped; a value in double or
// single quotes loses its quotes (and, inside double quotes, the backslash
// of \" \\ \$ \`). Nothing else is interpreted: "&", "$" and blanks in a
// value are part of it. nullopt with *error set when the file cannot be read
// or a line is not NAME=value (the message names the line by its number,
// never by its text, which may hold a password).
std::optional<QHash<QString, QString>> ReadEnvFile(const QString &path, QString *error);
std::optional<QHash<QString, QString>> ParseEnvText(const QByteArray &text, QString *error);

} // namespace server
