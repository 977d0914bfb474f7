// What the guard takes for granted about Qt's HTTP server, each pinned on
// Qt's own server with no guard in front. The guard reads every byte before
// Qt's parser does and keeps count of where that parser stands in the
// stream; it can only do so while these hold. A Qt update that breaks one
// fails here, with the reason, rather than somewhere in the guard's tests.
#include "server/http/HttpLimits.h"

#include <gtest/gtest.h>

#include <QAbstractHttpServer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <functional>
#include <vector>

using server::http::HttpLimits;

namespace {

// What happened on the server's side of the connection, in order.
struct Event {
    enum Kind { Before, Handle, After } kind;
    int emission;          // which emission of readyRead it happened in
    qint64 available;      // the socket's bytesAvailable() then
    bool transaction;      // a read transaction was open then
    QString path;          // Handle: the request's path
    QByteArray lastHeader; // Handle: the value of X-Last
    int headers = 0;       // Handle: the number of header fields
};

// Qt's server with nothing in front of it; it records each request as Qt's
// parser hands it over.
class PlainServer : public QAbstractHttpServer
{
public:
    std::vector<Event> *events = nullptr;
    const int *emission = nullptr;
    std::function<void(QTcpSocket *)> onRequest;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        events->push_back({Event::Handle, *emission, socket->bytesAvailable(), socket->isTransactionStarted(),
                           request.url().path(), request.value("x-last"), int(request.headers().size())});
        if (onRequest)
            onRequest(socket);
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::Ok);
        return true;
    }
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}
};

// Hands each connection to the server the way the guard does: a slot on
// readyRead connected before the hand-over and one after it.
class HandOverServer : public QTcpServer
{
public:
    std::vector<Event> events;
    int emission = 0;
    QTcpSocket *socket = nullptr;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QIODevice::readyRead, this, [this] {
            ++emission;
            events.push_back({Event::Before, emission, socket->bytesAvailable(), socket->isTransactionStarted(), {}, {}});
        });
        addPendingConnection(socket);
        connect(socket, &QIODevice::readyRead, this, [this] {
            events.push_back({Event::After, emission, socket->bytesAvailable(), socket->isTransactionStarted(), {}, {}});
        });
    }
};

struct Fixture {
    Fixture()
    {
        // The HTTP server owns the listening server it is bound to.
        tcp = new HandOverServer;
        http.events = &tcp->events;
        http.emission = &tcp->emission;
        tcp->listen(QHostAddress::LocalHost, 0);
        http.bind(tcp);
        client.connectToHost(QHostAddress::LocalHost, tcp->serverPort());
    }
    std::vector<Event> handled() const
    {
        std::vector<Event> h;
        for (const Event &e : tcp->events)
            if (e.kind == Event::Handle)
                h.push_back(e);
        return h;
    }
    // Runs the event loop until done(); the deadline only ends a hang.
    void runUntil(const std::function<bool()> &done)
    {
        const QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && !done()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            client.readAll();
        }
    }
    // Where the guard reckons Qt's parser stands at each event, by its own
    // arithmetic: the bytes that arrived (counted by the slot before the
    // parser's) less the bytes still available.
    std::vector<qint64> positions() const
    {
        std::vector<qint64> at;
        qint64 arrived = 0;
        qint64 leftover = 0;
        for (const Event &e : tcp->events) {
            if (e.kind == Event::Before)
                arrived += e.available - leftover;
            if (e.kind == Event::After)
                leftover = e.available;
            at.push_back(arrived - e.available);
        }
        return at;
    }
    PlainServer http;
    HandOverServer *tcp;
    QTcpSocket client;
};

// Three requests, with blank lines between them as some clients send, and
// the stream offset just past each one's last byte.
struct Stream {
    QByteArray bytes;
    std::vector<qint64> ends;
    std::vector<QString> paths;
};

Stream ThreeRequests()
{
    Stream s;
    const QByteArray requests[] = {
        "GET /a HTTP/1.1\r\nHost: h\r\n\r\n",
        "\r\n\r\nPOST /b HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\n12345",
        "\nGET /c?x=1 HTTP/1.1\r\nHost: h\r\nX-Last: yes\r\n\r\n",
    };
    for (const QByteArray &r : requests) {
        s.bytes += r;
        s.ends.push_back(s.bytes.size());
    }
    s.paths = {u"/a"_qs, u"/b"_qs, u"/c"_qs};
    return s;
}

// Checks what the guard needs of every request Qt handed over.
void ExpectHandedOverExactlyAtTheirEnds(const Fixture &f, const Stream &s)
{
    const std::vector<qint64> at = f.positions();
    std::size_t k = 0;
    for (std::size_t i = 0; i < f.tcp->events.size(); ++i) {
        const Event &e = f.tcp->events[i];
        if (e.kind != Event::Handle)
            continue;
        ASSERT_LT(k, s.ends.size());
        EXPECT_EQ(e.path, s.paths[k]);
        EXPECT_EQ(at[i], s.ends[k])
            << "Qt's parser handed request " << k << " over with its read position at " << at[i]
            << ", not just past its last byte (" << s.ends[k]
            << "): it no longer reads a request exactly up to its end, so the guard's count of where the parser "
               "stands (GuardedSocket::parserPosition) and the refusal of a later request are wrong";
        EXPECT_FALSE(e.transaction)
            << "Qt's parser hands a request over with its read transaction still open: the guard would "
               "count bytes it has not committed";
        ++k;
    }
    EXPECT_EQ(k, s.ends.size());
}

TEST(QtHttpParser, ItsSlotRunsBetweenTheSlotsConnectedBeforeAndAfterTheHandOver)
{
    Fixture f;
    const Stream s = ThreeRequests();
    f.client.write(s.bytes);
    f.runUntil([&] { return f.handled().size() == 3; });
    ASSERT_EQ(f.handled().size(), 3u);
    // Each request is handled inside an emission of readyRead that the
    // guard's first slot has seen, before its second slot runs.
    for (std::size_t i = 0; i < f.tcp->events.size(); ++i) {
        const Event &e = f.tcp->events[i];
        if (e.kind != Event::Handle)
            continue;
        const bool beforeSeen = std::any_of(f.tcp->events.begin(), f.tcp->events.begin() + i, [&](const Event &b) {
            return b.kind == Event::Before && b.emission == e.emission;
        });
        const bool afterLater = std::any_of(f.tcp->events.begin() + i, f.tcp->events.end(), [&](const Event &a) {
            return a.kind == Event::After && a.emission == e.emission;
        });
        EXPECT_TRUE(beforeSeen && afterLater)
            << "Qt's server no longer connects its parser to readyRead while the connection is handed over "
               "(QTcpServer::addPendingConnection): the guard's slots must run before and after the parser's, "
               "and are connected on either side of the hand-over (HttpGuard::admit)";
    }
    // At most one request a turn: the guard settles the answered requests
    // between two of them.
    const std::vector<Event> handled = f.handled();
    for (const Event &e : handled)
        EXPECT_EQ(std::count_if(handled.begin(), handled.end(), [&](const Event &o) { return o.emission == e.emission; }),
                  1)
            << "Qt's parser handled two requests in one emission of readyRead: the guard's slots would not run "
               "between them, and the second would be answered as if it were the first (closes, refusals)";
}

TEST(QtHttpParser, ReadsEachRequestExactlyUpToItsLastByteWhetherItCameWholeOrByteByByte)
{
    {
        SCOPED_TRACE("the three requests in one write");
        Fixture f;
        const Stream s = ThreeRequests();
        f.client.write(s.bytes);
        f.runUntil([&] { return f.handled().size() == 3; });
        ExpectHandedOverExactlyAtTheirEnds(f, s);
    }
    {
        SCOPED_TRACE("one byte at a time");
        Fixture f;
        const Stream s = ThreeRequests();
        f.runUntil([&] { return f.tcp->socket != nullptr; });
        ASSERT_TRUE(f.tcp->socket);
        qint64 sent = 0;
        for (char c : s.bytes) {
            f.client.write(&c, 1);
            f.client.flush();
            ++sent;
            // The next byte goes once the server's side has seen this one.
            f.runUntil([&] { return !f.positions().empty() && f.tcp->events.back().kind == Event::After
                                 && f.positions().back() + f.tcp->events.back().available == sent; });
        }
        f.runUntil([&] { return f.handled().size() == 3; });
        ExpectHandedOverExactlyAtTheirEnds(f, s);
        // Between the requests' ends, what the parser has read of the one
        // under way it keeps in an open transaction, which the guard
        // commits when it stops the parser.
        const std::vector<qint64> at = f.positions();
        for (std::size_t i = 0; i < f.tcp->events.size(); ++i) {
            const Event &e = f.tcp->events[i];
            const bool atAnEnd = std::find(s.ends.begin(), s.ends.end(), at[i]) != s.ends.end();
            if (e.kind == Event::After && !atAnEnd && at[i] > 0)
                EXPECT_TRUE(e.transaction)
                    << "Qt's parser read part of a request (to offset " << at[i]
                    << ") outside a read transaction: the guard can no longer drop it unparsed";
        }
    }
}

TEST(QtHttpParser, DisconnectingItsSlotFromReadyReadStopsIt)
{
    Fixture f;
    const Stream s = ThreeRequests();
    // As the guard does when it refuses a request: the parser is cut off
    // while requests it would read are waiting.
    f.http.onRequest = [&](QTcpSocket *socket) { QObject::disconnect(socket, &QIODevice::readyRead, &f.http, nullptr); };
    f.client.write(s.bytes);
    f.runUntil([&] { return !f.handled().empty(); });
    // More bytes, and a request the parser would take.
    const QByteArray more = "GET /d HTTP/1.1\r\nHost: h\r\n\r\n";
    f.client.write(more);
    f.runUntil([&] {
        return !f.tcp->events.empty() && f.positions().back() + f.tcp->events.back().available == s.bytes.size() + more.size();
    });
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(f.handled().size(), 1u)
        << "Qt's parser went on reading after its readyRead slot was disconnected from the server: the guard "
           "can no longer keep a refused request from it (GuardedSocket::stopParser)";
}

TEST(QtHttpParser, ReadsARequestAtTheGuardsLimitsWhole)
{
    // The most header fields the guard lets through, the last of them a
    // line as long as it allows.
    const HttpLimits limits;
    QByteArray head = "GET /limits HTTP/1.1\r\nHost: h\r\n";
    for (int i = 2; i < limits.maxHeaders; ++i)
        head += "X-Field-" + QByteArray::number(i) + ": " + QByteArray::number(i) + "\r\n";
    const QByteArray name = "X-Last: ";
    // The guard counts a line's bytes up to its '\n', the '\r' included.
    head += name + QByteArray(limits.maxHeaderLine - name.size() - 1, 'v') + "\r\n\r\n";
    ASSERT_LE(limits.maxHeaderLine, server::http::kParserMaxHeaderLine);
    ASSERT_LE(limits.maxHeaders, server::http::kParserMaxHeaders);

    Fixture f;
    f.client.write(head);
    f.runUntil([&] { return !f.handled().empty(); });
    ASSERT_EQ(f.handled().size(), 1u);
    const Event e = f.handled().front();
    EXPECT_EQ(e.headers, limits.maxHeaders)
        << "Qt's parser kept " << e.headers << " of " << limits.maxHeaders
        << " header fields: it drops fields the guard lets through (lower HttpLimits::maxHeaders)";
    EXPECT_EQ(e.lastHeader.size(), limits.maxHeaderLine - name.size() - 1)
        << "Qt's parser cut or dropped a header line the guard lets through (lower HttpLimits::maxHeaderLine)";
}

} // namespace
