// Paints the windows' pictures at pixel ratios 1 and 2 and writes them as a
// C++ source file of PNG bytes that registers them at start-up, so that the
// program shows them without painting them (or loading the fonts they use)
// when it starts.
//
//   picturerender OUTPUT.cpp
#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QPixmap>
#include <QSaveFile>

#include <cstdio>

#include "platform/Fonts.h"
#include "resources/Pictures.h"

// Builds the whole generated source in memory and writes it in one go at the end. Returns 2 for a
// wrong argument count and 1 when encoding or writing fails.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: picturerender OUTPUT.cpp\n");
        return 2;
    }
    // Must come before the QGuiApplication, which picks its platform plugin on construction;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    platform::installFontSubstitutions();

    QByteArray out;
    out += "// Generated at build time by picturerender: the windows' pictures as PNG.\n";
    out += "#include \"resources/Pictures.h\"\n\nnamespace {\n";
    // Collected apart from the arrays, because the calls go inside a constructor that follows them
    // all.
    QByteArray registrations;
    int index = 0;
    for (resources::pictures::Picture picture : resources::pictures::kAllPictures) {
        for (int scale : {1, 2}) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (!resources::pictures::paint(picture, scale).save(&buffer, "PNG")) {
                std::fprintf(stderr, "picturerender: cannot encode %s\n", resources::pictures::pictureName(picture));
                return 1;
            }
            out += QByteArray("const unsigned char kPng") + QByteArray::number(index) + "[] = {";
            // Bytes are written in decimal. Without the cast, a signed char would turn PNG's first
            // byte, 137, into -119, which cannot initialise an unsigned char array.
            for (int i = 0; i < png.size(); ++i) {
                if (i % 20 == 0)
                    out += "\n   ";
                out += ' ' + QByteArray::number(static_cast<unsigned char>(png.at(i))) + ',';
            }
            out += "\n};\n";
            // The running index ties a call to its array: the second picture at scale 1 uses
            // kPng2.
            registrations += QByteArray("        resources::pictures::registerPrerendered(\"") + resources::pictures::pictureName(picture)
                             + "\", " + QByteArray::number(scale) + ", kPng" + QByteArray::number(index)
                             + ", int(sizeof kPng" + QByteArray::number(index) + "));\n";
            ++index;
        }
    }
    // The namespace-scope object's constructor makes the registrations during static
    // initialisation.
    out += "\nstruct Registrar {\n    Registrar()\n    {\n" + registrations + "    }\n} registrar;\n\n}\n";

    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    // Until commit succeeds, an existing output file stays untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        std::fprintf(stderr, "picturerender: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
