/*
 * Registers substitute families with QFont, in order of preference, for three font names that may
 * not be installed.
 */
#include "platform/Fonts.h"

#include <QFont>
#include <QString>
#include <QStringList>

namespace platform {

void installFontSubstitutions()
{
    const QStringList gothic = {QString::fromUtf8("IPAPGothic"), QString::fromUtf8("IPAGothic"),
                                QString::fromUtf8("Noto Sans CJK JP")};
    const QStringList arial = {QString::fromUtf8("Liberation Sans"), QString::fromUtf8("Arimo")};
    const QStringList verdana = {QString::fromUtf8("DejaVu Sans"), QString::fromUtf8("Liberation Sans")};
    // Spelt with full-width letters, because the key has to match the family name a QFont asks
    // for.
    QFont::insertSubstitutions(QString::fromUtf8("ＭＳ Ｐゴシック"), gothic);
    QFont::insertSubstitutions(QString::fromUtf8("Arial"), arial);
    QFont::insertSubstitutions(QString::fromUtf8("Verdana"), verdana);
}

} // namespace platform
