// The ranking service as a browser and other clients meet it: the real
// program on a free loopback port with its own SQLite database.
#include "ServiceProcess.h"

#include "MadeGames.h"
#include "server/Submission.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QProcess>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QByteArray kRecord = "/soft/hvx/rank300sec/record.cgi";

// Builds the four values record&kind&name&url. Name and URL are percent-encoded, so an & inside
// them can't be taken for a separator: "?a=1&b=2" travels as "%3Fa%3D1%26b%3D2". An empty URL
// still leaves its separator at the end, which keeps the count of values at four.
QByteArray Query(const QString &record, const char *kind, const QString &name, const QString &url)
{
    return record.toLatin1() + '&' + kind + '&' + QUrl::toPercentEncoding(name) + '&'
           + QUrl::toPercentEncoding(url);
}

// A body that isn't a JSON object gives an empty object here, so lookups in it yield zero or an
// empty array and the test fails at its own expectation.
QJsonObject Json(const ServiceProcess::Response &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

QString Text(const ServiceProcess::Response &r)
{
    return QString::fromUtf8(r.body);
}

// GoogleTest builds a new fixture for each test, so each one gets its own process and database and
// can count entries from zero.
class Service : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With a rate limit of 0 a test may register as often as it needs; the paging test sends
        // 64 registrations in a row.
        service = std::make_unique<ServiceProcess>(QStringList{QStringLiteral("--rate-limit"), QStringLiteral("0")});
        // A fatal failure in SetUp keeps the test body from running, so the bodies can use the
        // service without checking it again.
        ASSERT_TRUE(service->started()) << service->output().toStdString();
    }

    // Reads the first page of one mode's board, best score first. A page holds 50 entries, so the
    // size of this array is the number stored only up to there.
    QJsonArray Entries(int mode)
    {
        return Json(service->get("/soft/hvx/rank300sec/ranking.json?mode=" + QByteArray::number(mode)))
            .value(QStringLiteral("entries"))
            .toArray();
    }

    std::unique_ptr<ServiceProcess> service;
};

TEST_F(Service, ConfirmationShowsTheDecodedFiguresAndAGetStoresNothing)
{
    const QByteArray q = Query(GameRecord(-12, 380, 20), "3", QStringLiteral("Player-1"),
                               QStringLiteral("http://example.com/?a=1&b=2"));
    // Asking three times shows that repeated views neither change the page nor add an entry; the
    // empty board after the loop covers all three.
    for (int i = 0; i < 3; ++i) {
        const auto r = service->get(kRecord + '?' + q);
        ASSERT_EQ(r.status, 200);
        const QString page = Text(r);
        // The rate isn't in the arguments but worked out from them: 380 right and 20 wrong make
        // 380 / 400 = 95%. The URL is looked for in its escaped form, with &amp; for the &.
        for (const char *shown : {"3文字3色モード", "Player-1", "http://example.com/?a=1&amp;b=2", "-12",
                                  "1.34", "380", "20", "95%", "20:15:00", "登録"})
            EXPECT_TRUE(page.contains(QString::fromUtf8(shown))) << shown;
        // The page only offers the registration. Storing takes the POST that this form sends.
        EXPECT_TRUE(page.contains(QStringLiteral("<form method=\"post\""))) << "a POST form";
        EXPECT_TRUE(r.header("Content-Type").startsWith("text/html; charset=utf-8"));
    }
    EXPECT_TRUE(Entries(3).isEmpty());
}

TEST_F(Service, BadSubmissionsAreRefusedInThePlayersWords)
{
    const QString good = GameRecord(57, 90, 10);
    struct Bad {
        const char *label;
        QByteArray query;
        const char *says;
    };
    // Each row spoils one thing and keeps the rest valid, so the message shows which rule refused
    // it. The URL has 101 bytes against a limit of 100, %FF can't occur in UTF-8, and the forged
    // speed comes from changing a letter of the scrambled record. Modes 0 and 7 are both refused,
    // but with different messages.
    const std::vector<Bad> cases = {
        {"two values", good.toLatin1() + "&4", "送信された内容が足りません"},
        {"digits in the record", "12345/0.33/49910/49990/123456&4&A&", "使えない文字"},
        {"mode 0", Query(good, "0", QStringLiteral("A"), {}), "モードが判別できませんでした"},
        {"mode 7", Query(good, "7", QStringLiteral("A"), {}), "モードの指定が正しくありません"},
        {"a blank in the name", Query(good, "4", QStringLiteral("Taro Yamada"), {}), "名前は半角英数字"},
        {"a long URL", Query(good, "4", QStringLiteral("A"), QString(101, u'u')), "URLは100バイト以内"},
        {"a forged speed", Query(GameRecord(57, 90, 10).replace(u'W', u'Q'), "4", QStringLiteral("A"), {}), "平均回答速度が回答数と合いません"},
        {"an impossible score", Query(GameRecord(90001, 90, 10), "4", QStringLiteral("A"), {}), "得点が回答数から考えられる範囲"},
        {"invalid UTF-8", good.toLatin1() + "&4&A&%FF", "文字コード"},
    };
    for (const Bad &c : cases) {
        const auto get = service->get(kRecord + '?' + c.query);
        EXPECT_EQ(get.status, 400) << c.label;
        EXPECT_TRUE(Text(get).contains(QString::fromUtf8(c.says))) << c.label << ": " << Text(get).toStdString();
        // The same query is also posted directly, because a client can skip the confirmation page;
        // the POST has to apply the rules itself.
        const auto post = service->registerQuery(c.query);
        EXPECT_EQ(post.status, 400) << c.label;
    }
    EXPECT_TRUE(Entries(4).isEmpty());
}

TEST_F(Service, RegistrationRedirectsToTheRankAndADuplicateStoresNothing)
{
    const QByteArray q = Query(GameRecord(300, 400, 2), "4", QStringLiteral("Ann"), {});
    const auto first = service->registerQuery(q);
    // A 303 makes the browser fetch the result with GET, so reloading the result page doesn't send
    // the registration again.
    ASSERT_EQ(first.status, 303);
    const QByteArray location = first.header("Location");
    EXPECT_TRUE(location.startsWith("/soft/hvx/rank300sec/entry.cgi?id=")) << location.constData();
    // The new flag only chooses what the entry page says: 1 for just registered, 0 for already
    // registered.
    EXPECT_TRUE(location.endsWith("&new=1"));

    const auto result = service->get(location);
    ASSERT_EQ(result.status, 200);
    // The only entry on the board is first of one.
    EXPECT_TRUE(Text(result).contains(QStringLiteral("4文字4色モード 第1位 / 1件")));
    EXPECT_TRUE(Text(result).contains(QStringLiteral("登録しました")));

    const auto again = service->registerQuery(q);
    ASSERT_EQ(again.status, 303);
    // Replacing the flag in the first address and expecting equality also proves that the id is
    // the same: the duplicate leads to the entry stored before.
    EXPECT_EQ(again.header("Location"), QByteArray(location).replace("new=1", "new=0"));
    EXPECT_TRUE(Text(service->get(again.header("Location"))).contains(QStringLiteral("登録済み")));
    EXPECT_EQ(Entries(4).size(), 1);

    // The same record under another name or mode is another entry.
    EXPECT_EQ(service->registerQuery(Query(GameRecord(300, 400, 2), "4", QStringLiteral("Bob"), {})).status, 303);
    // Mode 4 now holds Ann and Bob, mode 3 holds Ann alone, so record, name and mode together
    // decide what counts as a duplicate.
    EXPECT_EQ(service->registerQuery(Query(GameRecord(300, 400, 2), "3", QStringLiteral("Ann"), {})).status, 303);
    EXPECT_EQ(Entries(4).size(), 2);
    EXPECT_EQ(Entries(3).size(), 1);
}

// The URL contains an & of its own, which a client that encodes nothing sends as it is.
TEST_F(Service, EncodedAndRawQueriesStoreTheSameTexts)
{
    const QString rec = GameRecord(10, 20, 0);
    const QString url = QStringLiteral("http://example.com/~me/?a=1&b=2");
    // The game's form, then a client that encodes nothing.
    ASSERT_EQ(service->registerQuery(Query(rec, "4", QStringLiteral("Enc"), url)).status, 303);
    // Split at each &, this query has five parts, not four. The URL must be everything after the
    // third separator, or "b=2" would be lost.
    ASSERT_EQ(service->registerQuery(rec.toLatin1() + "&4&Raw&" + url.toLatin1()).status, 303);
    const QJsonArray rows = Entries(4);
    ASSERT_EQ(rows.size(), 2);
    // Both rows must hold the full URL, so neither way of sending leaves escapes or a cut text in
    // the database.
    for (const auto &row : rows)
        EXPECT_EQ(row.toObject().value(QStringLiteral("url")).toString(), url);
}

TEST_F(Service, HostileUrlsComeBackExactlyAndNeverAsMarkupOrScriptLinks)
{
    // The list mixes markup, attempts to close an attribute, script and data schemes in several
    // spellings, and SQL fragments. All of them are accepted as text; what is tested is how they
    // come back.
    const QStringList hostile = {
        QStringLiteral("<script>alert(1)</script>"),
        QStringLiteral("\"><img src=x onerror=alert(1)>"),
        QStringLiteral("javascript:alert(1)"),
        QStringLiteral("JaVaScRiPt:alert(document.cookie)"),
        QStringLiteral("   javascript:alert(1)"),
        QStringLiteral("data:text/html,<script>alert(1)</script>"),
        QStringLiteral("'); DROP TABLE entries;--"),
        QStringLiteral("' OR '1'='1"),
        QStringLiteral("http://ok.example/\"onmouseover=\"alert(1)"),
        QStringLiteral("https://ok.example/<b>bold</b>"),
    };
    int score = 1;
    for (const QString &url : hostile) {
        const QByteArray q = Query(GameRecord(score++, 30, 0), "4", QStringLiteral("H%1").arg(score), url);
        const QString confirm = Text(service->get(kRecord + '?' + q));
        // Its address carries a whole game: search engines are asked to leave it out.
        EXPECT_TRUE(confirm.contains(QStringLiteral("<meta name=\"robots\" content=\"noindex, nofollow\">")));
        // These searches work because the pages use no script or img tags of their own. Adding one
        // to the page would make the checks fail without any player text being involved.
        EXPECT_FALSE(confirm.contains(QStringLiteral("<script"))) << url.toStdString();
        EXPECT_FALSE(confirm.contains(QStringLiteral("<img"))) << url.toStdString();
        ASSERT_EQ(service->registerQuery(q).status, 303) << url.toStdString();
    }
    // The board shows all the URLs at once, next to each other, in the place where they may become
    // links.
    const QString page = Text(service->get("/soft/hvx/rank300sec/ranking.cgi"));
    EXPECT_FALSE(page.contains(QStringLiteral("<script")));
    EXPECT_FALSE(page.contains(QStringLiteral("<img")));
    EXPECT_FALSE(page.contains(QStringLiteral("<b>")));
    // A plain quote after the equals sign would mean that the URL had ended its attribute and
    // begun a new one. Escaped, the quote reads &quot; and doesn't match.
    EXPECT_FALSE(page.contains(QStringLiteral("onmouseover=\"")));
    // Every link on the page is one of ours or an http(s) player link with
    // the protective rel.
    const QRegularExpression anchor(QStringLiteral("<a ([^>]*)>"));
    // The pattern takes the attributes of each link up to the first >, and a second pattern picks
    // the href out of them. A script or data URL that became a link in any spelling would fail the
    // scheme check below.
    for (auto it = anchor.globalMatch(page); it.hasNext();) {
        const QString attrs = it.next().captured(1);
        const QString href = QRegularExpression(QStringLiteral("href=\"([^\"]*)\"")).match(attrs).captured(1);
        // Links that start with / or # lead within the site and need no rel.
        if (href.startsWith(u'/') || href.startsWith(u'#'))
            continue;
        EXPECT_TRUE(href.startsWith(QStringLiteral("http://")) || href.startsWith(QStringLiteral("https://"))) << href.toStdString();
        EXPECT_TRUE(attrs.contains(QStringLiteral("rel=\"nofollow ugc noopener noreferrer\""))) << attrs.toStdString();
    }
    // Stored exactly as sent (trimmed), whatever it holds.
    QStringList stored;
    for (const auto &row : Entries(4))
        stored << row.toObject().value(QStringLiteral("url")).toString();
    // The board's JSON returns the stored text without HTML escaping, so it can be compared
    // directly. Only blanks at the ends may be missing, as with the URL that begins with three.
    for (const QString &url : hostile)
        EXPECT_TRUE(stored.contains(url.trimmed())) << url.toStdString();
}

TEST_F(Service, RankingSharesRanksForEqualScoresAndPages)
{
    // A rank is one more than the number of better scores. The two 90s share rank 2, and 80, with
    // three better scores, gets 4, not 3.
    const int scores[] = {100, 90, 90, 80};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(service->registerQuery(Query(GameRecord(scores[i], 200, 0), "4", QStringLiteral("P%1").arg(i), {})).status, 303);
    QList<int> ranks;
    for (const auto &row : Entries(4))
        ranks << row.toObject().value(QStringLiteral("rank")).toInt();
    EXPECT_EQ(ranks, (QList<int>{1, 2, 2, 4}));

    // Sixty different scores, 0 to 59, fill one page of 50 and put ten on the next. Rank 1 has
    // score 59, so page 2 opens with score 9 at rank 51.
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(service->registerQuery(Query(GameRecord(i, 100, 0), "3", QStringLiteral("Q%1").arg(i), {})).status, 303);
    const QJsonObject second = Json(service->get("/soft/hvx/rank300sec/ranking.json?mode=3&page=2"));
    EXPECT_EQ(second.value(QStringLiteral("total")).toInt(), 60);
    EXPECT_EQ(second.value(QStringLiteral("entries")).toArray().size(), 10);
    EXPECT_EQ(second.value(QStringLiteral("entries")).toArray().first().toObject().value(QStringLiteral("rank")).toInt(), 51);

    // Without a mode the page shows both boards. The link to mode 3's second page must be there,
    // with its & escaped.
    const QString both = Text(service->get("/soft/hvx/rank300sec/ranking.cgi"));
    EXPECT_TRUE(both.contains(QStringLiteral("4文字4色モード")));
    EXPECT_TRUE(both.contains(QStringLiteral("3文字3色モード")));
    EXPECT_TRUE(both.contains(QStringLiteral("ranking.cgi?mode=3&amp;page=2")));

    // Around an entry: its neighbours, itself marked.
    const qint64 id = Entries(3).at(30).toObject().value(QStringLiteral("id")).toInteger();
    const QJsonObject around = Json(service->get("/soft/hvx/rank300sec/ranking.json?around=" + QByteArray::number(id) + "&n=2"));
    EXPECT_EQ(around.value(QStringLiteral("entry")).toInteger(), id);
    EXPECT_EQ(around.value(QStringLiteral("entries")).toArray().size(), 5);
}

TEST_F(Service, OtherPathsAndMethodsAnswerWithShortPages)
{
    struct PathCase {
        QByteArray method;
        QByteArray path;
        int status;
    };
    // The path with ../ must end as an ordinary 404, just like a help page that doesn't exist. An
    // unknown entry id is a 404 too, and HEAD is taken wherever GET is.
    const std::vector<PathCase> cases = {
        {"GET", "/?hvx", 200},
        {"GET", "/healthz", 200},
        {"GET", "/soft/hvx/style.css", 200},
        {"GET", "/soft/hvx/help/index.html", 200},
        {"GET", "/soft/hvx/help/help.css", 200},
        {"GET", "/soft/hvx/help/../../../etc/passwd", 404},
        {"GET", "/soft/hvx/help/nothere.html", 404},
        {"GET", "/nothing", 404},
        {"GET", "/soft/hvx/rank300sec/entry.cgi?id=999", 404},
        {"HEAD", "/soft/hvx/rank300sec/ranking.cgi", 200},
        {"DELETE", "/soft/hvx/rank300sec/ranking.cgi", 405},
        {"PUT", "/soft/hvx/rank300sec/record.cgi", 405},
        {"POST", "/soft/hvx/rank300sec/ranking.cgi", 405},
    };
    for (const PathCase &c : cases) {
        const auto r = service->send(c.method, c.path);
        EXPECT_EQ(r.status, c.status) << c.method.constData() << ' ' << c.path.constData();
        // HTTP requires a 405 to name the methods that are allowed.
        if (c.status == 405)
            EXPECT_FALSE(r.header("Allow").isEmpty());
        // Error pages are full Japanese pages as well, recognised here by their language
        // attribute.
        if (c.status >= 400)
            EXPECT_TRUE(Text(r).contains(QStringLiteral("lang=\"ja\"")));
    }
    // The front page must lead to both the ranking and the help.
    const QString site = Text(service->get("/?hvx"));
    EXPECT_TRUE(site.contains(QStringLiteral("/soft/hvx/rank300sec/ranking.cgi")));
    EXPECT_TRUE(site.contains(QStringLiteral("/soft/hvx/help/index.html")));
    EXPECT_TRUE(Text(service->get("/soft/hvx/help/index.html")).contains(QStringLiteral("はじめに")));
    // The program carries the pages' stylesheet.
    EXPECT_TRUE(Text(service->get("/soft/hvx/style.css")).contains(QStringLiteral("table.rank{")));
    EXPECT_FALSE(service->get("/").header("Content-Security-Policy").isEmpty());
}

TEST(ServiceLimits, RegistrationsPerClientAndTheTrustedProxysHeader)
{
    ServiceProcess direct({QStringLiteral("--rate-limit"), QStringLiteral("2")});
    ASSERT_TRUE(direct.started());
    // Score and name change with i, so no request repeats an earlier entry and a refusal can only
    // come from the limit.
    const auto q = [](int i) { return Query(GameRecord(i, 50, 0), "4", QStringLiteral("R%1").arg(i), {}); };
    EXPECT_EQ(direct.registerQuery(q(1)).status, 303);
    EXPECT_EQ(direct.registerQuery(q(2)).status, 303);
    // The limit of 2 lets two registrations through within the minute and turns away the third.
    // Retry-After names a full minute in seconds.
    const auto third = direct.registerQuery(q(3));
    EXPECT_EQ(third.status, 429);
    EXPECT_EQ(third.header("Retry-After"), "60");
    // Without a trusted proxy a forwarding header changes nothing.
    EXPECT_EQ(direct.registerQuery(q(4), {{"X-Real-IP", "203.0.113.9"}}).status, 429);
    // Reading pages is never limited.
    EXPECT_EQ(direct.get("/soft/hvx/rank300sec/ranking.cgi").status, 200);

    ServiceProcess proxied({QStringLiteral("--rate-limit"), QStringLiteral("1"), QStringLiteral("--trusted-proxy"), QStringLiteral("127.0.0.1")});
    ASSERT_TRUE(proxied.started());
    EXPECT_EQ(proxied.registerQuery(q(1), {{"X-Real-IP", "203.0.113.1"}}).status, 303);
    EXPECT_EQ(proxied.registerQuery(q(2), {{"X-Real-IP", "203.0.113.1"}}).status, 429);
    EXPECT_EQ(proxied.registerQuery(q(3), {{"X-Real-IP", "203.0.113.2"}}).status, 303);
    EXPECT_EQ(proxied.registerQuery(q(4), {{"X-Forwarded-For", "198.51.100.7, 203.0.113.3"}}).status, 303);
    // An IPv6 client counts by its /64, whichever of its addresses it uses;
    // another /64 is another client.
    EXPECT_EQ(proxied.registerQuery(q(5), {{"X-Real-IP", "2001:db8:1:2::1"}}).status, 303);
    EXPECT_EQ(proxied.registerQuery(q(6), {{"X-Real-IP", "2001:db8:1:2:aaaa:bbbb:cccc:dddd"}}).status, 429);
    EXPECT_EQ(proxied.registerQuery(q(7), {{"X-Real-IP", "2001:db8:1:3::1"}}).status, 303);
    // An IPv4 client counts by its own address, mapped into IPv6 or not.
    EXPECT_EQ(proxied.registerQuery(q(8), {{"X-Real-IP", "::ffff:203.0.113.2"}}).status, 429);
    // An address not seen before still gets through after all these requests, so the count is kept
    // per client and not for the service as a whole.
    EXPECT_EQ(proxied.registerQuery(q(9), {{"X-Real-IP", "203.0.113.4"}}).status, 303);
}

// Every registration and every refused one leaves one line in the service's
// log: the client, the verdict and the entry; a refusal names the rule that
// failed, never the text that failed it.
TEST(ServiceLog, OneLinePerRegistrationWithClientVerdictAndEntry)
{
    // The limit of 3 is used up by one stored registration, one duplicate and one refusal. All
    // three count, which is why the fourth request gets 429.
    ServiceProcess service({QStringLiteral("--rate-limit"), QStringLiteral("3")});
    ASSERT_TRUE(service.started());
    const QByteArray good = Query(GameRecord(100, 50, 0), "4", QStringLiteral("Logged"), {});
    const auto stored = service.registerQuery(good);
    ASSERT_EQ(stored.status, 303);
    // The id is known only from the redirect; the log lines are then compared with it.
    const QByteArray id = QUrlQuery(QUrl(QString::fromLatin1(stored.header("Location")))).queryItemValue(QStringLiteral("id")).toLatin1();
    EXPECT_EQ(service.registerQuery(good).status, 303);
    // The name is far too long and starts with a word that occurs nowhere else, so finding that
    // word in the log would prove that refused text had been written there.
    const QString longName = QStringLiteral("NotLogged") + QString(400, u'x');
    EXPECT_EQ(service.registerQuery(Query(GameRecord(100, 50, 0), "4", longName, {})).status, 400);
    EXPECT_EQ(service.registerQuery(good).status, 429);

    // The text passed belongs to the last of the four lines, so a log that contains it also has
    // the earlier ones.
    const QString log = service.log(QStringLiteral("more than 3 a minute"));
    const QString from = QStringLiteral("registration from 127.0.0.1 ");
    EXPECT_TRUE(log.contains(from + QStringLiteral("stored (unverified): entry %1, mode 4, score 100, name \"Logged\"").arg(QString::fromLatin1(id))))
        << log.toStdString();
    EXPECT_TRUE(log.contains(from + QStringLiteral("already stored (unverified): entry %1,").arg(QString::fromLatin1(id)))) << log.toStdString();
    EXPECT_TRUE(log.contains(from + QStringLiteral("refused: ")));
    EXPECT_TRUE(log.contains(from + QStringLiteral("refused: more than 3 a minute")));
    EXPECT_FALSE(log.contains(QStringLiteral("NotLogged")));
    // Four requests, four lines: the confirmations of single texts above wouldn't notice an extra
    // line.
    EXPECT_EQ(log.count(QStringLiteral("registration from")), 4) << log.toStdString();
}

// Raw HTTP/1.1 answers read off one kept-alive connection.
struct RawAnswer {
    QByteArray statusLine;
    QList<QByteArray> headerLines;
    QByteArray body;
    // Header names are compared without regard to case, as HTTP demands. The first match wins, and
    // a missing header gives an empty value, the same as an empty one.
    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : headerLines) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.first(colon).compare(name, Qt::CaseInsensitive) == 0)
                return line.sliced(colon + 1).trimmed();
        }
        return {};
    }
};

// Reads one answer from the socket; the body only when the request wasn't HEAD.
std::optional<RawAnswer> ReadAnswer(QTcpSocket &socket, QByteArray &pending, bool head)
{
    // One deadline covers the whole answer, head and body, so a server that sends a few bytes at a
    // time can't stretch the wait.
    QDeadlineTimer deadline(kPatienceMs);
    // Waits for more bytes and appends them to pending. It returns false when time is up, the
    // connection is closed or the read fails, and ReadAnswer then gives up with nullopt.
    auto fill = [&] {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
        pending += socket.readAll();
        return true;
    };
    qsizetype end;
    // The buffer is searched before any wait, because an earlier read may already have brought
    // this head; waiting first could then run into the deadline.
    while ((end = pending.indexOf("\r\n\r\n")) < 0) {
        if (!fill())
            return std::nullopt;
    }
    RawAnswer a;
    // Splitting at the line feed leaves a carriage return on each line but the last, and trimming
    // removes it.
    QList<QByteArray> lines = pending.first(end).split('\n');
    for (QByteArray &line : lines)
        line = line.trimmed();
    a.statusLine = lines.takeFirst();
    a.headerLines = lines;
    // The blank line that ends the head is four bytes long and belongs to neither the head nor the
    // body.
    pending.remove(0, end + 4);
    // An answer to HEAD states the length of a body that isn't sent. Waiting for it would run out
    // the deadline or swallow the next answer.
    const qsizetype length = head ? 0 : a.header("Content-Length").toLongLong();
    while (pending.size() < length) {
        if (!fill())
            return std::nullopt;
    }
    // Just the stated length is taken. Anything beyond it stays in pending for the next call,
    // which is how a wrong length shows up.
    a.body = pending.first(length);
    pending.remove(0, length);
    return a;
}

TEST_F(Service, AnswersAreWholeAndFramedOnAKeptAliveConnection)
{
    // With an entry on the board, the page has a name to look for and the cached copy has content
    // to compare.
    ASSERT_EQ(service->registerQuery(Query(GameRecord(120, 40, 1), "4", QStringLiteral("frame"), {})).status, 303);
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), service->port());
    ASSERT_TRUE(socket.waitForConnected(kPatienceMs));
    QByteArray pending;
    // The first GET makes the page, the second is served from the cache, the
    // HEAD in between must carry the same head and no body; the 404 and the
    // last GET show the connection is still in step afterwards.
    struct Step {
        QByteArray method;
        QByteArray path;
        QByteArray status;
    };
    const std::vector<Step> steps = {
        {"GET", "/soft/hvx/rank300sec/ranking.cgi", "200 OK"},
        {"HEAD", "/soft/hvx/rank300sec/ranking.cgi", "200 OK"},
        {"GET", "/soft/hvx/rank300sec/ranking.cgi", "200 OK"},
        {"GET", "/nothing", "404 Not Found"},
        {"GET", "/soft/hvx/rank300sec/ranking.json?mode=4", "200 OK"},
    };
    std::vector<RawAnswer> answers;
    for (const Step &step : steps) {
        // HTTP/1.1 keeps the connection open unless told otherwise, so no Connection header is
        // needed. Each answer is read in full before the next request goes out.
        socket.write(step.method + ' ' + step.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        const auto a = ReadAnswer(socket, pending, step.method == "HEAD");
        // Fatal, because after a missing answer the connection is out of step and the later steps
        // would only fail as a consequence.
        ASSERT_TRUE(a) << step.method.constData() << ' ' << step.path.constData();
        EXPECT_EQ(a->statusLine, "HTTP/1.1 " + step.status) << step.path.constData();
        EXPECT_EQ(a->header("X-Content-Type-Options"), "nosniff");
        EXPECT_FALSE(a->header("Content-Security-Policy").isEmpty());
        EXPECT_EQ(a->header("Cache-Control"), "no-cache");
        answers.push_back(*a);
    }
    // Surplus bytes in the middle would spoil the next status line; after the last answer only
    // this check finds them.
    EXPECT_TRUE(pending.isEmpty()) << "bytes after the last answer: " << pending.size();
    EXPECT_TRUE(QString::fromUtf8(answers[0].body).contains(QStringLiteral("frame")));
    EXPECT_EQ(answers[2].body, answers[0].body);
    // The lines are compared as a whole, order and Content-Length included. A header whose value
    // differs between two requests would break this.
    EXPECT_EQ(answers[1].headerLines, answers[0].headerLines);
    EXPECT_EQ(answers[0].header("Content-Length").toLongLong(), answers[0].body.size());
    EXPECT_EQ(answers[4].header("Content-Type"), "application/json");
}

TEST(ServiceSharedFile, AnotherInstanceOnTheSameSqliteFileShowsARegistration)
{
    ServiceProcess first({QStringLiteral("--rate-limit"), QStringLiteral("0")});
    ASSERT_TRUE(first.started()) << first.output().toStdString();
    // The second process opens the first one's database file, so the two share the stored entries
    // but no memory.
    ServiceProcess second({QStringLiteral("--rate-limit"), QStringLiteral("0")}, first.dbPath());
    ASSERT_TRUE(second.started()) << second.output().toStdString();
    const QByteArray page = "/soft/hvx/rank300sec/ranking.json?mode=3";
    // The second instance makes and keeps its (empty) page first.
    EXPECT_TRUE(Json(second.get(page)).value(QStringLiteral("entries")).toArray().isEmpty());
    ASSERT_EQ(first.registerQuery(Query(GameRecord(300, 90, 2), "3", QStringLiteral("shared"), {})).status, 303);
    // Polls the other process until the registration shows there.
    QDeadlineTimer deadline(kPatienceMs);
    QJsonArray entries;
    // Each round asks again and pauses briefly, which allows the second instance a delay before it
    // notices the change. If it held on to its empty page, the loop would end at the deadline and
    // the size check would fail.
    while (entries.isEmpty() && !deadline.hasExpired()) {
        entries = Json(second.get(page)).value(QStringLiteral("entries")).toArray();
        if (entries.isEmpty())
            QThread::msleep(10);
    }
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("shared"));
}

} // namespace

// Registrations through the real pages, checked against the game's answers:
// a forged record gets its page and stores nothing; a game without answers
// is held, shown or refused as the service is told.
TEST(ServiceVerification, ForgeriesAreRefusedAndUnverifiedGamesFollowTheSetting)
{
    // A fixed start, so that every run registers the same games; the service
    // takes games that old. The game in the future is an hour ahead of now.
    const qint64 start = 1'765'000'000;
    // The field of this game is the record followed by its answers, which lets the service play
    // the game again. Of the next game only the record is sent, so it arrives without answers.
    const madegames::MadeGame real = madegames::Make(start, 4, madegames::Varied(400, 700, 8, 1));
    const madegames::MadeGame bare = madegames::Make(start, 4, madegames::Steady(100, 900));
    // The forgery changes one digit in the unscrambled record, 0 to 1 or any other to 0, scrambles
    // it again and attaches the real answers. The record still reads well, but it no longer agrees
    // with the answers that follow it.
    QString edited = common::UnscrambleRecord(real.record);
    edited[1] = edited[1] == u'0' ? u'1' : u'0';
    const QString forged = common::ScrambleRecord(edited) + real.field.sliced(real.record.size());
    const madegames::MadeGame future =
        madegames::Make(QDateTime::currentSecsSinceEpoch() + 3600, 4, madegames::Steady(100, 900));
    const auto query = [](const QString &field) {
        return Query(field, "4", QStringLiteral("Tester"), QString());
    };
    // The expected messages come from the service's own table, so rewording one there needs no
    // change here.
    const QString replayMessage = QString::fromUtf16(server::RowOf(server::Check::Replay).message);
    const QString timeMessage = QString::fromUtf16(server::RowOf(server::Check::GameTime).message);
    const QString noAnswersMessage = QString::fromUtf16(server::RowOf(server::Check::NoEvidence).message);

    // The setting matters only for the game without answers: held, shown or refused. The real game
    // is shown under hold and refuse alike, and the forged one is refused under hold and show
    // alike.
    const struct {
        const char *setting;
        QString field;
        int status;            // of the confirmation page and of the registration
        QString message;       // on the refusal page
        int shown;             // entries on the board afterwards
        int held;              // entries held afterwards
    } cases[] = {
        {"hold", real.field, 303, {}, 1, 0},
        {"hold", forged, 400, replayMessage, 0, 0},
        {"hold", future.field, 400, timeMessage, 0, 0},
        {"hold", bare.record, 303, {}, 0, 1},
        {"show", bare.record, 303, {}, 1, 0},
        {"show", forged, 400, replayMessage, 0, 0},
        {"refuse", bare.record, 400, noAnswersMessage, 0, 0},
        {"refuse", real.field, 303, {}, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " " + c.field.left(40).toStdString());
        // Each case starts its own process on an empty database, so the counts begin at zero. The
        // age limit of 36500 days, about a hundred years, keeps the fixed start time acceptable.
        ServiceProcess service({QStringLiteral("--rate-limit"), QStringLiteral("0"), QStringLiteral("--unverified"),
                                QString::fromLatin1(c.setting), QStringLiteral("--max-game-age-days"),
                                QStringLiteral("36500")});
        ASSERT_TRUE(service.started()) << service.output().toStdString();
        const QByteArray q = query(c.field);
        const auto confirm = service.get(kRecord + '?' + q);
        // The confirmation page applies the same checks as the registration: where the POST would
        // redirect, the page is a 200, and where it would refuse, the page is already a 400.
        EXPECT_EQ(confirm.status, c.status == 303 ? 200 : 400);
        const auto posted = service.registerQuery(q);
        EXPECT_EQ(posted.status, c.status);
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(Text(confirm).contains(c.message));
            EXPECT_TRUE(Text(posted).contains(c.message));
        }
        // The total counts only entries on the board, so a held one gives 0 here although its
        // registration was answered with 303.
        const QJsonObject board = Json(service.get("/soft/hvx/rank300sec/ranking.json?mode=4"));
        EXPECT_EQ(board.value(QStringLiteral("total")).toInt(), c.shown);

        // The command works on the database file while the service still has it open.
        const RankingRun held = RunRanking({QStringLiteral("held"), QStringLiteral("--db"), service.dbPath()});
        ASSERT_EQ(held.exitCode, 0) << held.err.toStdString();
        // The first line of the output is a heading, hence the minus one: with nothing held there
        // is one line and the count is 0.
        const QStringList lines = QString::fromUtf8(held.out).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(lines.size() - 1, c.held) << lines.join(u'\n').toStdString();
        if (c.held == 1) {
            const QString id = lines.at(1).section(u'\t', 0, 0);
            const RankingRun approve =
                RunRanking({QStringLiteral("approve"), QStringLiteral("--db"), service.dbPath(), id});
            EXPECT_EQ(approve.exitCode, 0) << approve.err.toStdString();
            // The service was asked for this board a moment ago and answered with 0. It must
            // notice the approval made by another process and show the entry now.
            EXPECT_EQ(Json(service.get("/soft/hvx/rank300sec/ranking.json?mode=4")).value(QStringLiteral("total")).toInt(), 1);
        }
    }
}
