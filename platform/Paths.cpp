#include "platform/Paths.h"

#include <QCoreApplication>
#include <QFileInfo>

QString SplitPath(const QString &path, QChar part)
{
    // A "/" is always a separator here: unlike a double-byte code page, no
    // character of a UTF-16 string can hide the separator's code inside it.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype i = slash + 1; // 1-based position of the separator, 0 when none
    if (part == QLatin1Char('D'))
        return path.left(i);
    if (part == QLatin1Char('F'))
        return path.mid(i);
    return path;
}

QString ProgramFolder()
{
    return SplitPath(platform::programFilePath(), QLatin1Char('D'));
}

namespace platform {

namespace {
QString g_override;
}

QString programFilePath()
{
    if (!g_override.isEmpty())
        return g_override;
    const QString viaProc = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!viaProc.isEmpty())
        return viaProc;
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return {};
}

void setProgramFilePathForTest(const QString &path)
{
    g_override = path;
}

} // namespace platform
