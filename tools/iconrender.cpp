// Renders the application icon into PNG files for the desktop's icon theme.
//
//   iconrender OUTPUT_FOLDER ICON_NAME SIZE...
//
// writes OUTPUT_FOLDER/<SIZE>x<SIZE>/apps/ICON_NAME.png for every size, the
// layout of a freedesktop icon theme such as hicolor. The icon is painted by
// the same code as the window icon, so the two never drift apart. The build
// runs this once; it needs no display.
#include <QByteArray>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QSaveFile>
#include <QString>

#include <cstdio>
#include <vector>

#include "platform/Fonts.h"
#include "resources/Pictures.h"

namespace {

constexpr int kLargestSize = 1024;

int usage()
{
    std::fprintf(stderr, "usage: iconrender OUTPUT_FOLDER ICON_NAME SIZE...\n"
                         "  writes OUTPUT_FOLDER/<SIZE>x<SIZE>/apps/ICON_NAME.png for each size\n");
    return 2;
}

// Writes one size; on failure prints why and returns false.
bool renderOne(const QString &outputFolder, const QString &iconName, int size)
{
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(outputFolder).arg(size);
    const QString path = QStringLiteral("%1/%2.png").arg(folder, iconName);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "iconrender: cannot create %s\n", qPrintable(folder));
        return false;
    }

    // Straight ARGB (not premultiplied) is what PNG stores; converting here
    // keeps the edges of the anti-aliased lettering as they were painted.
    const QImage image = resources::pictures::appIconPixmap(size, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.width() != size || image.height() != size) {
        std::fprintf(stderr, "iconrender: the icon for size %d came out %dx%d\n", size, image.width(),
                     image.height());
        return false;
    }

    // Through a temporary file, so an interrupted build never leaves a
    // truncated PNG that looks up to date.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG") || !out.commit()) {
        std::fprintf(stderr, "iconrender: cannot write %s: %s\n", qPrintable(path), qPrintable(out.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Icons are rendered during the build, where there may be no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    platform::installFontSubstitutions();

    const QStringList args = app.arguments();
    if (args.size() < 4)
        return usage();
    const QString outputFolder = args.at(1);
    const QString iconName = args.at(2);
    if (iconName.isEmpty() || iconName.contains(QLatin1Char('/')))
        return usage();

    std::vector<int> sizes;
    for (qsizetype i = 3; i < args.size(); ++i) {
        bool ok = false;
        const int size = args.at(i).toInt(&ok);
        if (!ok || size < 1 || size > kLargestSize) {
            std::fprintf(stderr, "iconrender: not a size from 1 to %d: %s\n", kLargestSize, qPrintable(args.at(i)));
            return usage();
        }
        sizes.push_back(size);
    }

    for (int size : sizes) {
        if (!renderOne(outputFolder, iconName, size))
            return 1;
    }
    return 0;
}
