/*
 * Reads NAME=value settings into a hash. ReadEnvFile loads the file and puts its path in front of
 * whatever message ParseEnvText returns. Parsing stops at the first bad line, so a caller gets all
 * the settings or none. Both functions write to error without a null test, so it must point to a
 * string.
 */
#include "server/EnvFile.h"

#include <QFile>
#include <QList>
#include <QRegularExpression>

namespace server {

std::optional<QHash<QString, QString>> ParseEnvText(const QByteArray &text, QString *error)
{
    static const QRegularExpression namePattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QHash<QString, QString> values;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Trimming also removes the carriage return of a CRLF line end.
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // Without "=", equals is -1 and left() returns the whole line; the test below refuses it.
        const QString name = line.left(equals).trimmed();
        if (equals < 0 || !namePattern.match(name).hasMatch()) {
            *error = QStringLiteral("line %1 is not NAME=value").arg(i + 1);
            return std::nullopt;
        }
        QString value = line.mid(equals + 1).trimmed();
        // The length test keeps a lone quote from counting as both the opening and the closing
        // one.
        if (value.size() >= 2 && value.front() == u'\'' && value.back() == u'\'') {
            value = value.mid(1, value.size() - 2);
        } else if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') {
            const QString quoted = value.mid(1, value.size() - 2);
            value.clear();
            for (qsizetype k = 0; k < quoted.size(); ++k) {
                // a\"b becomes a"b, while a\nb keeps its backslash.
                if (quoted[k] == u'\\' && k + 1 < quoted.size()
                    && QStringView(u"\"\\$`").contains(quoted[k + 1]))
                    ++k;
                value += quoted[k];
            }
        }
        // A name set twice keeps its last value.
        values.insert(name, value);
    }
    return values;
}

std::optional<QHash<QString, QString>> ReadEnvFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QString why;
    auto values = ParseEnvText(file.readAll(), &why);
    if (!values)
        *error = QStringLiteral("%1: %2").arg(path, why);
    return values;
}

} // namespace server
