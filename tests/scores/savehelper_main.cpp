// Saves numbered score records to one file over and over until it is
// killed. The score file tests kill it at varied moments to check that an
// interrupted save never leaves a half-written file.
//
// Usage: scorefile_savehelper PATH FIRST
// Prints one line after the first save has completed.

#include "scores/ScoreFile.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

// Must match killTestRecord in scorefile_test.cpp.
ScoreData record(int i)
{
    QString url = QStringLiteral("http://example.com/%1/").arg(i);
    url += QString(100 - url.size(), QLatin1Char('x'));
    return {i % 100000, -(i % 10000), QStringLiteral("記録%1").arg(i % 1000), url};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PATH FIRST\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int first = std::atoi(argv[2]);
    for (int i = first; i < first + 10000000; ++i) {
        QString error;
        if (!scores::scorefile::save(path, record(i), &error)) {
            std::fprintf(stderr, "save failed: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
        if (i == first) {
            std::puts("saved");
            std::fflush(stdout);
        }
    }
    return 0;
}
