// The ranking service's moderation command "export": every entry as CSV on
// standard output, from the real program over an SQLite file.
#include "ServiceProcess.h"
#include "server/Store.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

server::NewEntry MakeEntry(int kind, const QString &name, const QString &url, int score, const QString &record)
{
    server::NewEntry e;
    e.Kind = kind;
    e.Name = name;
    e.Url = url;
    e.Record = record;
    e.Score = score;
    e.Speed = QStringLiteral("1.27");
    e.Success = 40;
    e.Failer = 2;
    e.RecordTime = QStringLiteral("12:34:56");
    return e;
}

struct Finished {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Finished Export(const QStringList &args, const QString &stdoutFile = QString())
{
    QProcess p;
    if (!stdoutFile.isEmpty())
        p.setStandardOutputFile(stdoutFile);
    p.start(ServiceProcess::binary(), QStringList{QStringLiteral("export")} + args);
    Finished r;
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

class RankingExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = dir.filePath(QStringLiteral("ranking.sqlite"));
        server::Store store;
        ASSERT_TRUE(store.open(db)) << store.lastError().toStdString();
        const server::NewEntry entries[] = {
            MakeEntry(4, QStringLiteral("plain"), QString(), 120, QStringLiteral("REC1")),
            MakeEntry(3, QStringLiteral("a,b \"c\""), QStringLiteral("http://example.com/?a=1,2"), -5,
                  QStringLiteral("R\"2")),
            MakeEntry(4, QStringLiteral("名前\r\n二行"), QStringLiteral("http://example.com/"), 7, QStringLiteral("REC3")),
        };
        for (const server::NewEntry &e : entries)
            ASSERT_TRUE(store.add(e, false)) << store.lastError().toStdString();
        for (const server::Entry &e : store.list(std::nullopt, 0, 10))
            registered.append(e.Registered.toUTC().toString(Qt::ISODateWithMs).toUtf8());
        ASSERT_EQ(registered.size(), 3);
    }

    QTemporaryDir dir;
    QString db;
    QList<QByteArray> registered; // of each entry, by id
};

TEST_F(RankingExport, WritesEveryEntryQuotingOnlyWhereNeeded)
{
    const QByteArray header = "id,mode,name,url,score,speed,right,wrong,record_time,registered,record\n";
    const QByteArray rows[] = {
        "1,4,plain,,120,1.27,40,2,12:34:56," + registered[0] + ",REC1\n",
        "2,3,\"a,b \"\"c\"\"\",\"http://example.com/?a=1,2\",-5,1.27,40,2,12:34:56," + registered[1]
            + ",\"R\"\"2\"\n",
        "3,4,\"名前\r\n二行\",http://example.com/,7,1.27,40,2,12:34:56," + registered[2] + ",REC3\n",
    };
    const struct {
        QStringList args;
        QByteArray expected;
    } cases[] = {
        {{QStringLiteral("--db"), db}, header + rows[0] + rows[1] + rows[2]},
        {{QStringLiteral("--db"), db, QStringLiteral("--mode"), QStringLiteral("4")}, header + rows[0] + rows[2]},
        {{QStringLiteral("--db"), db, QStringLiteral("--mode"), QStringLiteral("3")}, header + rows[1]},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const Finished r = Export(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, c.expected);
    }
}

TEST_F(RankingExport, AnOutputThatCannotBeWrittenIsAnError)
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full here";
    const Finished r = Export({QStringLiteral("--db"), db}, QStringLiteral("/dev/full"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith("huevex-ranking: ")) << r.err.toStdString();
}

} // namespace
