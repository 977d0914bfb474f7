// The ranking's boards, entry pages and entry.json through the service in
// process, over a real SQLite file: the registration clock, the service's
// clock and its time zone are set by the test.
#include "MadeGames.h"
#include "common/Evidence.h"
#include "common/StroopProfile.h"
#include "server/ProfileSection.h"
#include "server/Service.h"
#include "server/Store.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

using namespace server;
using server::http::Reply;

namespace {

// Checks what visitors see of stored entries: the boards by period and by view, the entry pages,
// their JSON and the answer chart. Most tests put entries straight into the store with Add, then
// read them back through the service's GET handler and compare rows, ranks or page fragments. The
// store and the service read their clocks through the fixture, so assigning now changes what the
// next request counts as today. The fields Add copies into an entry, such as held or verified,
// keep their value until a test changes them, so their order relative to the Add calls matters.
// The last test registers a game by POST instead.
QDateTime BoardsUtc(const char *iso)
{
    // The strings end in Z. Without it Qt would read them as local time, and the day boundaries
    // would move with the machine's time zone.
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toUTC();
}

// A four-word game of `count` answers whose 一致 questions are answered
// right in 600 ms and 不一致 ones right in 850 ms, except every fifth
// answer, which is wrong.
common::GameEvidence BoardsGame(int count)
{
    // The fixed start time is filled in before SeedOf reads the game, and one question is drawn
    // per answer, so the same questions come up on every run.
    common::GameEvidence g;
    g.startSeconds = 1'760'000'000;
    common::Random31 r;
    r.Seed(common::SeedOf(g));
    for (int i = 0; i < count; ++i) {
        const common::Question q = common::DrawQuestion(r, 4);
        // Indexes 4, 9, 14 and so on are wrong: 400 answers give 80 wrong and 320 right.
        const bool right = i % 5 != 4;
        // Enter is the key for a matching word and ink, so it is pressed for a congruent question
        // answered right or an incongruent one answered wrong. A wrong answer takes as long as a
        // right one of its kind.
        g.answers.push_back({q.congruent() == right, q.congruent() ? 600 : 850});
    }
    return g;
}

// Members are destroyed in reverse order: the service goes before the store it points to, and the
// store before the folder that holds its file. Keep the declarations in this order.
class Boards : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(store.open(dir.filePath(QStringLiteral("r.sqlite")))) << store.lastError().toStdString();
        store.setClock([this] { return registeredAt; });
        ServiceOptions options;
        options.registrationsPerMinute = 0;
        // Tokyo is nine hours ahead of UTC with no daylight saving time, so each of its days
        // begins at 15:00 UTC of the day before.
        options.timeZone = QTimeZone("Asia/Tokyo");
        options.now = [this] { return now; };
        // A separate clock, fixed 400 s after the start time BoardsGame uses. The 350-answer game
        // registered below lasts at most 350 × 850 ms = 297.5 s, so it has ended by then.
        options.calendarSeconds = [] { return qint64(1'760'000'400); };
        service = std::make_unique<server::Service>(&store, options);
    }

    // Bypasses the service's registration, so verified, held and interference are stored as the
    // test sets them and need not agree with the answers. Gives the new entry's id, or 0 after a
    // recorded failure.
    qint64 Add(const QString &name, int score, const char *registered, int kind = 4)
    {
        // Must come before store.add, since the store's clock returns this value.
        registeredAt = BoardsUtc(registered);
        NewEntry e;
        e.Kind = kind;
        e.Name = name;
        // The counter gives each entry of a test a record text of its own: R1, R2 and so on.
        e.Record = QStringLiteral("R%1").arg(++records);
        e.Score = score;
        e.Speed = QStringLiteral("1.00");
        e.Success = 50;
        e.Failer = 1;
        e.RecordTime = QStringLiteral("12:00:00");
        e.Answers = answers;
        e.Verified = verified;
        e.Held = held;
        e.Url = url;
        e.Interference = interference;
        const auto added = store.add(e);
        EXPECT_TRUE(added) << store.lastError().toStdString();
        return added ? added->entry.Id : 0;
    }

    // The body of a GET, cached or not.
    QByteArray Get(const char *path, const QByteArray &query, int expectedStatus = 200)
    {
        const Reply r = service->handle("GET", QString::fromLatin1(path), query, {}, QHostAddress::LocalHost);
        EXPECT_EQ(r.status, expectedStatus) << path << '?' << query.constData();
        // A reply may come as a complete HTTP message in wire. Its body then starts after the
        // blank line, whose two line ends are the 4 bytes skipped.
        return r.wire.isEmpty() ? r.body : r.wire.sliced(r.wire.indexOf("\r\n\r\n") + 4);
    }

    QJsonObject Board(const QByteArray &query)
    {
        // A body that is not a JSON object gives an empty object, so a bad reply shows up as
        // missing values in the caller's checks.
        return QJsonDocument::fromJson(Get("/soft/hvx/rank300sec/ranking.json", query)).object();
    }

    // "name:rank" of each row of a board.
    QStringList Rows(const QByteArray &query)
    {
        QStringList out;
        for (const auto v : Board(query).value(QStringLiteral("entries")).toArray()) {
            const QJsonObject o = v.toObject();
            out << QStringLiteral("%1:%2").arg(o.value(QStringLiteral("name")).toString()).arg(o.value(QStringLiteral("rank")).toInt());
        }
        return out;
    }

    // The text in more is appended to the query as it is, so it must begin with an ampersand.
    QString EntryPage(qint64 id, const QByteArray &more = {})
    {
        return QString::fromUtf8(Get("/soft/hvx/rank300sec/entry.cgi", "id=" + QByteArray::number(id) + more));
    }

    // Names in the rows of an entry page's table, in order.
    static QStringList PageNames(const QString &page)
    {
        // The name may stand inside a link or directly in the cell. The capture stops at the next
        // tag and is still HTML-escaped.
        static const QRegularExpression cell(QStringLiteral("<td class=\"name\">(?:<a [^>]*>)?([^<]*)"));
        QStringList out;
        for (const auto &m : cell.globalMatch(page))
            out << m.captured(1);
        return out;
    }

    QTemporaryDir dir;
    Store store;
    std::unique_ptr<server::Service> service;
    QDateTime registeredAt = BoardsUtc("2026-01-10T00:00:00.000Z");
    QDateTime now = BoardsUtc("2026-03-01T00:00:00.000Z");
    int records = 0;
    QString answers;
    bool verified = false;
    bool held = false;
    QString url;
    std::optional<double> interference;
};

TEST_F(Boards, TodayAndThisMonthBeginAtMidnightInTheServicesZone)
{
    // 2026-03-01 00:00 in Tokyo is 2026-02-28 15:00 UTC.
    Add(QStringLiteral("lastFebruary"), 500, "2026-02-28T14:59:59.999Z");
    Add(QStringLiteral("firstMarch"), 400, "2026-02-28T15:00:00.000Z");
    // The highest score of all: it would take first place on either March board if the period were
    // ignored.
    Add(QStringLiteral("january"), 900, "2026-01-20T03:00:00.000Z");
    Add(QStringLiteral("march2"), 300, "2026-03-01T15:00:00.000Z"); // 3月2日 00:00 in Tokyo
    now = BoardsUtc("2026-03-01T14:59:59.999Z");                           // 3月1日 23:59:59.999

    // Today runs from 15:00 UTC on 28 February up to, but not including, 15:00 UTC on 1 March. The
    // entries one millisecond before the start and exactly at the end both stay out.
    EXPECT_EQ(Rows("mode=4&period=today"), QStringList{QStringLiteral("firstMarch:1")});
    // The entry of 2 March is a millisecond ahead of the service's clock and still counts: the
    // month's board reaches to the end of the month, not to the present moment.
    EXPECT_EQ(Rows("mode=4&period=month"), (QStringList{QStringLiteral("firstMarch:1"), QStringLiteral("march2:2")}));
    EXPECT_EQ(Rows("mode=4").size(), 4);
    const QJsonObject month = Board("mode=4&period=month&view=every");
    EXPECT_EQ(month.value(QStringLiteral("total")).toInt(), 2);
    EXPECT_EQ(month.value(QStringLiteral("view")).toObject().value(QStringLiteral("period")).toString(), u"month");

    // A millisecond later it is 3月2日 there: today's board moves on.
    now = BoardsUtc("2026-03-01T15:00:00.000Z");
    EXPECT_EQ(Rows("mode=4&period=today"), QStringList{QStringLiteral("march2:1")});
    // In February, this month's board holds only the last of February.
    now = BoardsUtc("2026-02-28T14:00:00.000Z");
    // It is 23:00 on 28 February in Tokyo, so both March entries lie beyond the month's end and
    // January's lies before its start.
    EXPECT_EQ(Rows("mode=4&period=month"), QStringList{QStringLiteral("lastFebruary:1")});

    // The page links the boards to each other, keeping the mode.
    const QString page = QString::fromUtf8(Get("/soft/hvx/rank300sec/ranking.cgi", "mode=4&period=today"));
    EXPECT_TRUE(page.contains(QStringLiteral("<strong>今日</strong>")));
    EXPECT_TRUE(page.contains(QStringLiteral("href=\"/soft/hvx/rank300sec/ranking.cgi?mode=4&amp;period=month\">今月</a>")));
    // Switching the view keeps the chosen period as well as the mode.
    EXPECT_TRUE(page.contains(QStringLiteral("href=\"/soft/hvx/rank300sec/ranking.cgi?mode=4&amp;period=today&amp;view=every\">すべての記録</a>")));
}

TEST_F(Boards, BestPerPlayerKeepsEachNamesBestAndIsTheDefault)
{
    Add(QStringLiteral("ann"), 100, "2026-01-01T00:00:00.000Z");
    Add(QStringLiteral("bob"), 300, "2026-01-02T00:00:00.000Z");
    Add(QStringLiteral("ann"), 300, "2026-01-03T00:00:00.000Z");
    Add(QStringLiteral("ann"), 300, "2026-01-04T00:00:00.000Z"); // equal to her best, later
    Add(QStringLiteral("cy"), 50, "2026-01-05T00:00:00.000Z");
    Add(QStringLiteral("Ann"), 20, "2026-01-06T00:00:00.000Z");  // another name

    // Equal scores share a rank and keep the order they came in.
    EXPECT_EQ(Rows("mode=4"), (QStringList{QStringLiteral("bob:1"), QStringLiteral("ann:1"),
                                          QStringLiteral("cy:3"), QStringLiteral("Ann:4")}));
    // The total counts players here, not registrations: six entries under four names.
    EXPECT_EQ(Board("mode=4").value(QStringLiteral("total")).toInt(), 4);
    // A rank is one more than the number of entries with a higher score. Three entries share 300
    // and rank 1, so the 100 is 4th; on the board of bests only two share it, so the 50 is 3rd.
    EXPECT_EQ(Rows("mode=4&view=every"),
              (QStringList{QStringLiteral("bob:1"), QStringLiteral("ann:1"), QStringLiteral("ann:1"),
                           QStringLiteral("ann:4"), QStringLiteral("cy:5"), QStringLiteral("Ann:6")}));
    // Both modes, page 2 of a board, and the other mode untouched.
    EXPECT_EQ(Rows("mode=4&page=2"), QStringList());
    // Add stores mode 4 unless told otherwise, so nothing was registered for this mode.
    EXPECT_TRUE(Rows("mode=3").isEmpty());
}

TEST_F(Boards, EntryPageShowsFiveAboveAndBelowInItsBoard)
{
    QList<qint64> ids; // by rank
    // Scores fall by 10 from 1000, so p00 has rank 1 and p14 rank 15, and ids[rank - 1] is the
    // entry of a rank.
    for (int i = 0; i < 15; ++i)
        ids << Add(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')), 1000 - i * 10, "2026-02-01T00:00:00.000Z");
    const auto names = [](int from, int to) {
        QStringList out;
        for (int i = from; i <= to; ++i)
            out << QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0'));
        return out;
    };
    struct Case {
        int rank;
        QStringList shown;
    };
    // The window is cut at the ends of the board, not shifted to stay full: rank 1 shows itself
    // and five below, rank 8 all eleven rows from p02 to p12, rank 15 five above and itself.
    const Case cases[] = {{1, names(0, 5)}, {3, names(0, 7)}, {8, names(2, 12)}, {15, names(9, 14)}};
    for (const Case &c : cases) {
        const QString page = EntryPage(ids[c.rank - 1]);
        EXPECT_EQ(PageNames(page), c.shown) << c.rank;
        EXPECT_TRUE(page.contains(QStringLiteral("第%1位 / 15件").arg(c.rank))) << c.rank;
    }

    // An entry that is not its player's best is shown among every entry.
    const qint64 second = Add(QStringLiteral("p00"), 5, "2026-02-02T00:00:00.000Z");
    // The board of bests has only p00's 1000, so this score of 5 has no row there. Among every
    // entry it is last of 16, with p10 to p14 as the five above it.
    const QString page = EntryPage(second);
    EXPECT_TRUE(page.contains(QStringLiteral("第16位 / 16件"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("全期間・すべての記録")));
    EXPECT_EQ(PageNames(page), names(10, 14) + QStringList{QStringLiteral("p00")});

    // Today's board shows the player's own row only.
    now = BoardsUtc("2026-02-01T12:00:00.000Z");
    EXPECT_EQ(PageNames(EntryPage(ids[7], "&period=today")), names(7, 7));
}

TEST_F(Boards, HeldEntryPageShowsOnlyItsOwnRowAndWaits)
{
    Add(QStringLiteral("top"), 900, "2026-02-01T00:00:00.000Z");
    // Set after the first Add, so only the second entry is held. It is also marked verified, which
    // shows that the hold suppresses the check mark.
    held = true;
    verified = true;
    url = QStringLiteral("https://spam.example/buy");
    const qint64 id = Add(QStringLiteral("waiting"), 500, "2026-02-01T01:00:00.000Z");
    const QString page = EntryPage(id);
    EXPECT_TRUE(page.contains(QStringLiteral("確認待ち")));
    // Private until approved: no claim it has not earned, its URL as text
    // only, and out of search engines.
    EXPECT_TRUE(page.contains(QStringLiteral("<meta name=\"robots\" content=\"noindex, nofollow\">")));
    EXPECT_FALSE(page.contains(QStringLiteral("href=\"https://spam.example")));
    EXPECT_TRUE(page.contains(QStringLiteral("<code>https://spam.example/buy</code>")));
    EXPECT_FALSE(page.contains(QStringLiteral("✓")));
    EXPECT_FALSE(page.contains(QStringLiteral("確認済み")));
    EXPECT_FALSE(page.contains(QStringLiteral("<h1>登録しました</h1>")));
    // With its own row alone on the page, the entry would come out first if it were ranked among
    // the rows shown.
    EXPECT_FALSE(page.contains(QStringLiteral("第1位")));
    EXPECT_EQ(PageNames(page), QStringList{QStringLiteral("waiting")});
    EXPECT_TRUE(page.contains(QStringLiteral("<td class=\"n\">—</td>"))) << "no rank among others";
    EXPECT_EQ(Rows("mode=4"), QStringList{QStringLiteral("top:1")});

    // The player may look at the held entry's answers.
    const QJsonObject json = QJsonDocument::fromJson(Get("/soft/hvx/rank300sec/entry.json", "id=" + QByteArray::number(id))).object();
    EXPECT_TRUE(json.value(QStringLiteral("entry")).toObject().value(QStringLiteral("held")).toBool());
    // The page shows the address as text, but the JSON leaves the key out altogether.
    EXPECT_FALSE(json.value(QStringLiteral("entry")).toObject().contains(QStringLiteral("url")));
}

TEST_F(Boards, EntryPageAndJsonShowTheReplayedGame)
{
    const common::GameEvidence game = BoardsGame(400);
    const common::StroopProfile expected = common::ProfileOf(game, 4);
    answers = QString::fromLatin1(common::EncodeEvidence(game));
    verified = true;
    // Set by hand because Add computes nothing. It matches the game: 850 ms for incongruent
    // answers less 600 ms for congruent ones.
    interference = 250.0;
    const qint64 id = Add(QStringLiteral("stroop"), 700, "2026-02-01T00:00:00.000Z");

    const QString page = EntryPage(id);
    // Integer division drops the fraction, as the page must do for the texts to match. Both kinds
    // of question need at least one trial.
    const auto percent = [](const common::ConditionFigures &c) { return c.right * 100 / c.trials; };
    for (const QString &shown : {QStringLiteral("<th>一致</th><td class=\"n\">%1</td><td class=\"n\">%2%</td><td class=\"n\">600 ms</td>")
                                     .arg(expected.congruent.trials).arg(percent(expected.congruent)),
                                 QStringLiteral("<th>不一致</th><td class=\"n\">%1</td><td class=\"n\">%2%</td><td class=\"n\">850 ms</td>")
                                     .arg(expected.incongruent.trials).arg(percent(expected.incongruent)),
                                 QStringLiteral("干渉: <strong>+250 ms</strong>"),
                                 QStringLiteral("<svg class=\"chart\""), QStringLiteral("<title id=\"chart-title\">"),
                                 QStringLiteral("title=\"答えから再生して確認済み\">✓</span>")})
        EXPECT_TRUE(page.contains(shown)) << shown.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("style="))) << "the policy allows no inline style";
    EXPECT_FALSE(page.contains(QStringLiteral("<style")));
    EXPECT_FALSE(page.contains(QStringLiteral("<script")));
    // One dot per right answer, one cross stroke per wrong one.
    EXPECT_EQ(page.count(QStringLiteral("<circle cx=\"")), 320);
    // This path piece is one of the cross's two strokes, so each wrong answer is counted once.
    EXPECT_EQ(page.count(QStringLiteral("m-4-4l8 8")), 80);
    // The rows show the verified entry's interference.
    EXPECT_TRUE(QString::fromUtf8(Get("/soft/hvx/rank300sec/ranking.cgi", "mode=4")).contains(QStringLiteral("<td class=\"n more\">+250</td>")));

    const QJsonObject json = QJsonDocument::fromJson(Get("/soft/hvx/rank300sec/entry.json", "id=" + QByteArray::number(id))).object();
    const QJsonArray list = json.value(QStringLiteral("answers")).toArray();
    // Stops the test on a wrong length, before the loop indexes the expected answers by position.
    ASSERT_EQ(list.size(), 400);
    qint64 since = 0;
    for (int i = 0; i < list.size(); ++i) {
        const QJsonObject a = list[i].toObject();
        const common::StroopAnswer &e = expected.answers[std::size_t(i)];
        // The interval is added before the comparison, so since_start_ms is the time at which the
        // answer was given, its own interval included.
        since += game.answers[std::size_t(i)].intervalMs;
        EXPECT_EQ(a.value(QStringLiteral("n")).toInt(), i + 1);
        EXPECT_EQ(a.value(QStringLiteral("since_start_ms")).toInteger(), since);
        EXPECT_EQ(a.value(QStringLiteral("word")).toString(), common::ColourWord(e.question.word));
        EXPECT_EQ(a.value(QStringLiteral("ink")).toString(), common::ColourWord(e.question.ink));
        EXPECT_EQ(a.value(QStringLiteral("congruent")).toBool(), e.question.congruent());
        EXPECT_EQ(a.value(QStringLiteral("key")).toString(), game.answers[std::size_t(i)].enterKey ? u"Enter" : u"Space");
        EXPECT_EQ(a.value(QStringLiteral("right")).toBool(), i % 5 != 4);
        EXPECT_EQ(a.value(QStringLiteral("interval_ms")).toInteger(), e.intervalMs);
        EXPECT_DOUBLE_EQ(a.value(QStringLiteral("value")).toDouble(), e.value);
    }
    const QJsonObject profile = json.value(QStringLiteral("profile")).toObject();
    EXPECT_EQ(profile.value(QStringLiteral("interference_ms")).toDouble(), 250.0);
    EXPECT_EQ(json.value(QStringLiteral("entry")).toObject().value(QStringLiteral("verified")).toBool(), true);
    // Written as QJsonDocument writes it.
    const QByteArray raw = Get("/soft/hvx/rank300sec/entry.json", "id=" + QByteArray::number(id));
    // Parsing and writing again must give the same bytes, which holds only if the keys are in
    // QJsonObject's sorted order and there is no extra white space.
    EXPECT_EQ(QJsonDocument::fromJson(raw).toJson(QJsonDocument::Compact).toStdString(), raw.toStdString());

    Get("/soft/hvx/rank300sec/entry.json", "id=999", 404);
    Get("/soft/hvx/rank300sec/entry.json", "id=x", 404);
}

TEST_F(Boards, EntryWithoutAnswersSaysSo)
{
    const qint64 id = Add(QStringLiteral("plain"), 100, "2026-02-01T00:00:00.000Z");
    // Text that does not decode to a game must be treated like no answers at all: the page and the
    // JSON still come with status 200, only without the chart and the list.
    answers = QStringLiteral("A!!");
    const qint64 broken = Add(QStringLiteral("broken"), 90, "2026-02-01T00:00:00.000Z");
    for (qint64 each : {id, broken}) {
        const QString page = EntryPage(each);
        EXPECT_TRUE(page.contains(QStringLiteral("回答の記録が添えられていない"))) << each;
        EXPECT_FALSE(page.contains(QStringLiteral("<svg"))) << each;
        const QJsonObject json = QJsonDocument::fromJson(Get("/soft/hvx/rank300sec/entry.json", "id=" + QByteArray::number(each))).object();
        EXPECT_FALSE(json.contains(QStringLiteral("answers")));
        EXPECT_EQ(json.value(QStringLiteral("entry")).toObject().value(QStringLiteral("id")).toInteger(), each);
    }
}

TEST_F(Boards, ChartKeepsItsAxisFromTheBulkAndMarksLongPauses)
{
    common::GameEvidence game = BoardsGame(200);
    // Index 10 is the 11th question, as the chart's label counts from one. All other intervals are
    // 600 or 850 ms.
    game.answers[10].intervalMs = 45000; // a long pause
    const common::StroopProfile p = common::ProfileOf(game, 4);
    const QString svg = pages::StroopChart(p);
    // The axis ends near the bulk (850 ms), not at 45 s; the pause sits on
    // the top edge as a triangle with its time.
    EXPECT_TRUE(svg.contains(QStringLiteral(">1250</text>"))) << svg.left(3000).toStdString();
    EXPECT_FALSE(svg.contains(QStringLiteral(">45000</text>")));
    EXPECT_TRUE(svg.contains(QStringLiteral("11問目: 45000 ms")));
    EXPECT_TRUE(svg.contains(QStringLiteral("を超えた1回の回答は上端に▲で示しています")));
    EXPECT_TRUE(svg.contains(QStringLiteral("aria-labelledby=\"chart-title chart-desc\"")));
}

// A registration with its answers stores the interference of the replayed
// game, which the boards then show beside the ✓.
TEST_F(Boards, RegistrationStoresTheInterferenceOfTheReplayedGame)
{
    const common::GameEvidence planned = BoardsGame(350); // about 4.5 minutes
    // Only the intervals are carried over. They fit the questions because the made game has the
    // same start time and mode; with other questions the 600 and 850 ms would fall on the wrong
    // kinds.
    std::vector<madegames::Planned> plan;
    for (const common::KeyAnswer &k : planned.answers)
        plan.push_back({k.intervalMs, true});
    const madegames::MadeGame game = madegames::Make(planned.startSeconds, 4, plan);
    // The fields are the game, the mode, the name and an empty last one. The whole text is
    // percent-encoded below, so that its ampersands do not split the form's single q field.
    const QByteArray query = game.field.toLatin1() + "&4&Timed&";
    const Reply r = service->handle("POST", QStringLiteral("/soft/hvx/rank300sec/record.cgi"), {},
                                    "q=" + QUrl::toPercentEncoding(QString::fromLatin1(query)), QHostAddress::LocalHost);
    ASSERT_EQ(r.status, 303) << r.body.toStdString();
    const QList<Entry> stored = store.list(std::nullopt, 0, 10);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored[0].Verified);
    EXPECT_FALSE(stored[0].Held) << stored[0].HeldReason.toStdString();
    // An assertion rather than an expectation, since the next check dereferences the value.
    ASSERT_TRUE(stored[0].Interference);
    EXPECT_EQ(*stored[0].Interference, 250.0);
    EXPECT_TRUE(QString::fromUtf8(Get("/soft/hvx/rank300sec/ranking.cgi", "mode=4")).contains(QStringLiteral("<td class=\"n more\">+250</td>")));
}

} // namespace
