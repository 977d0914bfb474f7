/*
 * Answers two questions from a command line: is there a help or version text to print, and is a
 * study session asked for. ArgumentList turns argv into the list that both take. Each builds its
 * own parser and registers the shared study options with AddOptions, so neither depends on the
 * other having run. An empty result means that there is nothing to do; for a study request, the
 * error text tells a refused request from one that was not made.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>

#include "BuildConfig.h"

namespace {

const QCommandLineOption kStudy(QStringLiteral("study"),
                                QStringLiteral("Runs one session of the study in the protocol <file> instead of the game."),
                                QStringLiteral("file"));
const QCommandLineOption kParticipant(QStringLiteral("participant"),
                                      QStringLiteral("The participant's ID for --study (letters and digits)."),
                                      QStringLiteral("id"));
const QCommandLineOption kSession(QStringLiteral("session"),
                                  QStringLiteral("The session's number for --study (default: the participant's next)."),
                                  QStringLiteral("n"));

// The parser of every option the program knows. "-platformtheme" and Qt's
// other single-dash options are words, not runs of one-letter options (one
// of which would be -h). Unknown options are not errors: the game ignores
// them.
void AddOptions(QCommandLineParser &parser)
{
    // GameInfoRequest registers these too, although it reads none of them, so that the help text
    // lists them and their values are parsed as values.
    parser.addOptions({kStudy, kParticipant, kSession});
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
}

} // namespace

std::optional<QString> GameInfoRequest(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Huevex! - a colour-word reaction game. Press Enter when the kanji colour word and its ink "
        "agree, Space when they differ.\nOther arguments are ignored."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on commandline options."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Displays version information."));
    parser.addOption(help);
    parser.addOption(version);
    AddOptions(parser);
    // parse() reports errors through its return value, where process() would print them and exit;
    // ignoring that value is what lets unknown options through.
    parser.parse(arguments);
    if (parser.isSet(help)) {
        // helpText() takes the program's name from the application object,
        // which does not exist yet; the usage line names the command.
        QString text = parser.helpText();
        // The first line of the help text is Qt's usage line. It is cut off at its newline, which
        // mid(end) keeps to end the new one.
        const qsizetype end = text.indexOf(u'\n');
        return QStringLiteral("Usage: huevex [options]") + text.mid(end);
    }
    if (parser.isSet(version))
        return QStringLiteral("huevex %1\n").arg(QString::fromLatin1(HVX_VERSION));
    return std::nullopt;
}

std::optional<StudyArguments> StudyRequest(const QStringList &arguments, QString *error)
{
    QCommandLineParser parser;
    AddOptions(parser);
    parser.parse(arguments);
    error->clear();
    // Giving one of the three is enough to count as asking for a study, so a lone --session ends
    // in the error below and is not taken for no request.
    if (!parser.isSet(kStudy) && !parser.isSet(kParticipant) && !parser.isSet(kSession))
        return std::nullopt;
    StudyArguments study;
    study.protocolPath = parser.value(kStudy);
    study.participant = parser.value(kParticipant);
    if (study.protocolPath.isEmpty() || study.participant.isEmpty()) {
        *error = QStringLiteral("a study session needs both --study FILE and --participant ID");
        return std::nullopt;
    }
    if (parser.isSet(kSession)) {
        bool ok = false;
        // toInt() clears ok for text that is no whole number, so "abc" is refused by ok, and 0 and
        // 1000 by the range.
        const int n = parser.value(kSession).toInt(&ok);
        if (!ok || n < 1 || n > 999) {
            *error = QStringLiteral("--session takes a number from 1 to 999, not \"%1\"").arg(parser.value(kSession));
            return std::nullopt;
        }
        study.session = n;
    }
    return study;
}

QStringList ArgumentList(int argc, char **argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}
