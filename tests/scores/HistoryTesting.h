#pragma once

// What the history's tests share: made-up games, a look into the database
// with a connection of the test's own, and the checks of a whole database
// and of a save's error text.
#include "scores/History.h"
#include "scores/HistoryCsv.h"

#include "HistoryKillGame.h"
#include "game/Stats.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <chrono>
#include <cstring>
#include <string>

#include <sys/mount.h>
#include <unistd.h>

#include "Files.h"
#include "ScratchMount.h"
#include "Utf8.h"

namespace historytest {

using testmount::LockableFolder;
using testmount::ScratchMount;

using game::AnswerRecord;
using game::FinishedGame;
using game::GameSummary;
using scores::History;

inline std::string s(const QString &text)
{
    return text.toStdString();
}

inline quint64 Bits(double v)
{
    return std::bit_cast<quint64>(v);
}

inline QDateTime At(int y, int mo, int d, int h, int mi, int sec, int ms, int offsetSeconds)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, sec, ms), Qt::OffsetFromUTC, offsetSeconds);
}

// A game with count answers drawn from seed. Some answers are worth values
// no decimal text holds exactly, and the extremes of a double, to show that
// the database gives back the very bits.
inline FinishedGame MakeGame(quint32 seed, int count, int mode, const QDateTime &started)
{
    static const double awkward[] = {
        1.0 / 3.0, 0.1 + 0.2, 5e-324, 1.7976931348623157e308, -2.2250738585072014e-308,
        1e18 /* whole: SQLite stores it as an integer */, 4503599627370497.0, -1e20, 2.0 / 3.0,
    };
    QRandomGenerator rng(seed);
    FinishedGame g;
    g.started = started;
    g.mode = mode;
    g.speedText = QStringLiteral("%1 回/秒, \"速\"").arg(count);
    qint64 at = 0;
    for (int n = 0; n < count; ++n) {
        AnswerRecord a;
        a.intervalMs = n == 1 ? 0 : 120 + rng.bounded(1500);
        at += a.intervalMs;
        a.sinceStartMs = at;
        a.word = int(rng.bounded(mode));
        a.ink = int(rng.bounded(mode));
        a.right = rng.bounded(10) != 0;
        a.enterKey = a.congruent() == a.right;
        a.value = n % 97 == 5 ? awkward[(n / 97) % std::size(awkward)]
                 : a.intervalMs == 0 ? 0.0
                                     : (a.right ? 1000.0 : -5000.0) / double(a.intervalMs);
        ++(a.right ? g.right : g.wrong);
        g.answers.push_back(a);
    }
    g.score = 1234.5678901234567 + count / 7.0;
    return g;
}

inline void ExpectSameGame(const FinishedGame &got, const FinishedGame &want)
{
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.started, want.started) << s(got.started.toString(Qt::ISODateWithMs));
    EXPECT_EQ(got.started.offsetFromUtc(), want.started.offsetFromUtc());
    EXPECT_EQ(got.mode, want.mode);
    EXPECT_EQ(Bits(got.score), Bits(want.score)) << got.score << " " << want.score;
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.wrong, want.wrong);
    EXPECT_EQ(s(got.speedText), s(want.speedText));
    ASSERT_EQ(got.answers.size(), want.answers.size());
    for (std::size_t i = 0; i < got.answers.size(); ++i) {
        const AnswerRecord &a = got.answers[i];
        const AnswerRecord &b = want.answers[i];
        if (!(a == b) || Bits(a.value) != Bits(b.value)) {
            ADD_FAILURE() << "answer " << i + 1 << " differs: value " << a.value << " / " << b.value
                          << ", interval " << a.intervalMs << " / " << b.intervalMs;
            return;
        }
    }
}

// A connection of the test's own, to look into a database file or to hold
// a lock on it.
class RawDb {
public:
    explicit RawDb(const QString &file)
        : name_(QStringLiteral("history-test-%1").arg(counter_++))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        open_ = db.open();
    }
    ~RawDb()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    RawDb(const RawDb &) = delete;
    RawDb &operator=(const RawDb &) = delete;

    bool isOpen() const { return open_; }

    // True when it ran; otherwise error() says why.
    bool exec(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        if (q.exec(sql))
            return true;
        error_ = q.lastError().text();
        return false;
    }

    // The first column of the first row; an invalid QVariant on an error.
    QVariant value(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        if (!q.exec(sql) || !q.next()) {
            error_ = q.lastError().text();
            return QVariant();
        }
        return q.value(0);
    }

    std::string error() const { return s(error_); }

private:
    static inline int counter_ = 0;
    QString name_;
    bool open_ = false;
    QString error_;
};

// Empty when the database is whole: SQLite's own check passes, every game
// has exactly as many answer rows as it says, and no answer lacks its game.
inline std::string Inconsistency(const QString &file)
{
    RawDb raw(file);
    if (!raw.isOpen())
        return "cannot open " + s(file);
    const QVariant check = raw.value(QStringLiteral("PRAGMA integrity_check"));
    if (check.toString() != QLatin1String("ok"))
        return "integrity_check: " + s(check.toString()) + raw.error();
    const QVariant halves = raw.value(QStringLiteral(
        "SELECT COUNT(*) FROM games g WHERE g.answers <> (SELECT COUNT(*) FROM answers a WHERE a.game_id = g.id)"));
    if (!halves.isValid() || halves.toInt() != 0)
        return "games whose answers are not all there: " + s(halves.toString()) + raw.error();
    const QVariant orphans =
        raw.value(QStringLiteral("SELECT COUNT(*) FROM answers WHERE game_id NOT IN (SELECT id FROM games)"));
    if (!orphans.isValid() || orphans.toInt() != 0)
        return "answers without a game: " + s(orphans.toString()) + raw.error();
    return {};
}

inline void ExpectSaveError(const History &h, const char *reasonPart)
{
    const QString text = h.errorText();
    EXPECT_TRUE(text.startsWith(u("成績の履歴を保存できませんでした。\n場所: ") + QDir::toNativeSeparators(h.path())
                                + u("\n理由: ")))
        << s(text);
    EXPECT_TRUE(text.contains(QString::fromUtf8(reasonPart), Qt::CaseInsensitive)) << s(text);
}


// Fills the disk that holds folder to the last byte.
inline void FillDisk(const QString &folder)
{
    QFile filler(folder + "/filler");
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray chunk(4096, 'f');
    for (int i = 0; i < 100000 && filler.write(chunk) == chunk.size(); ++i) {
    }
    const QByteArray one(1, 'f');
    for (int i = 0; i < 8192 && filler.write(one) == 1; ++i) {
    }
    ASSERT_EQ(filler.write(one), -1) << "the scratch disk did not fill up";
}

} // namespace historytest
