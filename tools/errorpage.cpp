// Writes the ranking service's page for too many registrations into a file,
// for nginx to answer its own limit with (see server/deploy/nginx-site.conf).
#include "server/Pages.h"

#include <QSaveFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: errorpage FILE\n");
        return 2;
    }
    QSaveFile out(QString::fromLocal8Bit(argv[1]));
    const QByteArray page = server::pages::TooManyRegistrations();
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(page) != page.size() || !out.commit()) {
        std::fprintf(stderr, "errorpage: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
