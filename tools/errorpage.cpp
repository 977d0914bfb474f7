// Writes the ranking service's pages for nginx's own answers into a folder,
// for nginx to answer with (see server/deploy/nginx-site.conf):
//   429.html        too many registrations from one client
//   429-pages.html  too many requests for pages from one client
//   50x.html        no instance answers (502, 503, 504)
#include "server/Pages.h"

#include <QDir>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: errorpage FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "errorpage: cannot make the folder %s\n", argv[1]);
        return 1;
    }
    const struct {
        const char *name;
        QByteArray page;
    } pages[] = {
        {"429.html", server::pages::TooManyRegistrations()},
        {"429-pages.html", server::pages::TooManyRequests()},
        {"50x.html", server::pages::NoInstanceAnswers()},
    };
    for (const auto &p : pages) {
        QSaveFile out(folder + u'/' + QLatin1StringView(p.name));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(p.page) != p.page.size()
            || !out.commit()) {
            std::fprintf(stderr, "errorpage: cannot write %s/%s\n", argv[1], p.name);
            return 1;
        }
    }
    return 0;
}
