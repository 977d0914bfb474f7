#include "server/http/HttpGuard.h"

#include "server/http/Log.h"
#include "server/http/Reply.h"
#include "server/http/RequestScanner.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

namespace server::http {

namespace {

// Answers the client has not read yet: past this the connection is dropped,
// so a client that sends requests and never reads cannot fill the memory.
constexpr qint64 kMaxUnsentBytes = 4 * 1024 * 1024;
// How long a closed-for-writing connection may still send before it is cut.
constexpr int kLingerMs = 2000;
// File descriptors kept for the database, the listening sockets, the log and
// the connections that wait for a free place (a quarter of a small limit).
constexpr int kReservedDescriptors = 128;
// Descriptors that connections waiting past the cap never take, so that the
// database, the log and whatever else the process opens still find some
// when every connection's is taken.
constexpr qint64 kSpareDescriptors = 8;

qint64 OpenFilesLimit()
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<qint64>::max();
    return qint64(files.rlim_cur);
}

} // namespace

// A server whose accepted connections go to the guard instead of straight
// into the pending queue.
class GuardedTcpServer : public QTcpServer
{
public:
    explicit GuardedTcpServer(HttpGuard *guard) : m_guard(guard) {}
    void handOver(QTcpSocket *socket) { addPendingConnection(socket); }

protected:
    void incomingConnection(qintptr descriptor) override { m_guard->adopt(this, descriptor); }

private:
    HttpGuard *m_guard;
};

// One connection: every byte the client sends goes through a scanner of
// requests before Qt's parser reads it, and the connection keeps track of
// where that parser stands.
//
// Qt's parser reads from the socket's buffer inside a transaction, one
// request at a time, exactly up to the request's last byte; what it has
// read no longer counts in bytesAvailable(). The guard's slot on readyRead
// is connected before the parser's and another one after it, so it scans
// the new bytes first and, at the end of every emission, notes how many
// bytes are left: the next emission's new bytes are those beyond them.
// Where the scanner refuses a request, the parser's slot is disconnected
// before it can read that request's first byte. None of this is promised by
// Qt's documentation but the order of slots: the test program of this layer
// pins each of the other points on Qt's own server (qt_parser_test.cpp).
class GuardedSocket : public QTcpSocket
{
public:
    GuardedSocket(HttpGuard *guard, QObject *parent)
        : QTcpSocket(parent), m_guard(guard), m_scanner(guard->limits())
    {
    }

    // Before Qt's parser: scan what arrived, refuse or let the parser go on.
    void beforeParser();
    // After it: settle the requests it answered.
    void afterParser();
    void checkTimeout(qint64 now);
    bool closesAfterAnswer() const { return m_closeAfterAnswer; }
    // Between requests, nothing unanswered, the last answer sent.
    bool idle() const
    {
        return !m_closing && m_owed == 0 && m_scanner.betweenRequests() && m_scanner.waiting().empty()
            && bytesToWrite() == 0;
    }
    void owe() { ++m_owed; }
    void paid();
    void closeWhenIdle() { closeGracefully(); }
    // The service is shutting down: each answer is the connection's last.
    bool draining() const { return m_guard->m_draining; }

private:
    const HttpLimits &limits() const { return m_guard->limits(); }
    qint64 now() const { return m_guard->m_now(); }
    qint64 parserPosition() const { return m_arrived - bytesAvailable(); }

    void refuseIfParserReached();
    void stopParser();
    void closeGracefully();
    void shutDownWriting();

    HttpGuard *m_guard;
    RequestScanner m_scanner;

    // The stream as it has come.
    qint64 m_arrived = 0;  // bytes received on the connection
    qint64 m_leftover = 0; // bytesAvailable() at the end of the last emission
    bool m_closeAfterAnswer = false;
    // Answers the server holds in its line for this connection, and the
    // refusal of a later request that goes out after them.
    int m_owed = 0;
    QByteArray m_refusalAfterOwed;

    // Closing: the answer goes out, then writing is shut, then what the
    // client still sends is read and dropped until it closes or kLingerMs.
    bool m_closing = false;
    bool m_writeShut = false;
    qint64 m_closingSince = 0;
    qint64 m_lastProgress = 0; // last byte received or sent

    friend class HttpGuard;
};

void GuardedSocket::beforeParser()
{
    const qint64 available = bytesAvailable();
    const qint64 fresh = available - m_leftover;
    if (m_closing) {
        // Nothing more is answered; keep the buffer empty.
        if (available > 0)
            m_lastProgress = now();
        read(available);
        m_leftover = 0;
        return;
    }
    if (fresh > 0) {
        m_arrived += fresh;
        if (!m_scanner.finished()) {
            const QByteArray bytes = peek(available);
            m_scanner.scan(QByteArrayView(bytes).last(fresh), now());
        }
        // Blank lines between requests do not keep a connection open.
        if (!m_scanner.betweenRequests() || !m_scanner.waiting().empty())
            m_lastProgress = now();
    }
    m_leftover = available;
    refuseIfParserReached();
    if (m_closing)
        return;
    m_scanner.answeredUpTo(parserPosition());
    m_closeAfterAnswer = !m_scanner.waiting().empty() && m_scanner.waiting().front().close;
}

void GuardedSocket::afterParser()
{
    if (m_closing || state() != QAbstractSocket::ConnectedState)
        return;
    const bool close = m_scanner.answeredUpTo(parserPosition());
    m_leftover = bytesAvailable();
    if (close || (draining() && m_scanner.waiting().empty())) {
        closeGracefully();
        return;
    }
    refuseIfParserReached();
    // The answers go out now, not on the event loop's next round, which
    // would first have to be told that the socket waits to write.
    if (!m_closing && bytesToWrite() > 0)
        flush();
    if (!m_closing && bytesToWrite() > kMaxUnsentBytes) {
        qCDebug(lcRanking, "a client left too many answers unread; connection dropped");
        abort();
    }
}

void GuardedSocket::refuseIfParserReached()
{
    // The requests before the refused one are answered first, in order.
    const auto &refusal = m_scanner.refusal();
    if (!refusal || m_closing || parserPosition() < refusal->at)
        return;
    qCDebug(lcRanking, "request refused before parsing: %d", refusal->status);
    stopParser();
    if (m_owed > 0)
        m_refusalAfterOwed = m_guard->refusalBytes(refusal->status);
    else
        write(m_guard->refusalBytes(refusal->status));
    closeGracefully();
}

void GuardedSocket::paid()
{
    m_owed = std::max(0, m_owed - 1);
    if (m_owed > 0 || state() != QAbstractSocket::ConnectedState)
        return;
    m_lastProgress = now();
    if (!m_refusalAfterOwed.isEmpty())
        write(std::exchange(m_refusalAfterOwed, QByteArray()));
    if (m_closing && bytesToWrite() == 0)
        shutDownWriting();
    else if (bytesToWrite() > 0)
        flush();
}

void GuardedSocket::stopParser()
{
    QObject::disconnect(this, &QIODevice::readyRead, m_guard->m_http, nullptr);
    // The parser's unfinished transaction would keep every byte read since
    // it began; nothing of it is parsed any more.
    if (isTransactionStarted())
        commitTransaction();
}

void GuardedSocket::closeGracefully()
{
    stopParser();
    m_closing = true;
    m_closingSince = now();
    read(bytesAvailable());
    m_leftover = 0;
    if (bytesToWrite() == 0 && m_owed == 0)
        shutDownWriting();
    // else bytesWritten, or the last answer owed, shuts it once the
    // answers are out.
}

void GuardedSocket::shutDownWriting()
{
    if (m_writeShut)
        return;
    m_writeShut = true;
    // The client sees the end of the answer and closes; what it sent
    // meanwhile is read and dropped, so the close does not reset the
    // connection and lose the answer on its way.
    ::shutdown(int(socketDescriptor()), SHUT_WR);
}

void GuardedSocket::checkTimeout(qint64 time)
{
    const HttpLimits &l = limits();
    if (state() == QAbstractSocket::ClosingState && time - m_lastProgress >= l.idleTimeoutMs)
        abort(); // closing, with an answer the client does not read
    if (state() != QAbstractSocket::ConnectedState)
        return;
    if (m_owed > 0) {
        // An answer the service owes takes a moment; one that never comes
        // does not keep the connection for ever.
        if (time - m_lastProgress >= l.idleTimeoutMs)
            abort();
        return;
    }
    if (m_closing) {
        if (time - m_closingSince >= kLingerMs)
            abort();
        return;
    }
    if (bytesToWrite() > 0) {
        if (time - m_lastProgress >= l.idleTimeoutMs)
            abort(); // the client does not read its answers
        return;
    }
    if (m_scanner.requestSince() >= 0 && time - m_scanner.requestSince() >= l.requestTimeoutMs) {
        m_scanner.timeOut();
        refuseIfParserReached();
        return;
    }
    if (m_scanner.requestSince() < 0 && m_scanner.waiting().empty() && time - m_lastProgress >= l.idleTimeoutMs)
        disconnectFromHost();
}

HttpGuard::HttpGuard(QAbstractHttpServer *http, HttpLimits limits, RefusalPage refusalPage,
                     std::function<qint64()> monotonicMs, QObject *parent)
    : QObject(parent), m_http(http), m_limits(limits), m_refusalPage(std::move(refusalPage)),
      m_now(std::move(monotonicMs)),
      m_descriptorLimit(OpenFilesLimit()), m_timer(new QTimer(this))
{
    if (!m_now) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_now = [timer] { return timer->elapsed(); };
    }
    m_limits.maxConnections = std::max(1, m_limits.maxConnections);
    // Checked four times in the shortest time-out, at most once a second.
    const int shortest = std::min({m_limits.idleTimeoutMs, m_limits.requestTimeoutMs, kLingerMs});
    m_timer->setInterval(std::clamp(shortest / 4, 20, 1000));
    connect(m_timer, &QTimer::timeout, this, &HttpGuard::checkTimeouts);
}

HttpGuard::~HttpGuard()
{
    for (const Held &h : m_held)
        ::close(int(h.descriptor));
    for (QTcpServer *s : std::as_const(m_servers))
        s->close();
    // The sockets belong to their servers; they no longer report here.
    for (GuardedSocket *s : m_sockets)
        QObject::disconnect(s, nullptr, this, nullptr);
}

QTcpServer *HttpGuard::listen(const QHostAddress &address, quint16 port, QString *error)
{
    auto *server = new GuardedTcpServer(this);
    // The longest queue of connections the system keeps for accept (the
    // kernel cuts the request down to net.core.somaxconn): a client that
    // connects over and over does not fill it and keep others waiting.
    server->setListenBacklogSize(std::numeric_limits<int>::max());
    if (!server->listen(address, port)) {
        if (error)
            *error = server->errorString();
        delete server;
        return nullptr;
    }
    // Accepting fails when the process has no descriptor left (another part
    // of it holds them): it stops for a moment instead of trying again at once.
    connect(server, &QTcpServer::acceptError, this, [this, server] {
        server->pauseAccepting();
        QTimer::singleShot(100, this, [this, server] {
            // A stop may have closed the server meanwhile.
            if (!m_paused && !m_draining && server->isListening())
                server->resumeAccepting();
        });
    });
    m_http->bind(server);
    m_servers.append(server);
    if (m_paused)
        server->pauseAccepting();
    return server;
}

QByteArray HttpGuard::refusalBytes(int status) const
{
    Reply r = HtmlReply(status, m_refusalPage ? m_refusalPage(status) : QByteArray());
    r.headers.append({QByteArrayLiteral("Connection"), QByteArrayLiteral("close")});
    return WireBytes(r, true);
}

bool HttpGuard::ClosesAfterAnswer(const QTcpSocket *socket)
{
    const auto *guarded = dynamic_cast<const GuardedSocket *>(socket);
    return guarded && (guarded->closesAfterAnswer() || guarded->draining());
}

void HttpGuard::Owe(QTcpSocket *socket)
{
    if (auto *guarded = dynamic_cast<GuardedSocket *>(socket))
        guarded->owe();
}

void HttpGuard::Paid(QTcpSocket *socket)
{
    if (auto *guarded = dynamic_cast<GuardedSocket *>(socket))
        guarded->paid();
}

QHostAddress AddressCounted(const QHostAddress &peer)
{
    bool v4 = false;
    const quint32 ipv4 = peer.toIPv4Address(&v4);
    if (v4)
        return QHostAddress(ipv4);
    if (peer.protocol() != QAbstractSocket::IPv6Protocol)
        return peer;
    Q_IPV6ADDR bytes = peer.toIPv6Address();
    std::fill(std::begin(bytes.c) + 8, std::end(bytes.c), quint8(0));
    return QHostAddress(bytes);
}

QHostAddress HttpGuard::countedClient(qintptr descriptor) const
{
    if (m_limits.maxConnectionsPerAddress <= 0)
        return {};
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr *>(&storage), &length) != 0)
        return {};
    const QHostAddress peer(reinterpret_cast<const sockaddr *>(&storage));
    for (const QHostAddress &proxy : m_trustedProxies) {
        if (proxy.isEqual(peer, QHostAddress::TolerantConversion))
            return {};
    }
    return AddressCounted(peer);
}

void HttpGuard::release(const QHostAddress &client)
{
    if (client.isNull())
        return;
    const auto it = m_perAddress.find(client);
    if (it != m_perAddress.end() && --*it <= 0)
        m_perAddress.erase(it);
}

void HttpGuard::turnAway(qintptr descriptor)
{
    const int fd = int(descriptor);
    // The answer fits the socket's send buffer; nothing waits for it.
    const QByteArray answer = refusalBytes(429);
    [[maybe_unused]] const ssize_t sent = ::send(fd, answer.constData(), size_t(answer.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    // What the client sent so far is read, so that the close does not reset
    // the connection and lose the answer on its way.
    char sink[4096];
    for (int i = 0; i < 16 && ::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
    ::close(fd);
}

void HttpGuard::adopt(QTcpServer *server, qintptr descriptor)
{
    const QHostAddress client = countedClient(descriptor);
    if (!client.isNull()) {
        int &open = m_perAddress[client];
        if (open >= m_limits.maxConnectionsPerAddress) {
            qCDebug(lcRanking, "%s has %d connections open: another one was turned away",
                    qPrintable(client.toString()), open);
            turnAway(descriptor);
            return;
        }
        ++open;
    }
    admit(server, descriptor, client);
}

void HttpGuard::admit(QTcpServer *server, qintptr descriptor, const QHostAddress &client)
{
    if (connections() >= m_limits.maxConnections) {
        // Descriptors are handed out lowest first: one this high means the
        // spare ones would go next. The client is turned away at once
        // rather than kept waiting with the last of them.
        if (descriptor >= m_descriptorLimit - kSpareDescriptors) {
            qCDebug(lcRanking, "no descriptor to spare: a connection past the cap was closed");
            ::close(int(descriptor));
            release(client);
            return;
        }
        m_held.push_back({server, descriptor, client});
        pauseAccepting();
        return;
    }
    auto *socket = new GuardedSocket(this, server);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        delete socket;
        release(client);
        return;
    }
    // Every request fits: the head and body limits, and a little for the
    // next request's first bytes.
    socket->setReadBufferSize(m_limits.maxRequestLine + m_limits.maxHeaderBytes + m_limits.maxBody + 16384);
    socket->m_lastProgress = m_now();
    m_sockets.push_back(socket);
    // The scanner's slot goes before the parser's, which the HTTP server
    // connects when the connection is handed over.
    connect(socket, &QIODevice::readyRead, this, [socket] { socket->beforeParser(); });
    static_cast<GuardedTcpServer *>(server)->handOver(socket);
    connect(socket, &QIODevice::readyRead, this, [socket] { socket->afterParser(); });
    connect(socket, &QIODevice::bytesWritten, this, [this, socket] {
        socket->m_lastProgress = m_now();
        if (socket->m_closing && socket->bytesToWrite() == 0 && socket->m_owed == 0)
            socket->shutDownWriting();
    });
    connect(socket, &QObject::destroyed, this, [this, socket, client] { forget(socket, client); });
    if (!m_timer->isActive())
        m_timer->start();
    if (connections() >= m_limits.maxConnections)
        pauseAccepting();
}

void HttpGuard::forget(GuardedSocket *socket, const QHostAddress &client)
{
    std::erase(m_sockets, socket);
    release(client);
    while (!m_held.empty() && connections() < m_limits.maxConnections) {
        const Held next = m_held.front();
        m_held.erase(m_held.begin());
        admit(next.server, next.descriptor, next.client);
    }
    if (connections() < m_limits.maxConnections)
        resumeAccepting();
    if (m_sockets.empty())
        m_timer->stop();
}

void HttpGuard::pauseAccepting()
{
    if (m_paused)
        return;
    m_paused = true;
    qCDebug(lcRanking, "%d connections open: accepting paused", connections());
    for (QTcpServer *s : std::as_const(m_servers))
        s->pauseAccepting();
}

void HttpGuard::resumeAccepting()
{
    if (!m_paused || m_draining)
        return;
    m_paused = false;
    for (QTcpServer *s : std::as_const(m_servers))
        s->resumeAccepting();
}

void HttpGuard::drain(int graceMs, std::function<void()> done)
{
    if (m_draining)
        return;
    m_draining = true;
    m_drained = std::move(done);
    m_drainDeadline = m_now() + graceMs;
    // New connections go elsewhere (a proxy tries the next instance).
    for (QTcpServer *s : std::as_const(m_servers))
        s->close();
    m_drainTimer = new QTimer(this);
    m_drainTimer->setInterval(20);
    connect(m_drainTimer, &QTimer::timeout, this, &HttpGuard::drainStep);
    m_drainTimer->start();
    drainStep();
}

void HttpGuard::drainStep()
{
    const std::vector<GuardedSocket *> sockets = m_sockets;
    for (GuardedSocket *s : sockets) {
        if (std::find(m_sockets.begin(), m_sockets.end(), s) != m_sockets.end() && s->idle())
            s->closeWhenIdle();
    }
    if ((m_sockets.empty() && m_held.empty()) || m_now() >= m_drainDeadline) {
        m_drainTimer->stop();
        if (m_drained) {
            auto done = std::move(m_drained);
            m_drained = nullptr;
            done();
        }
    }
}

void HttpGuard::checkTimeouts()
{
    const qint64 time = m_now();
    // A socket may close (and be forgotten) while it is checked.
    const std::vector<GuardedSocket *> sockets = m_sockets;
    for (GuardedSocket *s : sockets) {
        if (std::find(m_sockets.begin(), m_sockets.end(), s) != m_sockets.end())
            s->checkTimeout(time);
    }
}


int ConnectionsTheDescriptorsAllow(int wanted)
{
    const qint64 limit = OpenFilesLimit();
    if (limit == std::numeric_limits<qint64>::max())
        return wanted;
    const qint64 room = limit - std::clamp<qint64>(limit / 4, 16, kReservedDescriptors);
    return int(std::clamp<qint64>(room, 1, wanted));
}

} // namespace server::http
