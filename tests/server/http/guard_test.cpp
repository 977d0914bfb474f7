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
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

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

// Everything the guard sends on one connection until it closes it (or
// five seconds pass), with the event loop running meanwhile.
QByteArray Exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    client.write(request);
    QByteArray got;
    const QDeadlineTimer deadline(5000);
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
        owed.append(request.later());
        return LaterReply();
    }
    QList<Answer> owed;
    QStringList handled;
};

// A client that sends at once and reads while the event loop runs.
struct Client {
    explicit Client(quint16 port, const QByteArray &request)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.write(request);
    }
    // Runs the event loop until done() or five seconds; what came meanwhile.
    QByteArray runUntil(const std::function<bool()> &done)
    {
        const QDeadlineTimer deadline(5000);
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
    const auto settle = [&c] {
        const QDeadlineTimer deadline(300);
        return c.runUntil([&] { return deadline.hasExpired(); });
    };
    EXPECT_TRUE(settle().isEmpty());
    EXPECT_EQ(http.handled, QStringList{u"/later?1"_qs});
    EXPECT_FALSE(c.closed());

    http.owed[0](Text("first, given later"));
    http.owed[0](Text("given twice")); // an answer goes out once
    const QByteArray first = settle();
    EXPECT_TRUE(first.endsWith("\r\n\r\nfirst, given later")) << first.constData();
    EXPECT_EQ(http.handled, (QStringList{u"/later?1"_qs, u"/later?2"_qs}));
    ASSERT_EQ(http.owed.size(), 2);

    http.owed[1](Text("second, given later"));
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
    ASSERT_EQ(http.owed.size(), 1);
    http.owed[0](Text("too late"));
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
    ASSERT_EQ(http.owed.size(), 2);
    bool drained = false;
    guard.drain(5000, [&drained] { drained = true; });
    QDeadlineTimer settle(300);
    closing.runUntil([&] { return settle.hasExpired(); });
    EXPECT_FALSE(closing.closed());
    EXPECT_FALSE(draining.closed());
    EXPECT_FALSE(drained);
    EXPECT_TRUE(closing.got.isEmpty());

    for (const Answer &answer : http.owed)
        answer(Text("at last"));
    closing.runUntil([&] { return closing.closed() && draining.closed() && drained; });
    draining.runUntil([&] { return true; });
    for (Client *c : {&closing, &draining}) {
        EXPECT_TRUE(c->got.startsWith("HTTP/1.1 200 OK\r\n")) << c->got.constData();
        EXPECT_TRUE(c->got.endsWith("\r\n\r\nat last")) << c->got.constData();
        EXPECT_TRUE(c->closed());
    }
    EXPECT_TRUE(closing.got.contains("\r\nConnection: close\r\n"));
    EXPECT_TRUE(drained);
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
