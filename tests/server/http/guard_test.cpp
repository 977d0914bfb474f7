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
