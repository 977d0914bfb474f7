// The ranking service's moderation commands, from the real program over an
// SQLite file: "export" writes every entry as CSV on standard output, with
// text a spreadsheet would run as a formula neutralised; the commands take
// their database from the units' env file, read by the program itself (no
// shell); --version and --help.
#include "ServiceProcess.h"
#include "common/Evidence.h"
#include "common/StroopProfile.h"
#include "server/EnvFile.h"
#include "server/Store.h"

#include <gtest/gtest.h>

#include <QFile>

#include <charconv>
#include <QDir>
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

// The program with these arguments, in a private environment.
Finished RunRankingCommand(const QStringList &args, const QString &stdoutFile = QString())
{
    QTemporaryDir folder;
    QProcess p;
    if (!stdoutFile.isEmpty())
        p.setStandardOutputFile(stdoutFile);
    p.setProcessEnvironment(PrivateServiceEnvironment(folder.path()));
    p.start(ServiceProcess::binary(), args);
    Finished r;
    if (!p.waitForFinished(kPatienceMs) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

Finished Export(const QStringList &args, const QString &stdoutFile = QString())
{
    return RunRankingCommand(QStringList{QStringLiteral("export")} + args, stdoutFile);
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
            ASSERT_TRUE(store.add(e)) << store.lastError().toStdString();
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
    const QByteArray header = "id,mode,name,url,score,speed,right,wrong,record_time,registered,record,status\n";
    const QByteArray rows[] = {
        "1,4,plain,,120,1.27,40,2,12:34:56," + registered[0] + ",REC1,unverified\n",
        "2,3,\"a,b \"\"c\"\"\",\"http://example.com/?a=1,2\",-5,1.27,40,2,12:34:56," + registered[1]
            + ",\"R\"\"2\",unverified\n",
        "3,4,\"名前\r\n二行\",http://example.com/,7,1.27,40,2,12:34:56," + registered[2] + ",REC3,unverified\n",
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

// The open data set: one row per answer of every verified game on the
// boards; unverified and held games stay out.
TEST_F(RankingExport, AnswersOfVerifiedGamesOnly)
{
    common::GameEvidence game;
    game.startSeconds = 1'760'000'000;
    game.answers = {{true, 640}, {false, 1200}, {true, 0}};
    const common::StroopProfile replayed = common::ProfileOf(game, 3);
    const QString evidence = QString::fromLatin1(common::EncodeEvidence(game));
    qint64 shownId = 0;
    {
        server::Store store;
        ASSERT_TRUE(store.open(db)) << store.lastError().toStdString();
        struct Stored {
            const char *name;
            bool verified;
            bool held;
        };
        for (const Stored s : {Stored{"shown", true, false}, Stored{"unchecked", false, false}, Stored{"waiting", true, true}}) {
            server::NewEntry e = MakeEntry(3, QString::fromLatin1(s.name), QString(), 50, QString::fromLatin1(s.name));
            e.Answers = evidence;
            e.Verified = s.verified;
            e.Held = s.held;
            const auto added = store.add(e);
            ASSERT_TRUE(added) << store.lastError().toStdString();
            if (!shownId)
                shownId = added->entry.Id;
        }
    }
    QByteArray expected = "entry_id,mode,name,answer,since_start_ms,word,ink,congruent,key,right,interval_ms,value\n";
    const char *keys[] = {"Enter", "Space", "Enter"};
    const qint64 since[] = {640, 1840, 1840};
    for (std::size_t i = 0; i < replayed.answers.size(); ++i) {
        const common::StroopAnswer &a = replayed.answers[i];
        char value[32];
        const QByteArray valueText(value, std::to_chars(value, value + sizeof value, a.value).ptr - value);
        expected += QByteArray::number(shownId) + ",3,shown," + QByteArray::number(qint64(i + 1)) + ','
                    + QByteArray::number(since[i]) + ',' + common::ColourWord(a.question.word).toUtf8() + ','
                    + common::ColourWord(a.question.ink).toUtf8() + ',' + (a.question.congruent() ? "1" : "0") + ','
                    + keys[i] + ',' + (a.right ? "1" : "0") + ',' + QByteArray::number(game.answers[i].intervalMs) + ','
                    + valueText + '\n';
    }
    // The first answer is worth 1000 / 640 ms.
    EXPECT_TRUE(expected.contains(replayed.answers[0].right ? ",1.5625\n" : ",-7.8125\n")) << expected.toStdString();
    const Finished r = Export({QStringLiteral("--db"), db, QStringLiteral("--answers")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, expected);
    const Finished four = Export({QStringLiteral("--db"), db, QStringLiteral("--answers"), QStringLiteral("--mode"), QStringLiteral("4")});
    EXPECT_EQ(four.out, expected.first(expected.indexOf('\n') + 1));
}

bool WriteText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

TEST(RankingEnvFile, IsReadLiterallyAsSystemdReadsIt)
{
    QString error;
    const auto values = server::ParseEnvText(
        "# a comment\n"
        "; another\n"
        "\n"
        "HVX_RANKING_ARGS=--rate-limit 6\n"
        "HVX_RANKING_DB=postgresql://hvx:p%40ss@db.example:5432/hvx?sslmode=require&connect_timeout=5\n"
        "  SPACED  =  a b  \n"
        "DOUBLE=\"x \\\"y\\\" \\\\ $HOME `z`\"\n"
        "SINGLE='$HOME & more'\n"
        "EMPTY=\n"
        "NOT_A_COMMENT=a # b\n",
        &error);
    ASSERT_TRUE(values) << error.toStdString();
    EXPECT_EQ(values->value(QStringLiteral("HVX_RANKING_ARGS")), QStringLiteral("--rate-limit 6"));
    EXPECT_EQ(values->value(QStringLiteral("HVX_RANKING_DB")),
              QStringLiteral("postgresql://hvx:p%40ss@db.example:5432/hvx?sslmode=require&connect_timeout=5"));
    EXPECT_EQ(values->value(QStringLiteral("SPACED")), QStringLiteral("a b"));
    EXPECT_EQ(values->value(QStringLiteral("DOUBLE")), QStringLiteral("x \"y\" \\ $HOME `z`"));
    EXPECT_EQ(values->value(QStringLiteral("SINGLE")), QStringLiteral("$HOME & more"));
    EXPECT_TRUE(values->contains(QStringLiteral("EMPTY")));
    EXPECT_EQ(values->value(QStringLiteral("NOT_A_COMMENT")), QStringLiteral("a # b"));
    EXPECT_EQ(values->size(), 7);

    for (const QByteArray bad : {QByteArray("A=1\nset -a s3cret\n"), QByteArray("A=1\n=s3cret\n"),
                                 QByteArray("A=1\nexport B=s3cret\n")}) {
        error.clear();
        EXPECT_FALSE(server::ParseEnvText(bad, &error)) << bad.constData();
        EXPECT_EQ(error, QStringLiteral("line 2 is not NAME=value"));
    }
}

class RankingModeration : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A file name with "&" in it, which a shell sourcing the env file
        // would have taken for the end of a command.
        db = dir.filePath(QStringLiteral("rank&ing.sqlite"));
        server::Store store;
        ASSERT_TRUE(store.open(db)) << store.lastError().toStdString();
        ASSERT_TRUE(store.add(MakeEntry(4, QStringLiteral("-x"), QStringLiteral("=HYPERLINK(\"http://x\",\"a,b\")"),
                                        -400, QStringLiteral("REC"))))
            << store.lastError().toStdString();
    }

    QString envFile(const QByteArray &text)
    {
        const QString path = dir.filePath(QStringLiteral("huevex-ranking.env"));
        EXPECT_TRUE(WriteText(path, text));
        return path;
    }

    QTemporaryDir dir;
    QString db;
};

// The env file's own examples: an option list with a blank, and a value
// with "&".
TEST_F(RankingModeration, CommandsTakeTheDatabaseFromTheEnvFile)
{
    for (const QByteArray &quote : {QByteArray(), QByteArray("\"")}) {
        const QString env = envFile("# settings\nHVX_RANKING_ARGS=--rate-limit 6\nHVX_RANKING_DB=" + quote
                                    + db.toUtf8() + quote + "\n");
        const Finished r = RunRankingCommand({QStringLiteral("list"), QStringLiteral("--env-file"), env});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("\t-400\t")) << r.out.toStdString();
    }
    // --db comes first (an existing database: list never makes one).
    const QString other = dir.filePath(QStringLiteral("other.sqlite"));
    {
        server::Store made;
        ASSERT_TRUE(made.open(other)) << made.lastError().toStdString();
    }
    const Finished r = RunRankingCommand({QStringLiteral("list"), QStringLiteral("--db"), other,
                                           QStringLiteral("--env-file"), envFile("HVX_RANKING_DB=" + db.toUtf8())});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("-400"));
}

TEST_F(RankingModeration, AnEnvFileThatCannotBeUsedStopsTheCommandWithoutShowingIt)
{
    const Finished broken = RunRankingCommand({QStringLiteral("list"), QStringLiteral("--env-file"),
                                                envFile("HVX_RANKING_DB=" + db.toUtf8() + "\nDB password s3cret\n")});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_TRUE(broken.err.contains("line 2 is not NAME=value")) << broken.err.toStdString();
    EXPECT_FALSE(broken.err.contains("s3cret"));
    EXPECT_TRUE(broken.out.isEmpty());

    const Finished missing = RunRankingCommand(
        {QStringLiteral("list"), QStringLiteral("--env-file"), dir.filePath(QStringLiteral("none.env"))});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("none.env")) << missing.err.toStdString();

    // A PostgreSQL address that does not parse: the part is named, the
    // password never printed.
    const Finished address = RunRankingCommand(
        {QStringLiteral("list"), QStringLiteral("--env-file"),
         envFile("HVX_RANKING_DB=postgresql://hvx:s3cret@127.0.0.1:54x2/hvx\n")});
    EXPECT_EQ(address.exitCode, 2);
    EXPECT_TRUE(address.err.contains("the port")) << address.err.toStdString();
    EXPECT_FALSE(address.err.contains("s3cret"));
}

TEST_F(RankingModeration, ExportNeutralisesFormulasUnlessRawIsAsked)
{
    const Finished safe = RunRankingCommand({QStringLiteral("export"), QStringLiteral("--db"), db});
    ASSERT_EQ(safe.exitCode, 0) << safe.err.toStdString();
    EXPECT_TRUE(safe.out.contains("\n1,4,'-x,\"'=HYPERLINK(\"\"http://x\"\",\"\"a,b\"\")\",-400,1.27,40,2,"))
        << safe.out.toStdString();

    const Finished raw = RunRankingCommand({QStringLiteral("export"), QStringLiteral("--raw"), QStringLiteral("--db"), db});
    ASSERT_EQ(raw.exitCode, 0) << raw.err.toStdString();
    EXPECT_TRUE(raw.out.contains("\n1,4,-x,\"=HYPERLINK(\"\"http://x\"\",\"\"a,b\"\")\",-400,1.27,40,2,"))
        << raw.out.toStdString();
}

// Every command and the service, given a mistyped database address on the
// command line or in the environment: refused as a value it cannot use
// (exit status 2, after which the units do not restart the service),
// without showing it, and nothing made after it in the working folder.
TEST(RankingCommandLine, AMistypedDatabaseAddressIsNeverShownNorMade)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char *address;
        const char *said;
    } addresses[] = {
        {"postgresql:/hvx:s3cret@127.0.0.1:5432/hvx", "looks like a URL"},
        {"postgresq://hvx:s3cret@127.0.0.1:5432/hvx", "looks like a URL"},
        {" postgresql://hvx:s3cret@127.0.0.1:5432/hvx", "blank"},
        {"postgresql://hvx:s3cret@127.0.0.1:54x2/hvx", "the port"},
        {"postgresql://hvx:s3c@ret@127.0.0.1:5432/hvx", "invalid PostgreSQL address"},
    };
    const QList<QStringList> commands = {
        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:9")},
        {QStringLiteral("list")},
        {QStringLiteral("held")},
        {QStringLiteral("export")},
        {QStringLiteral("approve"), QStringLiteral("1")},
        {QStringLiteral("delete"), QStringLiteral("1")},
    };
    // Every kind of mistake with one command, and every command with one
    // mistake: the address is checked before any command runs.
    for (const auto &a : addresses) {
        const QString address = QString::fromLatin1(a.address);
        for (const QStringList &command : commands) {
            if (&a != &addresses[0] && command != commands[1])
                continue;
            for (const bool fromEnvironment : {false, true}) {
                SCOPED_TRACE(std::string(a.address) + ": " + command.join(u' ').toStdString()
                             + (fromEnvironment ? " (HVX_RANKING_DB)" : " (--db)"));
                QTemporaryDir folder;
                QProcess p;
                p.setWorkingDirectory(dir.path());
                QProcessEnvironment env = PrivateServiceEnvironment(folder.path());
                QStringList args = command;
                if (fromEnvironment)
                    env.insert(QStringLiteral("HVX_RANKING_DB"), address);
                else
                    args << QStringLiteral("--db") << address;
                p.setProcessEnvironment(env);
                p.start(ServiceProcess::binary(), args);
                ASSERT_TRUE(p.waitForFinished(kPatienceMs));
                const QByteArray said = p.readAllStandardOutput() + p.readAllStandardError();
                EXPECT_EQ(p.exitCode(), 2) << said.toStdString();
                EXPECT_TRUE(said.contains(a.said)) << said.toStdString();
                EXPECT_FALSE(said.contains("s3c")) << said.toStdString();
                EXPECT_TRUE(QDir(dir.path()).isEmpty()) << QDir(dir.path()).entryList().join(u' ').toStdString();
            }
        }
    }
}

// Options the service cannot use stop it with exit status 2 before it opens
// (and so makes) its database; so does an unknown command.
TEST(RankingCommandLine, ABadOptionStopsItBeforeTheDatabaseIsMade)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("made.sqlite"));
    const QList<QStringList> cases = {
        {QStringLiteral("--time-zone"), QStringLiteral("Mars/Olympus")},
        {QStringLiteral("--listen"), QStringLiteral("nowhere")},
        {QStringLiteral("--rate-limit"), QStringLiteral("-1")},
        {QStringLiteral("--trusted-proxy"), QStringLiteral("proxy")},
        {QStringLiteral("lsit")},
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const Finished r = RunRankingCommand(args + QStringList{QStringLiteral("--db"), db});
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(db));
    }
}

TEST(RankingCommandLine, AnswersVersionAndHelp)
{
    const Finished version = RunRankingCommand({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("huevex-ranking 2.")) << version.out.toStdString();
    const Finished help = RunRankingCommand({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("--env-file")) << help.out.toStdString();
}

} // namespace
