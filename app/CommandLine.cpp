#include "app/CommandLine.h"

#include <QCommandLineParser>

#include "BuildConfig.h"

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
    // "-platformtheme" and Qt's other single-dash options are words, not
    // runs of one-letter options (one of which would be -h). Unknown options
    // are not errors: the game ignores them.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.parse(arguments);
    if (parser.isSet(help)) {
        // helpText() takes the program's name from the application object,
        // which does not exist yet; the usage line names the command.
        QString text = parser.helpText();
        const qsizetype end = text.indexOf(u'\n');
        return QStringLiteral("Usage: huevex [options]") + text.mid(end);
    }
    if (parser.isSet(version))
        return QStringLiteral("huevex %1\n").arg(QString::fromLatin1(HVX_VERSION));
    return std::nullopt;
}

QStringList ArgumentList(int argc, char **argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}
