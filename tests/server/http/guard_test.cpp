// The HTTP layer on its own, in process: the guard in front of a server
// that echoes each request, the pages it is handed for its refusals, and
// the wire form of an answer. This program links the HTTP layer alone, so
// it also proves that the layer needs nothing of the application.
#include "server/http/HttpGuard.h"
#include "server/http/Reply.h"
#include "server/http/Server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <optional>
#include <thread>
#include <vector>

using namespace server::http;

namespace {

// Answers every request with its method, path, query and client.
class EchoServer : public Server
{
public:
    explicit EchoServer(QList<QHostAddress> trustedProxies = {}) : Server(std::move(trustedProxies)) {}
    Reply handle(const Request &request) override
    {
        Reply r;
        r.contentType = "text/plain";
        r.body = request.method + ' ' + request.path.toLatin1() + '?' + request.rawQuery + ' '
                 + request.client.toString().toLatin1();
        return r;
    }
};

// Everything the guard sends on one connection until it closes it, with
// the event loop running meanwhile. The deadline only ends a hang.
QByteArray Exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    client.write(request);
    QByteArray got;
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        got += client.readAll();
        if (client.state() == QAbstractSocket::UnconnectedState)
            break;
    }
    return got + client.readAll();
}

TEST(HttpGuard, AnswersARefusalWithThePageItWasHandedAfterTheRequestsBefore)
{
    EchoServer http;
    QList<int> asked;
    HttpGuard guard(&http, HttpLimits{}, [&asked](int status) {
        asked.append(status);
        return "<p>refused " + QByteArray::number(status) + "</p>";
    });
    QString error;
    QTcpServer *tcp = guard.listen(QHostAddress::LocalHost, 0, &error);
    ASSERT_TRUE(tcp) << error.toStdString();

    const QByteArray got = Exchange(tcp->serverPort(), "GET /a?x=1 HTTP/1.1\r\nHost: h\r\n\r\n"
                                                       "GET /b HTTP/9.9\r\nHost: h\r\n\r\n");
    const qsizetype second = got.indexOf("HTTP/1.1 505 HTTP Version Not Supported\r\n");
    ASSERT_GT(second, 0) << got.constData();
    const QByteArray first = got.first(second);
    const QByteArray refusal = got.sliced(second);
    EXPECT_TRUE(first.startsWith("HTTP/1.1 200 OK\r\n")) << first.constData();
    EXPECT_TRUE(first.endsWith("\r\n\r\nGET /a?x=1 127.0.0.1")) << first.constData();
    EXPECT_FALSE(first.contains("Connection: close"));
    EXPECT_TRUE(refusal.contains("\r\nContent-Type: text/html; charset=utf-8\r\n")) << refusal.constData();
    EXPECT_TRUE(refusal.contains("\r\nConnection: close\r\n")) << refusal.constData();
    EXPECT_TRUE(refusal.endsWith("\r\n\r\n<p>refused 505</p>")) << refusal.constData();
    EXPECT_EQ(asked, QList<int>{505});
}

// Answers a request for /later later, when the test gives its answer; every
// other request at once, as EchoServer does.
class LaterServer : public EchoServer
{
public:
    Reply handle(const Request &request) override
    {
        handled.append(request.path + u'?' + QString::fromLatin1(request.rawQuery));
        if (request.path != QLatin1String("/later"))
            return EchoServer::handle(request);
        owed.push_back(request.answerLater());
        return LaterReply();
    }
    std::vector<Responder> owed;
    QStringList handled;
};

// A client that sends at once and reads while the event loop runs.
struct Client {
    explicit Client(quint16 port, const QByteArray &request)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.write(request);
    }
    // Runs the event loop until done(); what came meanwhile. The deadline
    // only ends a hang.
    QByteArray runUntil(const std::function<bool()> &done)
    {
        const QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && !done()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            got += socket.readAll();
        }
        got += socket.readAll();
        return got;
    }
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
    QTcpSocket socket;
    QByteArray got;
};

Reply Text(const QByteArray &body)
{
    Reply r;
    r.contentType = "text/plain";
    r.body = body;
    return r;
}

TEST(HttpServer, ARequestBehindAnAnswerGivenLaterIsHandledAndAnsweredAfterIt)
{
    LaterServer http;
    HttpGuard guard(&http, HttpLimits{}, [](int status) { return "refused " + QByteArray::number(status); });
    QString error;
    QTcpServer *tcp = guard.listen(QHostAddress::LocalHost, 0, &error);
    ASSERT_TRUE(tcp) << error.toStdString();

    // Pipelined: two answered later, one at once, then one the guard refuses.
    Client c(tcp->serverPort(), "GET /later?1 HTTP/1.1\r\nHost: h\r\n\r\n"
                                "GET /later?2 HTTP/1.1\r\nHost: h\r\n\r\n"
                                "GET /now?3 HTTP/1.1\r\nHost: h\r\n\r\n"
                                "GET /bad HTTP/9.9\r\nHost: h\r\n\r\n");
    // The first request is handled; nothing after it is, while its answer
    // is still to come.
    c.runUntil([&] { return !http.handled.isEmpty(); });
    EXPECT_EQ(http.handled, QStringList{u"/later?1"_qs});
    EXPECT_EQ(http.owed.size(), 1u);

    http.owed[0].answer(Text("first, given later"));
    EXPECT_FALSE(http.owed[0]); // an answer goes out once: the responder is spent
    http.owed[0].answer(Text("given twice"));
    const QByteArray first = c.runUntil([&] { return c.got.contains("first, given later"); });
    EXPECT_TRUE(first.endsWith("\r\n\r\nfirst, given later")) << first.constData();
    c.runUntil([&] { return http.owed.size() == 2; });
    EXPECT_EQ(http.handled, (QStringList{u"/later?1"_qs, u"/later?2"_qs}));
    ASSERT_EQ(http.owed.size(), 2u);

    http.owed[1].answer(Text("second, given later"));
    const QByteArray got = c.runUntil([&] { return c.closed(); });
    EXPECT_EQ(http.handled, (QStringList{u"/later?1"_qs, u"/later?2"_qs, u"/now?3"_qs}));
    const qsizetype second = got.indexOf("second, given later");
    const qsizetype now = got.indexOf("GET /now?3 127.0.0.1");
    const qsizetype refused = got.indexOf("HTTP/1.1 505 ");
    EXPECT_GT(second, first.size() - 1) << got.constData();
    EXPECT_GT(now, second) << got.constData();
    EXPECT_GT(refused, now) << got.constData();
    EXPECT_FALSE(got.contains("given twice"));
    EXPECT_TRUE(got.endsWith("refused 505")) << got.constData();
    EXPECT_TRUE(c.closed());
    EXPECT_EQ(http.handlerFaults(), 0);
}

TEST(HttpServer, AClientThatPilesUpRequestsBehindAnAnswerToComeIsDropped)
{
    LaterServer http;
    HttpGuard guard(&http, HttpLimits{}, {});
    QString error;
    QTcpServer *tcp = guard.listen(QHostAddress::LocalHost, 0, &error);
    ASSERT_TRUE(tcp) << error.toStdString();
    QByteArray requests = "GET /later HTTP/1.1\r\nHost: h\r\n\r\n";
    for (int i = 0; i < 1000; ++i)
        requests += "GET /now HTTP/1.1\r\nHost: h\r\n\r\n";
    Client c(tcp->serverPort(), requests);
    c.runUntil([&c] { return c.closed(); });
    EXPECT_TRUE(c.closed());
    EXPECT_EQ(http.handled.size(), 1);
    EXPECT_EQ(guard.connections(), 0);
    // Its answer, given later, goes nowhere.
    ASSERT_EQ(http.owed.size(), 1u);
    http.owed[0].answer(Text("too late"));
    EXPECT_EQ(http.handlerFaults(), 0);
}

TEST(HttpServer, AConnectionThatClosesOrDrainsWaitsForItsAnswerGivenLater)
{
    LaterServer http;
    HttpGuard guard(&http, HttpLimits{}, {});
    QString error;
    QTcpServer *tcp = guard.listen(QHostAddress::LocalHost, 0, &error);
    ASSERT_TRUE(tcp) << error.toStdString();

    Client closing(tcp->serverPort(), "GET /later HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    Client draining(tcp->serverPort(), "GET /later HTTP/1.1\r\nHost: h\r\n\r\n");
    closing.runUntil([&] { return http.owed.size() == 2; });
    ASSERT_EQ(http.owed.size(), 2u);
    // The drain ends only once both answers are out, whenever they come.
    bool answered = false;
    std::optional<bool> answeredWhenDrained;
    guard.drain(120000, [&] { answeredWhenDrained = answered; });
    // A few turns of the event loop: neither connection may close while
    // its answer is owed (the answers below must still reach them).
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();

    answered = true;
    for (Responder &answer : http.owed)
        answer.answer(Text("at last"));
    closing.runUntil([&] { return closing.closed() && draining.closed() && answeredWhenDrained; });
    draining.runUntil([&] { return true; });
    for (Client *c : {&closing, &draining}) {
        EXPECT_TRUE(c->got.startsWith("HTTP/1.1 200 OK\r\n")) << c->got.constData();
        EXPECT_TRUE(c->got.endsWith("\r\n\r\nat last")) << c->got.constData();
        EXPECT_TRUE(c->closed());
    }
    EXPECT_TRUE(closing.got.contains("\r\nConnection: close\r\n"));
    EXPECT_EQ(answeredWhenDrained, std::optional<bool>(true));
}

// A handler that breaks the rules of answering later is caught: the server
// counts and logs it, and the request still gets exactly one answer, so the
// connection's line goes on to the next request.
class FaultyServer : public EchoServer
{
public:
    Reply handle(const Request &request) override
    {
        const QString path = request.path;
        if (path == u"/answer-and-return") {
            Responder r = request.answerLater();
            r.answer(Text("through the responder"));
            return Text("returned");
        }
        if (path == u"/take-and-return") {
            kept.push_back(request.answerLater());
            return Text("returned");
        }
        if (path == u"/drop") {
            Responder r = request.answerLater(); // gone when the handler returns
            return LaterReply();
        }
        if (path == u"/later-without-taking")
            return LaterReply();
        if (path == u"/take-twice") {
            kept.push_back(request.answerLater());
            secondTake = bool(request.answerLater());
            return LaterReply();
        }
        if (path == u"/keep") {
            keptRequests.push_back(request);
            kept.push_back(request.answerLater());
            return LaterReply();
        }
        return EchoServer::handle(request);
    }
    std::vector<Responder> kept;
    std::vector<Request> keptRequests;
    std::optional<bool> secondTake;
};

TEST(HttpServer, AHandlerThatBreaksTheRulesOfAnsweringLaterIsCaughtAndEveryRequestAnsweredOnce)
{
    const struct {
        const char *path;
        int status;
        const char *body;
        int faults;
    } cases[] = {
        {"/answer-and-return", 200, "returned", 1},
        {"/take-and-return", 200, "returned", 2}, // and its answer later
        {"/drop", 500, "Internal Server Error", 1},
        {"/later-without-taking", 500, "Internal Server Error", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        FaultyServer http;
        HttpGuard guard(&http, HttpLimits{}, {});
        QString error;
        QTcpServer *tcp = guard.listen(QHostAddress::LocalHost, 0, &error);
        ASSERT_TRUE(tcp) << error.toStdString();
        const QByteArray request = "GET " + QByteArray(c.path) + " HTTP/1.1\r\nHost: h\r\n\r\n";
        Client client(tcp->serverPort(), request + "GET /next HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
        // A responder kept past its handler's returned reply answers nothing.
        client.runUntil([&] { return client.got.contains("GET /next"); });
        for (Responder &r : http.kept)
            r.answer(Text("too late"));
        const QByteArray got = client.runUntil([&] { return client.closed(); });
        EXPECT_EQ(got.count("HTTP/1.1 "), 2) << got.constData();
        EXPECT_TRUE(got.startsWith("HTTP/1.1 " + QByteArray::number(c.status) + ' ')) << got.constData();
        EXPECT_TRUE(got.contains(c.body)) << got.constData();
        EXPECT_FALSE(got.contains("through the responder"));
        EXPECT_FALSE(got.contains("too late"));
        EXPECT_TRUE(got.contains("GET /next?")) << got.constData();
        EXPECT_EQ(http.handlerFaults(), c.faults);
    }
}

TEST(HttpServer, AResponderIsTheRequestsOwnOnceTakenAndAnswersFromWhereverItIsKept)
{
    FaultyServer http;
    HttpGuard guard(&http, HttpLimits{}, {});
    QString error;
    QTcpServer *tcp = guard.listen(QHostAddress::LocalHost, 0, &error);
    ASSERT_TRUE(tcp) << error.toStdString();

    // Taken once: the second time the handler asks, it gets none.
    Client twice(tcp->serverPort(), "GET /take-twice HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    twice.runUntil([&] { return http.secondTake.has_value(); });
    EXPECT_EQ(http.secondTake, std::optional<bool>(false));
    EXPECT_EQ(http.handlerFaults(), 1);
    ASSERT_EQ(http.kept.size(), 1u);
    // Moved out of the handler's reach, to another thread, and answered there.
    std::thread elsewhere([r = std::move(http.kept[0])]() mutable { r.answer(Text("from another thread")); });
    elsewhere.join();
    const QByteArray got = twice.runUntil([&] { return twice.closed(); });
    EXPECT_TRUE(got.endsWith("\r\n\r\nfrom another thread")) << got.constData();
    EXPECT_EQ(got.count("HTTP/1.1 "), 1);

    // A request kept beyond its handler hands out no responder; the one it
    // handed out, dropped later, answers 500.
    Client kept(tcp->serverPort(), "GET /keep HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    kept.runUntil([&] { return http.keptRequests.size() == 1; });
    ASSERT_EQ(http.keptRequests.size(), 1u);
    EXPECT_FALSE(http.keptRequests[0].answerLater());
    EXPECT_EQ(http.handlerFaults(), 2);
    http.kept.clear();
    const QByteArray dropped = kept.runUntil([&] { return kept.closed(); });
    EXPECT_TRUE(dropped.startsWith("HTTP/1.1 500 ")) << dropped.constData();
    EXPECT_EQ(http.handlerFaults(), 3);

    // A request a caller hands in itself has no responder, and that is no fault.
    Request handedIn;
    EXPECT_FALSE(handedIn.canAnswerLater());
    EXPECT_FALSE(handedIn.answerLater());
    EXPECT_EQ(http.handlerFaults(), 3);
}

// The queue of connections waiting for accept is as long as the system
// allows, so that one client that connects over and over does not fill it.
TEST(HttpGuard, ListensWithTheLongestQueueTheSystemAllows)
{
    EchoServer http;
    HttpGuard guard(&http, HttpLimits{}, {});
    QString error;
    QTcpServer *tcp = guard.listen(QHostAddress::LocalHost, 0, &error);
    ASSERT_TRUE(tcp) << error.toStdString();
    QFile somaxconn(QStringLiteral("/proc/sys/net/core/somaxconn"));
    ASSERT_TRUE(somaxconn.open(QIODevice::ReadOnly));
    const int most = somaxconn.readAll().trimmed().toInt();
    ASSERT_GT(most, 0);
    // ss shows a listening socket's queue length as its Send-Q.
    QProcess ss;
    ss.start(QStringLiteral("ss"), {QStringLiteral("-ltnH"), QStringLiteral("sport = :%1").arg(tcp->serverPort())});
    ASSERT_TRUE(ss.waitForFinished(60000)) << "ss (iproute2) did not run";
    const QList<QByteArray> fields = ss.readAllStandardOutput().simplified().split(' ');
    ASSERT_GE(fields.size(), 3) << "no listening socket in ss's answer";
    EXPECT_EQ(fields[2].toInt(), most);
}

TEST(HttpServer, TheClientIsTheTrustedProxysLastHopOrThePeer)
{
    const QHostAddress proxy(QStringLiteral("127.0.0.1"));
    EchoServer http({proxy});
    const QHostAddress other(QStringLiteral("192.0.2.7"));
    struct Case {
        const char *label;
        QHostAddress peer;
        QByteArray realIp;
        QByteArray forwardedFor;
        const char *client;
    };
    const Case cases[] = {
        {"a trusted proxy's X-Real-IP", proxy, " 198.51.100.4 ", "203.0.113.9", "198.51.100.4"},
        {"its X-Forwarded-For's last hop", proxy, "", "203.0.113.9, 198.51.100.5", "198.51.100.5"},
        {"the same proxy as IPv4 in IPv6", QHostAddress(QStringLiteral("::ffff:127.0.0.1")), "198.51.100.4", "",
         "198.51.100.4"},
        {"a header that names no address", proxy, "nobody", "", "127.0.0.1"},
        {"no header", proxy, "", "", "127.0.0.1"},
        {"an untrusted peer's header", other, "198.51.100.4", "198.51.100.5", "192.0.2.7"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(http.clientOf(c.peer, c.realIp, c.forwardedFor).toString(), QString::fromLatin1(c.client))
            << c.label;
}

TEST(HttpGuard, ConnectionsCountAgainstTheirIPv4AddressOrTheirIPv6Slash64)
{
    const struct {
        const char *peer;
        const char *counted;
    } cases[] = {
        {"198.51.100.4", "198.51.100.4"},
        {"::ffff:198.51.100.4", "198.51.100.4"},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::"},
        {"2001:db8:1:2::1", "2001:db8:1:2::"},
        {"2001:db8:1:3::1", "2001:db8:1:3::"},
        {"::1", "::"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AddressCounted(QHostAddress(QLatin1String(c.peer))).toString(), QLatin1String(c.counted)) << c.peer;
}

TEST(HttpReply, WireBytesCarryTheSecurityHeadersAndHeadAndCloseChangeOnlyWhatTheyMust)
{
    Reply page = HtmlReply(404, "<p>gone</p>");
    const QByteArray wire = WireBytes(page, true);
    EXPECT_TRUE(wire.startsWith("HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\n"
                                "Content-Length: 11\r\n"))
        << wire.constData();
    for (const char *header : {"\r\nX-Content-Type-Options: nosniff\r\n", "\r\nReferrer-Policy: same-origin\r\n",
                               "\r\nContent-Security-Policy: default-src 'none'; ", "\r\nCache-Control: no-cache\r\n"})
        EXPECT_TRUE(wire.contains(header)) << header;
    EXPECT_TRUE(wire.endsWith("\r\n\r\n<p>gone</p>"));

    // A cache rule of its own replaces the default one.
    Reply css;
    css.body = "b{}";
    css.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("max-age=3600")});
    const QByteArray cssWire = WireBytes(css, true);
    EXPECT_EQ(cssWire.count("Cache-Control"), 1);
    EXPECT_TRUE(cssWire.contains("\r\nCache-Control: max-age=3600\r\n"));

    // HEAD: the same head, the body's length, no body; whether the page was
    // made now or kept with its wire bytes.
    const QByteArray head = wire.first(wire.indexOf("\r\n\r\n") + 4);
    Reply kept = page;
    kept.wire = wire;
    kept.body.clear();
    EXPECT_EQ(AnswerBytes(page, true, false), head);
    EXPECT_EQ(AnswerBytes(kept, true, false), head);
    EXPECT_EQ(AnswerBytes(kept, false, false), wire);
    // The connection's last answer says so among its headers.
    for (const Reply &r : {page, kept}) {
        const QByteArray last = AnswerBytes(r, false, true);
        EXPECT_EQ(last, head.chopped(2) + "Connection: close\r\n\r\n<p>gone</p>");
    }
}

} // namespace
