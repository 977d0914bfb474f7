// Exports the answers CSV and the games CSV of a player's history as the
// statistics window's buttons do, for measuring the export's time and its
// peak memory over a long record:
//
//   hvx_history_fill --folder DIR --games 10000
//   QT_QPA_PLATFORM=offscreen /usr/bin/time -v hvx_stats_export --folder DIR --out OUTDIR
//
// Writes OUTDIR/answers.csv and OUTDIR/games.csv and prints each file's size
// and the time it took. The window's charts are left out (no chart module).
#include "scores/History.h"
#include "scores/HistoryCsv.h"
#include "stats/StatsForm.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption folder(QStringLiteral("folder"), QStringLiteral("Folder of history.sqlite."), QStringLiteral("DIR"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Folder for the CSV files."), QStringLiteral("DIR"));
    parser.addOptions({folder, out});
    parser.process(app);
    if (!parser.isSet(folder) || !parser.isSet(out)) {
        std::fprintf(stderr, "hvx_stats_export: --folder and --out are needed\n");
        return 2;
    }

    scores::History history(parser.value(folder));
    TStatsForm form(nullptr, &history);
    if (form.listedGames().isEmpty()) {
        std::fprintf(stderr, "hvx_stats_export: no games in %s\n", qPrintable(history.path()));
        return 1;
    }
    const QDir outDir(parser.value(out));
    QString target;
    TStatsForm::setSaveFileNameHook([&](QWidget *, const QString &, const QString &, const QString &) { return target; });

    int failures = 0;
    const struct {
        const char *file;
        void (TStatsForm::*click)();
    } exports[] = {{"answers.csv", &TStatsForm::BtnAnswersCsvClick}, {"games.csv", &TStatsForm::BtnGamesCsvClick}};
    for (const auto &e : exports) {
        target = outDir.filePath(QString::fromLatin1(e.file));
        QFile::remove(target);
        QElapsedTimer timer;
        timer.start();
        (form.*e.click)();
        const qint64 ms = timer.elapsed();
        const QFileInfo written(target);
        if (!written.exists())
            ++failures;
        std::printf("%s: %lld bytes in %lld ms\n", e.file, static_cast<long long>(written.size()),
                    static_cast<long long>(ms));
    }
    TStatsForm::setSaveFileNameHook(nullptr);
    return failures ? 1 : 0;
}
