// A name has one owner, without accounts or passwords: registrations signed
// with players' keys, made by the tests' own signer (TestSigner.h) rather
// than by the game, through the real service over HTTP.
#include "ServiceProcess.h"
#include "TestSigner.h"

#include "common/NameRule.h"
#include "common/ScoreRecord.h"
#include "server/Schema.h"
#include "server/Store.h"
#include "server/Submission.h"
#include "sim/People.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using testsigner::TestSigner;

namespace {

const QByteArray kRecord = "/soft/hvx/rank300sec/record.cgi";

// The games start at a fixed second, which the service takes with
// --max-game-age-days, so that every run registers the same games.
constexpr qint64 kStart = 1'766'000'000;

QStringList Options()
{
    return {QStringLiteral("--rate-limit"), QStringLiteral("0"), QStringLiteral("--max-game-age-days"),
            QStringLiteral("36500")};
}

// The query as it goes on the wire, with name and URL as given there.
QByteArray Wire(const QString &field, const QByteArray &name, const QByteArray &url = {})
{
    return field.toLatin1() + "&4&" + name + '&' + url;
}

QByteArray Encoded(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

QString Text(const ServiceProcess::Response &r)
{
    return QString::fromUtf8(r.body);
}

bool Says(const ServiceProcess::Response &r, server::Check check)
{
    return Text(r).contains(QString::fromUtf16(server::RowOf(check).message));
}

// A different game of a typical person each time.
class Games
{
public:
    madegames::MadeGame next() { return sim::PlayGame(sim::Kind::Typical, 4, kStart - m_n++, m_rng); }

private:
    sim::Rng m_rng{31};
    int m_n = 0;
};

struct Listed {
    qint64 id = 0;
    QString name;
    QString url;
};

// Every entry, held ones too, as the moderator's `list` shows them.
std::vector<Listed> ListAll(const QString &db)
{
    const RankingRun r = RunRanking({QStringLiteral("list"), QStringLiteral("--db"), db, QStringLiteral("--limit"),
                                     QStringLiteral("1000")});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    std::vector<Listed> rows;
    const QStringList lines = QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
    // id mode score speed right wrong registered name url status
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(u'\t');
        rows.push_back({cells.value(0).toLongLong(), cells.value(7), cells.value(8)});
    }
    return rows;
}

// The reason of each held entry by id, as the moderator's `held` shows it.
std::map<qint64, QString> HeldReasons(const QString &db)
{
    const RankingRun r = RunRanking({QStringLiteral("held"), QStringLiteral("--db"), db});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    std::map<qint64, QString> reasons;
    const QStringList lines = QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(u'\t');
        reasons[cells.value(0).toLongLong()] = cells.value(10);
    }
    return reasons;
}

qint64 IdOf(const ServiceProcess::Response &r)
{
    return QString::fromLatin1(r.header("Location")).section(QStringLiteral("id="), 1).section(u'&', 0, 0).toLongLong();
}

int Approve(const QString &db, qint64 id)
{
    return RunRanking({QStringLiteral("approve"), QStringLiteral("--db"), db, QString::number(id)}).exitCode;
}

} // namespace

// The first signed registration under a name makes the name its player's:
// every spelling of it that differs only in case, blanks, controls or how
// the address encodes it is refused to another key (on the confirmation
// page already) and to a registration without a key, while the owner keeps
// registering under each. Look-alikes across letters are names of their
// own. No entry in the name's rows is ever another player's.
TEST(Names, TheFirstSignedRegistrationMakesTheNameItsPlayers)
{
    ServiceProcess service(Options());
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    const TestSigner alice(1);
    const TestSigner impostor(2);
    const QString aliceUrl = QStringLiteral("http://alice.example/");
    const QString impostorUrl = QStringLiteral("http://impostor.example/");
    Games games;

    const madegames::MadeGame first = games.next();
    ASSERT_EQ(service.registerQuery(Wire(alice.field(first, 4, QStringLiteral("alice"), aliceUrl), "alice",
                                         Encoded(aliceUrl)))
                  .status,
              303);

    const struct {
        const char *label;
        QByteArray wire;  // the name as it goes in the address
        QString read;     // the name as the service reads it: decoded and trimmed
    } spellings[] = {
        {"as first written", "alice", QStringLiteral("alice")},
        {"a blank before it", "%20alice", QStringLiteral("alice")},
        {"a tab after it", "alice%09", QStringLiteral("alice")},
        {"a line feed and a NUL after it", "alice%0A%00", QStringLiteral("alice")},
        {"a letter percent-encoded", "%61lice", QStringLiteral("alice")},
        {"a capital", "Alice", QStringLiteral("Alice")},
        {"capitals, encoded", "%41LICE", QStringLiteral("ALICE")},
    };
    int aliceEntries = 1;
    for (const auto &s : spellings) {
        SCOPED_TRACE(s.label);
        const madegames::MadeGame game = games.next();
        const QByteArray forged = Wire(impostor.field(game, 4, s.read, impostorUrl), s.wire, Encoded(impostorUrl));
        const auto confirm = service.get(kRecord + '?' + forged);
        EXPECT_EQ(confirm.status, 409);
        EXPECT_TRUE(Says(confirm, server::Check::NameOwned)) << Text(confirm).toStdString();
        EXPECT_FALSE(Text(confirm).contains(u"<form")) << Text(confirm).toStdString();
        const auto posted = service.registerQuery(forged);
        EXPECT_EQ(posted.status, 409);
        EXPECT_TRUE(Says(posted, server::Check::NameOwned)) << Text(posted).toStdString();
        // Without a key, as an older game or a hand-made record sends it.
        const auto unsigned_ = service.registerQuery(Wire(game.field, s.wire, Encoded(impostorUrl)));
        EXPECT_EQ(unsigned_.status, 409);
        EXPECT_TRUE(Says(unsigned_, server::Check::NameOwned));
        // The same game is the owner's to register, under every spelling.
        const auto own = service.registerQuery(Wire(alice.field(game, 4, s.read, aliceUrl), s.wire, Encoded(aliceUrl)));
        EXPECT_EQ(own.status, 303) << Text(own).toStdString();
        ++aliceEntries;
    }
    // Full-width letters are one name with hers too, and the name rule
    // refuses them before their owner is asked.
    const madegames::MadeGame wide = games.next();
    const auto fullWidth = service.registerQuery(
        Wire(impostor.field(wide, 4, QStringLiteral("ＡＬＩＣＥ"), impostorUrl), Encoded(QStringLiteral("ＡＬＩＣＥ"))));
    EXPECT_EQ(fullWidth.status, 400);
    EXPECT_TRUE(Says(fullWidth, server::Check::Name));

    // Look-alikes across letters are names of their own, with rows of
    // their own.
    for (const QString &lookAlike : {QStringLiteral("aIice"), QStringLiteral("a1ice")}) {
        const madegames::MadeGame game = games.next();
        EXPECT_EQ(service.registerQuery(Wire(impostor.field(game, 4, lookAlike, impostorUrl), lookAlike.toLatin1(),
                                             Encoded(impostorUrl)))
                      .status,
                  303)
            << lookAlike.toStdString();
    }

    int hers = 0;
    for (const Listed &e : ListAll(service.dbPath())) {
        SCOPED_TRACE(e.name.toStdString());
        if (common::NameKey(e.name) == u"alice") {
            ++hers;
            EXPECT_EQ(e.url, aliceUrl);
        } else {
            EXPECT_EQ(e.url, impostorUrl);
        }
    }
    EXPECT_EQ(hers, aliceEntries);
}

// The signature covers every value the entry stores: a registration whose
// URL, name, key or game is not what was signed is refused with a page in
// Japanese, and nothing is stored or bound.
TEST(Names, ASignatureOverOtherDataIsRefused)
{
    ServiceProcess service(Options());
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    const TestSigner player(3);
    const TestSigner other(4);
    Games games;
    const madegames::MadeGame game = games.next();
    const madegames::MadeGame another = games.next();
    const QString url = QStringLiteral("http://player.example/");
    const QString name = QStringLiteral("player");
    const QString signedField = player.field(game, 4, name, url);
    const QString signature = QString::fromLatin1(player.signatureOf(game, 4, name, url));
    const qsizetype keyLength = signature.indexOf(u'.');
    // A character in the middle of the signature, where every bit counts.
    QString flipped = signedField;
    QChar &middle = flipped[flipped.size() - 40];
    middle = middle == u'A' ? u'B' : u'A';

    const struct {
        const char *label;
        QByteArray wire;
    } forged[] = {
        {"another URL", Wire(signedField, name.toLatin1(), Encoded(QStringLiteral("http://thief.example/")))},
        {"no URL", Wire(signedField, name.toLatin1())},
        {"another name, one nobody owns", Wire(signedField, "player2", Encoded(url))},
        {"another player's key before the signature",
         Wire(game.field + u'.' + QString::fromLatin1(other.signatureOf(game, 4, name, url)).first(keyLength) + u'.'
                  + signature.sliced(keyLength + 1),
              name.toLatin1(), Encoded(url))},
        {"the signature of another game", Wire(another.field + u'.' + signature, name.toLatin1(), Encoded(url))},
        {"a changed signature", Wire(flipped, name.toLatin1(), Encoded(url))},
        {"a key that cannot be read", Wire(game.field + u'.' + signature.sliced(1), name.toLatin1(), Encoded(url))},
    };
    for (const auto &f : forged) {
        SCOPED_TRACE(f.label);
        const auto r = service.registerQuery(f.wire);
        EXPECT_EQ(r.status, 400);
        EXPECT_TRUE(Says(r, server::Check::Signature)) << Text(r).toStdString();
        const QString main = Text(r).section(u"<main>"_qs, 1).section(u"</main>"_qs, 0, 0);
        EXPECT_FALSE(main.contains(QRegularExpression(QStringLiteral("[A-Za-z]{4,}(?![^<]*>)")))) << main.toStdString();
    }
    EXPECT_TRUE(ListAll(service.dbPath()).empty());
    // Nothing was bound: the other player may still take either name.
    EXPECT_EQ(service.registerQuery(Wire(other.field(another, 4, QStringLiteral("player2")), "player2")).status, 303);
    EXPECT_EQ(service.registerQuery(Wire(signedField, name.toLatin1(), Encoded(url))).status, 303);
}

// Without a key a registration may use a name nobody owns. A signed
// registration under a name that has entries but no owner claims it: the
// entry waits for a moderator, naming the claim and the key, and the
// moderator's approval binds the name. After that the name refuses
// registrations without the key, hand-made records without answers
// included, and another key's claim can no longer be approved.
TEST(Names, ANameUsedWithoutAKeyIsClaimedThroughAModerator)
{
    ServiceProcess service(Options());
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    const TestSigner bob(5);
    const TestSigner impostor(6);
    Games games;
    const QString db = service.dbPath();

    EXPECT_EQ(service.registerQuery(Wire(games.next().field, "bob")).status, 303);
    EXPECT_EQ(service.registerQuery(Wire(games.next().field, "Bob")).status, 303);

    const auto claim = service.registerQuery(Wire(bob.field(games.next(), 4, QStringLiteral("bob")), "bob"));
    ASSERT_EQ(claim.status, 303) << Text(claim).toStdString();
    const auto rival = service.registerQuery(Wire(impostor.field(games.next(), 4, QStringLiteral("BOB")), "BOB"));
    ASSERT_EQ(rival.status, 303) << Text(rival).toStdString();
    auto held = HeldReasons(db);
    const QString bobKey = QString::fromLatin1(
        bob.publicKey().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    ASSERT_EQ(held.count(IdOf(claim)), 1u);
    EXPECT_TRUE(held[IdOf(claim)].contains(u"claim: the name \"bob\"")) << held[IdOf(claim)].toStdString();
    EXPECT_TRUE(held[IdOf(claim)].contains(bobKey)) << held[IdOf(claim)].toStdString();
    ASSERT_EQ(held.count(IdOf(rival)), 1u);
    EXPECT_TRUE(held[IdOf(rival)].contains(u"claim: the name \"BOB\""));
    // Until a moderator decides, the name has no owner.
    EXPECT_EQ(service.registerQuery(Wire(games.next().field, "bob")).status, 303);

    EXPECT_EQ(Approve(db, IdOf(claim)), 0);
    EXPECT_EQ(service.registerQuery(Wire(games.next().field, "bob")).status, 409);
    EXPECT_EQ(service.registerQuery(Wire(GameRecord(300, 200, 5), "bOb")).status, 409);
    EXPECT_EQ(service.registerQuery(Wire(impostor.field(games.next(), 4, QStringLiteral("bob")), "bob")).status, 409);
    const auto own = service.registerQuery(Wire(bob.field(games.next(), 4, QStringLiteral("Bob")), "Bob"));
    EXPECT_EQ(own.status, 303);
    held = HeldReasons(db);
    EXPECT_EQ(held.count(IdOf(own)), 0u) << held[IdOf(own)].toStdString();
    // The rival's claim stays held: approving it would give the name a
    // second owner.
    EXPECT_NE(Approve(db, IdOf(rival)), 0);
    EXPECT_EQ(HeldReasons(db).count(IdOf(rival)), 1u);
}

// A site's names from before keys existed have entries and no owner: after
// the upgrade a signed registration under one is a claim, while a new name
// is bound at once.
TEST(Names, NamesRegisteredBeforeTheUpgradeWaitForTheirClaim)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("ranking.sqlite"));
    {
        // The schema as the version before names had owners left it.
        QList<server::SchemaStep> before = server::SchemaSteps();
        while (!before.isEmpty() && before.last().version > 4)
            before.removeLast();
        server::Store older(before);
        ASSERT_TRUE(older.open(db)) << older.lastError().toStdString();
        // As that version stored an entry.
        QSqlQuery q(older.database());
        ASSERT_TRUE(q.exec(QStringLiteral(
            "INSERT INTO entries (kind, name, url, record, score, speed, success, failer, record_time, registered)"
            " VALUES (4, 'Carol', '', 'KEKKK', 300, '0.69', 200, 5, '20:15:00', '2025-12-01T00:00:00.000Z')")))
            << q.lastError().text().toStdString();
    }
    ServiceProcess service(Options(), db);
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    const TestSigner carol(7);
    Games games;
    const auto claim = service.registerQuery(Wire(carol.field(games.next(), 4, QStringLiteral("carol")), "carol"));
    ASSERT_EQ(claim.status, 303);
    const auto fresh = service.registerQuery(Wire(carol.field(games.next(), 4, QStringLiteral("carol2")), "carol2"));
    ASSERT_EQ(fresh.status, 303);
    const auto held = HeldReasons(db);
    ASSERT_EQ(held.count(IdOf(claim)), 1u);
    EXPECT_TRUE(held.at(IdOf(claim)).contains(u"claim:"));
    EXPECT_EQ(held.count(IdOf(fresh)), 0u);
    EXPECT_EQ(service.registerQuery(Wire(games.next().field, "CAROL2")).status, 409);
}

// Two keys' first registrations under one new name, sent together: one of
// them owns the name, whichever the service stored first, and the other is
// refused.
TEST(Names, TwoKeysAtOnceUnderANewNameGiveItOneOwner)
{
    ServiceProcess service(Options());
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    Games games;
    const TestSigner one(8);
    const TestSigner two(9);
    const QByteArray queries[] = {
        Wire(one.field(games.next(), 4, QStringLiteral("dave")), "dave"),
        Wire(two.field(games.next(), 4, QStringLiteral("Dave")), "Dave"),
    };
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (const QByteArray &q : queries) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost, service.port());
        ASSERT_TRUE(sockets.back()->waitForConnected(kPatienceMs));
        const QByteArray body = "q=" + q.toPercentEncoding();
        sockets.back()->write("POST /soft/hvx/rank300sec/record.cgi HTTP/1.1\r\nHost: h\r\nConnection: close\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        sockets.back()->flush();
    }
    std::vector<int> statuses;
    const QDeadlineTimer deadline(kPatienceMs);
    for (auto &s : sockets) {
        QByteArray answer;
        while (s->state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            s->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
            answer += s->readAll();
        }
        answer += s->readAll();
        statuses.push_back(answer.mid(9, 3).toInt());
    }
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<int>{303, 409}));
    EXPECT_EQ(ListAll(service.dbPath()).size(), 1u);
}
