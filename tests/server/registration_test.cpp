// Registrations through the real service over HTTP, judged by a person's
// envelope: games of simulated people of every kind are shown, forged games
// are held with the rule they break (for a moderator to read), a game that
// tops the board by a leap waits for a moderator, a game has one owner, and
// a held entry stays private until it is approved.
#include "ServiceProcess.h"

#include "server/Envelope.h"
#include "server/Submission.h"
#include "common/Formats.h"
#include "common/ScoreRecord.h"
#include "sim/Forgers.h"
#include "sim/People.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <QDeadlineTimer>
#include <QTcpSocket>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

const QByteArray kRecord = "/soft/hvx/rank300sec/record.cgi";

QByteArray Query(const QString &field, int mode, const QString &name, const QString &url = {})
{
    return field.toLatin1() + '&' + QByteArray::number(mode) + '&' + QUrl::toPercentEncoding(name) + '&'
           + QUrl::toPercentEncoding(url);
}

QJsonObject Json(const ServiceProcess::Response &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

QString Text(const ServiceProcess::Response &r)
{
    return QString::fromUtf8(r.body);
}

qint64 IdOf(const ServiceProcess::Response &r)
{
    const QString location = QString::fromLatin1(r.header("Location"));
    return location.section(u"id="_qs, 1).section(u'&', 0, 0).toLongLong();
}

struct Command {
    int exitCode = -1;
    QString out;
    QString err;
};

Command RunCommand(const QStringList &args)
{
    const RankingRun r = RunRanking(args);
    return {r.exitCode, QString::fromUtf8(r.out), QString::fromUtf8(r.err)};
}

// The reason of each held entry by id, as the moderator's `held` shows it.
std::map<qint64, QStringList> HeldRows(const QString &db)
{
    std::map<qint64, QStringList> rows;
    const Command c = RunCommand({QStringLiteral("held"), QStringLiteral("--db"), db});
    EXPECT_EQ(c.exitCode, 0) << c.err.toStdString();
    const QStringList lines = c.out.split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(u'\t');
        rows[cells.value(0).toLongLong()] = cells;
    }
    return rows;
}

// The second the games start at (the i-th game i seconds earlier), the same
// in every run: a game's questions are drawn from its start, so every run
// registers the same games and a verdict that fails once fails again.
constexpr qint64 kStart = 1'765'000'000;

qint64 GameStart(int i)
{
    return kStart - i;
}

// The service's options: no rate limit, and games as old as kStart taken
// (the option allows up to a hundred years).
QStringList Options(const QStringList &more = {})
{
    return QStringList{QStringLiteral("--rate-limit"), QStringLiteral("0"), QStringLiteral("--max-game-age-days"),
                       QStringLiteral("36500")}
           + more;
}

} // namespace

// One table: each game is shown, held with its rule, or refused with its
// page, through the real service.
TEST(Registration, EachGameIsShownHeldOrRefusedAsTheEnvelopeSays)
{
    ServiceProcess service(Options());
    ASSERT_TRUE(service.started()) << service.output().toStdString();

    struct Case {
        std::string label;
        int mode;
        madegames::MadeGame game;
        const char *heldBy; // a rule the moderator reads; null: shown
    };
    std::vector<Case> cases;
    sim::Rng rng(22);
    int n = 0;
    for (const sim::Kind kind : sim::Kinds()) {
        for (const int mode : {4, 3}) {
            for (int i = 0; i < 2; ++i)
                cases.push_back({std::string(sim::NameOf(kind)) + " mode " + std::to_string(mode), mode,
                                 sim::PlayGame(kind, mode, GameStart(n++), rng), nullptr});
        }
    }
    // A rule each forged game breaks, as the envelope's own test has it
    // (which breaks first may depend on the questions); the two forged games
    // it shows are a person's pace and stay under the ceiling.
    const std::map<std::string, const char *> forged{
        {"12,000 answers under 150 ms: 9,224 right at 1 ms, 2,776 wrong at 0 ms", "anticipations"},
        {"48 right answers of 1 ms each, then nothing", "anticipations"},
        {"2 right answers of 1 ms", "anticipations"},
        {"1,495 right answers, half at 150 ms and half at 250 ms", "speed"},
        {"1,150 right answers at a steady 260 ms", "speed"},
        {"935 right answers, ex-Gaussian around 280 ms, no interference", "speed"},
        {"all right at a steady 600 ms", "spread"},
        {"ex-Gaussian at a person's pace, differing questions 80 ms faster", "interference"},
        {"a short game of 5 right guesses at 100 ms", "anticipations"},
        {"the median at 260 ms, the faster half at 150 ms", "median"},
        {"a person's game with a quarter of its answers guessed at 100 ms", "anticipation value"},
        {"every answer right, as fast as the fastest trained person", "accuracy"},
        {"alternating 150 ms and 1.2 s answers, every one right", "speed"},
        {"a fast person's game with two right answers at 2 ms", "anticipation value"},
        {"a fast person's game with one right answer at 2 ms (500 points)", "anticipation value"},
        {"ex-Gaussian at a person's pace, 5 % wrong, no interference", nullptr},
        {"as fast as the fastest trained person, 6 % wrong at 2 s each", nullptr},
    };
    // Scores about as high as the ceiling: held by the ceiling when its score
    // is above it, else shown.
    const std::set<std::string> nearCeiling{"as fast as the fastest trained person, 6 % wrong at 2 s each"};
    sim::Rng forgerRng(2026);
    for (const sim::Forgery &f : sim::Forgeries()) {
        const auto it = forged.find(f.name);
        ASSERT_NE(it, forged.end()) << f.name;
        const qint64 start = GameStart(n++);
        const madegames::MadeGame game = madegames::Make(start, f.mode, f.plan(start, forgerRng));
        const char *heldBy = it->second;
        if (nearCeiling.count(f.name) > 0 && game.replay.score > server::ScoreCeiling(f.mode, {}))
            heldBy = "ceiling";
        cases.push_back({f.name, f.mode, game, heldBy});
    }

    std::map<qint64, const Case *> heldIds;
    int nameNo = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const auto r = service.registerQuery(Query(c.game.field, c.mode, QStringLiteral("P%1").arg(++nameNo)));
        ASSERT_EQ(r.status, 303) << Text(r).toStdString();
        const qint64 id = IdOf(r);
        const QJsonObject entry = Json(service.get("/soft/hvx/rank300sec/entry.json?id=" + QByteArray::number(id)))
                                      .value(QStringLiteral("entry"))
                                      .toObject();
        EXPECT_TRUE(entry.value(QStringLiteral("verified")).toBool());
        const bool held = entry.value(QStringLiteral("held")).toBool();
        EXPECT_EQ(held, c.heldBy != nullptr);
        if (c.heldBy)
            heldIds[id] = &c;
    }
    const auto held = HeldRows(service.dbPath());
    EXPECT_EQ(held.size(), heldIds.size());
    for (const auto &[id, c] : heldIds) {
        SCOPED_TRACE(c->label);
        const auto row = held.find(id);
        ASSERT_NE(row, held.end());
        // id mode score right wrong verified registered name url page reason
        ASSERT_EQ(row->second.size(), 11);
        EXPECT_EQ(row->second[9], QStringLiteral("/soft/hvx/rank300sec/entry.cgi?id=%1").arg(id));
        // The reason lists every rule broken, each with its figures.
        EXPECT_TRUE(row->second[10].startsWith(QLatin1String(c->heldBy) + u':')
                    || row->second[10].contains(u"; "_qs + QLatin1String(c->heldBy) + u':'))
            << row->second[10].toStdString();
    }
    // The shown games are every simulated person's, and nothing above the
    // ceiling.
    int shown = 0;
    for (const int mode : {4, 3}) {
        for (const auto &row : Json(service.get("/soft/hvx/rank300sec/ranking.json?mode=" + QByteArray::number(mode)))
                                   .value(QStringLiteral("entries"))
                                   .toArray()) {
            ++shown;
            EXPECT_LE(row.toObject().value(QStringLiteral("score")).toInt(), server::ScoreCeiling(mode, {}));
        }
    }
    EXPECT_EQ(shown, int(cases.size() - heldIds.size()));
}

// What cannot be stored is refused with a page in Japanese only; the log
// says which rule and the figure that broke it.
TEST(Registration, RefusalsExplainThemselvesInJapaneseAndLogTheirFigures)
{
    ServiceProcess service(Options());
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    sim::Rng rng(5);
    const madegames::MadeGame real = sim::PlayGame(sim::Kind::Typical, 4, GameStart(0), rng);
    QString edited = common::UnscrambleRecord(real.record);
    edited[1] = edited[1] == u'0' ? u'1' : u'0';
    const QString forged = common::ScrambleRecord(edited) + real.field.sliced(real.record.size());
    // Without answers, 2,000,000 right answers at speed 0.00: beyond five
    // minutes whatever --unverified says (the service runs with "show").
    const QString million = GameRecord(0, 2'000'000, 0);
    const struct {
        const char *label;
        QString field;
        server::Check check;
        const char *logged; // part of the log line's figure
    } cases[] = {
        {"an edited record", forged, server::Check::Replay, "the answers give"},
        {"two million answers without their evidence", million, server::Check::FiveMinutes, "2000000 answers"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const auto r = service.registerQuery(Query(c.field, 4, QStringLiteral("Refused")));
        EXPECT_EQ(r.status, 400);
        const QString page = Text(r);
        EXPECT_TRUE(page.contains(QString::fromUtf16(server::RowOf(c.check).message)));
        // No English reason on the page: the main text has no Latin words.
        const QString main = page.section(u"<main>"_qs, 1).section(u"</main>"_qs, 0, 0);
        EXPECT_FALSE(main.contains(QRegularExpression(QStringLiteral("[A-Za-z]{4,}(?![^<]*>)"))))
            << main.toStdString();
        EXPECT_TRUE(service.log(QString::fromLatin1(c.logged)).contains(QString::fromLatin1(c.logged)));
    }
    EXPECT_EQ(Json(service.get("/soft/hvx/rank300sec/ranking.json?mode=4")).value(QStringLiteral("total")).toInt(), 0);
}

// A game has one owner: the same game under another name is refused, even
// rebuilt from what entry.json publishes on other questions; under the same
// name it leads to the entry there is.
TEST(Registration, AGameHasOneOwner)
{
    ServiceProcess service(Options());
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    sim::Rng rng(8);
    const qint64 start = GameStart(0);
    const madegames::MadeGame game = sim::PlayGame(sim::Kind::Typical, 4, start, rng);
    const auto first = service.registerQuery(Query(game.field, 4, QStringLiteral("victim")));
    ASSERT_EQ(first.status, 303);
    const qint64 id = IdOf(first);

    // The thief's copy from the published answers: their times and which
    // were right, played on the questions of another second.
    const QJsonArray published = Json(service.get("/soft/hvx/rank300sec/entry.json?id=" + QByteArray::number(id)))
                                     .value(QStringLiteral("answers"))
                                     .toArray();
    ASSERT_FALSE(published.isEmpty());
    std::vector<madegames::Planned> plan;
    for (const auto &a : published)
        plan.push_back({a.toObject().value(QStringLiteral("interval_ms")).toInteger(),
                        a.toObject().value(QStringLiteral("right")).toBool()});
    const madegames::MadeGame rebuilt = madegames::Make(start - 1, 4, plan);
    ASSERT_EQ(rebuilt.replay.score, game.replay.score);

    const QString taken = QString::fromUtf16(server::RowOf(server::Check::Taken).message);
    for (const QString &field : {game.field, rebuilt.field}) {
        // The confirmation page says so already, and so does the registration.
        const auto confirm = service.get(kRecord + '?' + Query(field, 4, QStringLiteral("thief")));
        EXPECT_EQ(confirm.status, 409);
        EXPECT_TRUE(Text(confirm).contains(taken)) << Text(confirm).toStdString();
        EXPECT_FALSE(Text(confirm).contains(u"<form"_qs)) << Text(confirm).toStdString();
        const auto thief = service.registerQuery(Query(field, 4, QStringLiteral("thief")));
        EXPECT_EQ(thief.status, 409);
        EXPECT_TRUE(Text(thief).contains(taken)) << Text(thief).toStdString();
    }
    // The owner's own confirmation page of the game is the usual one.
    EXPECT_EQ(service.get(kRecord + '?' + Query(game.field, 4, QStringLiteral("victim"))).status, 200);
    const auto again = service.registerQuery(Query(game.field, 4, QStringLiteral("victim")));
    EXPECT_EQ(again.status, 303);
    EXPECT_EQ(IdOf(again), id);
    EXPECT_TRUE(again.header("Location").endsWith("&new=0"));
    const QJsonObject board = Json(service.get("/soft/hvx/rank300sec/ranking.json?mode=4"));
    EXPECT_EQ(board.value(QStringLiteral("total")).toInt(), 1);
    EXPECT_TRUE(service.log(QStringLiteral("already under another name")).contains(QStringLiteral("entry %1's").arg(id)));
}

// Registrations that arrive at the same moment are stored together, and
// each is answered as if it had come alone: a game sent under two names
// goes to one of them, a second click leads to the entry the first made, a
// copy under another name is refused, and every other is stored.
TEST(Registration, RegistrationsArrivingTogetherAreEachAnsweredAsIfAlone)
{
    ServiceProcess service(Options());
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    sim::Rng rng(12);
    std::vector<madegames::MadeGame> games;
    for (int i = 0; i < 6; ++i)
        games.push_back(sim::PlayGame(sim::Kind::Typical, 4, GameStart(i), rng));
    ASSERT_EQ(service.registerQuery(Query(games[5].field, 4, QStringLiteral("owner"))).status, 303);

    // Game 0 comes twice from alpha and once from gamma, game 5 from a thief.
    const struct {
        int game;
        const char *name;
    } sent[] = {
        {0, "alpha"}, {0, "alpha"}, {0, "gamma"}, {5, "thief"},
        {1, "beta"},  {2, "delta"}, {3, "epsilon"}, {4, "zeta"},
    };
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (std::size_t i = 0; i < std::size(sent); ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost, service.port());
        ASSERT_TRUE(sockets.back()->waitForConnected(kPatienceMs));
    }
    // Every request is written before any answer is read.
    for (std::size_t i = 0; i < std::size(sent); ++i) {
        const QByteArray body =
            "q=" + Query(games[sent[i].game].field, 4, QString::fromLatin1(sent[i].name)).toPercentEncoding();
        sockets[i]->write("POST /soft/hvx/rank300sec/record.cgi HTTP/1.1\r\nHost: h\r\nConnection: close\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        sockets[i]->flush();
    }
    std::vector<QByteArray> answers(std::size(sent));
    const QDeadlineTimer deadline(kPatienceMs);
    for (std::size_t i = 0; i < std::size(sent); ++i) {
        while (sockets[i]->state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            sockets[i]->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
            answers[i] += sockets[i]->readAll();
        }
        answers[i] += sockets[i]->readAll();
    }

    const auto statusOf = [](const QByteArray &a) { return a.mid(9, 3).toInt(); };
    const auto idOf = [](const QByteArray &a) {
        const qsizetype at = a.indexOf("id=");
        return at < 0 ? 0 : a.mid(at + 3, a.indexOf('&', at) - at - 3).toLongLong();
    };
    const QString taken = QString::fromUtf16(server::RowOf(server::Check::Taken).message);
    // Each request is answered once: one head, the body its length gives,
    // then the close it asked for.
    for (std::size_t i = 0; i < std::size(sent); ++i) {
        SCOPED_TRACE(std::to_string(i) + " " + sent[i].name);
        const qsizetype headEnd = answers[i].indexOf("\r\n\r\n");
        ASSERT_GT(headEnd, 0) << answers[i].constData();
        const QRegularExpression lengthField(QStringLiteral("\r\nContent-Length: (\\d+)\r\n"),
                                             QRegularExpression::CaseInsensitiveOption);
        const auto length = lengthField.match(QString::fromLatin1(answers[i].first(headEnd + 2)));
        ASSERT_TRUE(length.hasMatch()) << answers[i].first(headEnd).constData();
        EXPECT_EQ(answers[i].size(), headEnd + 4 + length.captured(1).toLongLong());
        EXPECT_EQ(sockets[i]->state(), QAbstractSocket::UnconnectedState);
    }

    // Game 0 belongs to whichever of alpha and gamma the service stored
    // first. The owner's requests all lead to its one entry, which one of
    // them made; each of the other's is refused as taken.
    const bool alphaOwns = statusOf(answers[0]) == 303;
    const std::vector<std::size_t> alpha{0, 1};
    const std::vector<std::size_t> gamma{2};
    std::set<qint64> ownerIds;
    int made = 0;
    for (std::size_t i : alphaOwns ? alpha : gamma) {
        SCOPED_TRACE(std::to_string(i) + " " + sent[i].name + " (the owner)");
        EXPECT_EQ(statusOf(answers[i]), 303) << answers[i].left(300).constData();
        ownerIds.insert(idOf(answers[i]));
        made += answers[i].contains("new=1") ? 1 : 0;
    }
    EXPECT_EQ(ownerIds.size(), 1u);
    EXPECT_EQ(made, 1);
    // The thief's copy of a game stored before is refused the same way.
    std::vector<std::size_t> refused = alphaOwns ? gamma : alpha;
    refused.push_back(3);
    for (std::size_t i : refused) {
        SCOPED_TRACE(std::to_string(i) + " " + sent[i].name);
        EXPECT_EQ(statusOf(answers[i]), 409) << answers[i].left(300).constData();
        EXPECT_TRUE(QString::fromUtf8(answers[i]).contains(taken));
    }
    // Every other game is stored, each as an entry of its own.
    std::set<qint64> ids = ownerIds;
    for (std::size_t i : {4, 5, 6, 7}) {
        SCOPED_TRACE(std::to_string(i) + " " + sent[i].name);
        EXPECT_EQ(statusOf(answers[i]), 303) << answers[i].left(300).constData();
        EXPECT_TRUE(answers[i].contains("new=1"));
        ids.insert(idOf(answers[i]));
    }
    EXPECT_EQ(ids.size(), 5u);
    const QJsonObject board = Json(service.get("/soft/hvx/rank300sec/ranking.json?mode=4"));
    EXPECT_EQ(board.value(QStringLiteral("total")).toInt(), 6);
}

// A site upgraded from a version that kept no game keys: its entries get
// them when the service starts, and a game taken from one is refused.
TEST(Registration, AnEntryStoredBeforeGameKeysHasAnOwnerAfterTheUpgrade)
{
    sim::Rng rng(9);
    const madegames::MadeGame game = sim::PlayGame(sim::Kind::Typical, 4, GameStart(0), rng);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("ranking.sqlite"));
    {
        ServiceProcess before(Options(), db);
        ASSERT_TRUE(before.started()) << before.output().toStdString();
        ASSERT_EQ(before.registerQuery(Query(game.field, 4, QStringLiteral("victim"))).status, 303);
        before.terminate();
        ASSERT_TRUE(before.waitForExit(kPatienceMs));
    }
    {
        // As the older version stored it.
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        c.setDatabaseName(db);
        ASSERT_TRUE(c.open());
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE entries SET game_key = NULL, timing_key = NULL")));
        EXPECT_EQ(q.numRowsAffected(), 1);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));

    ServiceProcess after(Options(), db);
    ASSERT_TRUE(after.started()) << after.output().toStdString();
    EXPECT_TRUE(after.log(QStringLiteral("gave game keys to 1 entries")).contains(QStringLiteral("gave game keys to 1 entries")));
    const auto thief = after.registerQuery(Query(game.field, 4, QStringLiteral("thief")));
    EXPECT_EQ(thief.status, 409);
}

// A game near the top waits for a moderator when nothing that stands puts
// it there: on a site where no entry stands yet, a fast, trained person's
// score is the reference, and a new player's first game near it is held.
// Its page is private until then. Approved, it is on the board at once,
// and the approval is logged with what it changed.
TEST(Registration, AGameNearTheTopWaitsPrivatelyUntilApproved)
{
    ServiceProcess service(Options({QStringLiteral("--record-margin"), QStringLiteral("0.10"),
                                    QStringLiteral("--near-top"), QStringLiteral("0.9")}));
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    sim::Rng rng(3);
    // Far below the reference, a first game is shown.
    const madegames::MadeGame slow = sim::PlayGame(sim::Kind::Slow, 4, GameStart(0), rng);
    const auto first = service.registerQuery(Query(slow.field, 4, QStringLiteral("first")));
    ASSERT_EQ(first.status, 303);
    const madegames::MadeGame fast = sim::PlayGame(sim::Kind::FastTrained, 4, GameStart(1), rng);
    const int fastScore = common::ReadLabelInt(common::FormatScore(fast.replay.score));
    ASSERT_GT(fastScore, 0.9 * 707) << "the seed gives a game near the top";
    const auto leap = service.registerQuery(
        Query(fast.field, 4, QStringLiteral("leaper"), QStringLiteral("https://spam.example/buy")));
    ASSERT_EQ(leap.status, 303);
    const qint64 id = IdOf(leap);
    const QByteArray idText = QByteArray::number(id);

    const QString page = Text(service.get(leap.header("Location")));
    EXPECT_TRUE(page.contains(QStringLiteral("確認待ち")));
    EXPECT_TRUE(page.contains(QStringLiteral("noindex")));
    EXPECT_FALSE(page.contains(QStringLiteral("href=\"https://spam.example")));
    EXPECT_FALSE(page.contains(QStringLiteral("✓")));
    EXPECT_TRUE(page.contains(QStringLiteral("<svg class=\"chart\""))) << "its own profile";
    const QJsonObject json = Json(service.get("/soft/hvx/rank300sec/entry.json?id=" + idText));
    EXPECT_FALSE(json.value(QStringLiteral("entry")).toObject().contains(QStringLiteral("url")));
    EXPECT_EQ(Json(service.get("/soft/hvx/rank300sec/ranking.json?mode=4")).value(QStringLiteral("total")).toInt(), 1);

    const auto held = HeldRows(service.dbPath());
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held.at(id)[8], QStringLiteral("https://spam.example/buy"));
    // Why, with the reference the rules used.
    const QString reason = held.at(id)[10];
    EXPECT_TRUE(reason.startsWith(QStringLiteral("first game: ")) || reason.startsWith(QStringLiteral("record: ")))
        << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("the reference: a fast, trained person's score 707 (no entry stands yet)")))
        << reason.toStdString();
    EXPECT_TRUE(reason.contains(QString::number(fastScore))) << reason.toStdString();
    const Command list = RunCommand({QStringLiteral("list"), QStringLiteral("--db"), service.dbPath()});
    EXPECT_TRUE(list.out.contains(QStringLiteral("\tleaper\thttps://spam.example/buy\theld\n"))) << list.out.toStdString();
    EXPECT_TRUE(list.out.contains(QStringLiteral("\tfirst\t\tverified\n"))) << list.out.toStdString();

    const Command approve = RunCommand({QStringLiteral("approve"), QStringLiteral("--db"), service.dbPath(),
                                 QString::fromLatin1(idText)});
    EXPECT_EQ(approve.exitCode, 0) << approve.err.toStdString();
    EXPECT_TRUE(approve.err.contains(QStringLiteral("approved entry %1 (mode 4, score %2").arg(id).arg(fastScore)))
        << approve.err.toStdString();
    EXPECT_TRUE(approve.err.contains(QStringLiteral("now shown on the boards (was held: ")))
        << approve.err.toStdString();
    const QJsonArray board = Json(service.get("/soft/hvx/rank300sec/ranking.json?mode=4"))
                                 .value(QStringLiteral("entries"))
                                 .toArray();
    ASSERT_EQ(board.size(), 2);
    EXPECT_EQ(board.first().toObject().value(QStringLiteral("id")).toInteger(), id);
    const QString approved = Text(service.get("/soft/hvx/rank300sec/entry.cgi?id=" + idText));
    EXPECT_FALSE(approved.contains(QStringLiteral("noindex")));
    EXPECT_TRUE(approved.contains(QStringLiteral("href=\"https://spam.example/buy\"")));

    const Command remove = RunCommand({QStringLiteral("delete"), QStringLiteral("--db"), service.dbPath(),
                                QString::fromLatin1(idText)});
    EXPECT_EQ(remove.exitCode, 0);
    EXPECT_TRUE(remove.err.contains(QStringLiteral("deleted entry %1 (mode 4, score %2").arg(id).arg(fastScore)))
        << remove.err.toStdString();
}
