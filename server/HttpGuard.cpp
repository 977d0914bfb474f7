#include "server/HttpGuard.h"

#include "server/Log.h"
#include "server/Pages.h"
#include "server/Service.h"

#include <QAbstractHttpServer>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <optional>

namespace server {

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

// RFC 9110 token characters (method and header field names).
bool IsTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

bool IsToken(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), IsTokenChar);
}

// Control characters other than a tab, and DEL; bytes from 0x80 pass.
bool HasControl(QByteArrayView text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7f;
    });
}

QByteArrayView TrimBlanks(QByteArrayView v)
{
    while (!v.isEmpty() && (v.front() == ' ' || v.front() == '\t'))
        v = v.sliced(1);
    while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\t'))
        v.chop(1);
    return v;
}

// The page of each refusal: its status, title and text.
struct Refusal {
    int status;
    const char *title;
    const char *text;
};
const Refusal kRefusals[] = {
    {400, "リクエストが正しくありません", "送られたリクエストを読み取れませんでした。"},
    {408, "時間切れです", "リクエストが時間内に届きませんでした。もう一度お試しください。"},
    {413, "送信内容が大きすぎます", "送られたデータが大きすぎるため、受け付けられません。"},
    {414, "アドレスが長すぎます", "アドレスが長すぎるため、受け付けられません。"},
    {431, "ヘッダーが大きすぎます", "リクエストのヘッダーが大きすぎるため、受け付けられません。"},
    {501, "この送り方には対応していません", "この形式で送られたリクエストは受け付けていません。"},
    {505, "このHTTPバージョンには対応していません", "HTTP/1.1 または HTTP/1.0 でお試しください。"},
};

// The answer to a request that is refused before it is parsed.
QByteArray RefusalBytes(int status)
{
    const Refusal *page = std::find_if(std::begin(kRefusals), std::end(kRefusals),
                                       [status](const Refusal &r) { return r.status == status; });
    if (page == std::end(kRefusals))
        page = &kRefusals[0];
    Reply r = HtmlReply(page->status, pages::Message(page->status, QString::fromUtf8(page->title),
                                                     QString::fromUtf8(page->text)));
    r.headers.append({QByteArrayLiteral("Connection"), QByteArrayLiteral("close")});
    return WireBytes(r, true);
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

// One connection: a scanner that reads every byte the client sends, before
// Qt's parser does, and keeps track of where that parser stands.
//
// Qt's parser reads from the socket's buffer inside a transaction, one
// request at a time, exactly up to the request's last byte; what it has
// read no longer counts in bytesAvailable(). The guard's slot on readyRead
// is connected before the parser's and another one after it, so it scans
// the new bytes first and, at the end of every emission, notes how many
// bytes are left: the next emission's new bytes are those beyond them.
// Where the scanner refuses a request, the parser's slot is disconnected
// before it can read that request's first byte.
class GuardedSocket : public QTcpSocket
{
public:
    GuardedSocket(HttpGuard *guard, QObject *parent) : QTcpSocket(parent), m_guard(guard) {}

    // Before Qt's parser: scan what arrived, refuse or let the parser go on.
    void beforeParser();
    // After it: settle the requests it answered.
    void afterParser();
    void checkTimeout(qint64 now);
    bool closesAfterAnswer() const { return m_closeAfterAnswer; }
    // Between requests, nothing unanswered, the last answer sent.
    bool idle() const
    {
        return !m_closing && m_phase == Phase::Between && m_waiting.empty() && bytesToWrite() == 0;
    }
    void closeWhenIdle() { closeGracefully(); }
    // The service is shutting down: each answer is the connection's last.
    bool draining() const { return m_guard->m_draining; }

private:
    enum class Phase { Between, RequestLine, Headers, Body, Done };
    struct Waiting {
        qint64 end; // stream offset just past the request
        bool close; // the connection closes after its answer
    };

    const HttpLimits &limits() const { return m_guard->limits(); }
    qint64 now() const { return m_guard->m_now(); }
    qint64 parserPosition() const { return m_arrived - bytesAvailable(); }

    void scan(QByteArrayView bytes);
    void requestLineDone(QByteArrayView line);
    void headerLineDone(QByteArrayView line);
    void headDone();
    void requestDone();
    void refuse(int status);
    void refuseIfParserReached();
    void stopParser();
    void closeGracefully();
    void shutDownWriting();

    HttpGuard *m_guard;

    // The stream as the scanner has read it.
    qint64 m_arrived = 0;  // bytes received on the connection
    qint64 m_leftover = 0; // bytesAvailable() at the end of the last emission
    qint64 m_scanned = 0;  // stream offset of the next byte to scan
    Phase m_phase = Phase::Between;
    QByteArray m_line; // the start of a line whose end has not come yet
    qint64 m_requestStart = 0;   // stream offset of the current request
    qint64 m_requestSince = -1;  // when its first byte came; -1 between requests
    int m_headerCount = 0;
    qsizetype m_headerBytes = 0;
    int m_minor = 1; // HTTP/1.m_minor
    int m_hosts = 0;
    std::optional<qint64> m_contentLength;
    bool m_badLength = false;
    bool m_transferEncoding = false;
    bool m_connectionClose = false;
    bool m_connectionKeepAlive = false;
    qint64 m_bodyLeft = 0;
    std::deque<Waiting> m_waiting; // scanned whole, not yet answered by the parser

    std::optional<int> m_refusal; // status for the request at m_refusedAt
    qint64 m_refusedAt = 0;
    bool m_closeAfterAnswer = false;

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
        if (m_phase != Phase::Done) {
            const QByteArray bytes = peek(available);
            scan(QByteArrayView(bytes).last(fresh));
        }
        // Blank lines between requests do not keep a connection open.
        if (m_phase != Phase::Between || !m_waiting.empty())
            m_lastProgress = now();
    }
    m_leftover = available;
    refuseIfParserReached();
    if (m_closing)
        return;
    const qint64 at = parserPosition();
    while (!m_waiting.empty() && m_waiting.front().end <= at)
        m_waiting.pop_front();
    m_closeAfterAnswer = !m_waiting.empty() && m_waiting.front().close;
}

void GuardedSocket::afterParser()
{
    if (m_closing || state() != QAbstractSocket::ConnectedState)
        return;
    const qint64 at = parserPosition();
    bool close = false;
    while (!m_waiting.empty() && m_waiting.front().end <= at) {
        close = close || m_waiting.front().close;
        m_waiting.pop_front();
    }
    m_leftover = bytesAvailable();
    if (close || (draining() && m_waiting.empty())) {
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

void GuardedSocket::scan(QByteArrayView bytes)
{
    const qint64 base = m_arrived - bytes.size(); // stream offset of bytes[0]
    qsizetype i = 0;
    while (i < bytes.size() && m_phase != Phase::Done) {
        if (m_phase == Phase::Body) {
            const qint64 take = std::min<qint64>(m_bodyLeft, bytes.size() - i);
            m_bodyLeft -= take;
            i += take;
            m_scanned = base + i;
            if (m_bodyLeft == 0)
                requestDone();
            continue;
        }
        if (m_phase == Phase::Between) {
            // Qt's parser skips blanks and line ends between requests.
            const char c = bytes[i];
            if (c == '\r' || c == '\n' || c == ' ' || c == '\t' || c == '\v') {
                m_scanned = base + ++i;
                continue;
            }
            m_phase = Phase::RequestLine;
            m_requestStart = base + i;
            m_requestSince = now();
            m_line.resize(0);
            m_headerCount = 0;
            m_headerBytes = 0;
            m_hosts = 0;
            m_contentLength.reset();
            m_badLength = false;
            m_transferEncoding = false;
            m_connectionClose = false;
            m_connectionKeepAlive = false;
        }
        // The rest of the line, up to its '\n' or the end of what came.
        const qsizetype newline = bytes.indexOf('\n', i);
        const qsizetype end = newline < 0 ? bytes.size() : newline;
        const QByteArrayView part = bytes.sliced(i, end - i);
        const qsizetype length = m_line.size() + part.size();
        if (m_phase == Phase::RequestLine) {
            if (length > limits().maxRequestLine) {
                refuse(414);
                break;
            }
        } else {
            m_headerBytes += part.size();
            if (length > limits().maxHeaderLine || m_headerBytes > limits().maxHeaderBytes) {
                refuse(431);
                break;
            }
        }
        i = newline < 0 ? end : end + 1;
        m_scanned = base + i;
        if (newline < 0) {
            m_line.append(part);
            break;
        }
        // A whole line: read where it lies unless it began in earlier bytes.
        QByteArrayView line = part;
        if (!m_line.isEmpty()) {
            m_line.append(part);
            line = m_line;
        }
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.contains('\r')) // a bare CR inside a line
            refuse(400);
        else if (m_phase == Phase::RequestLine)
            requestLineDone(line);
        else if (line.isEmpty())
            headDone();
        else
            headerLineDone(line);
        m_line.resize(0);
    }
}

void GuardedSocket::requestLineDone(QByteArrayView line)
{
    // method SP request-target SP HTTP/x.y, one blank between each.
    const qsizetype first = line.indexOf(' ');
    const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
    if (second < 0 || line.indexOf(' ', second + 1) >= 0) {
        refuse(400);
        return;
    }
    const QByteArrayView method = line.first(first);
    const QByteArrayView target = line.sliced(first + 1, second - first - 1);
    const QByteArrayView version = line.sliced(second + 1);
    if (!IsToken(method) || !target.startsWith('/') || HasControl(target) || target.contains('\t')) {
        refuse(400);
        return;
    }
    const bool wellFormed = version.size() == 8 && version.startsWith("HTTP/") && version[6] == '.'
                            && std::isdigit(static_cast<unsigned char>(version[5]))
                            && std::isdigit(static_cast<unsigned char>(version[7]));
    if (!wellFormed) {
        refuse(400);
        return;
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        refuse(505);
        return;
    }
    m_minor = version[7] - '0';
    m_phase = Phase::Headers;
}

void GuardedSocket::headerLineDone(QByteArrayView line)
{
    if (++m_headerCount > limits().maxHeaders) {
        refuse(431);
        return;
    }
    // A line that begins with a blank continues the last field (obsolete
    // folding), which two readers may join differently: refused.
    const qsizetype colon = line.indexOf(':');
    if (line.startsWith(' ') || line.startsWith('\t') || colon <= 0) {
        refuse(400);
        return;
    }
    const QByteArrayView name = line.first(colon);
    const QByteArrayView value = TrimBlanks(line.sliced(colon + 1));
    if (!IsToken(name) || HasControl(value)) {
        refuse(400);
        return;
    }
    if (name.compare("host", Qt::CaseInsensitive) == 0) {
        ++m_hosts;
    } else if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
        const bool digits = !value.isEmpty() && value.size() <= 18
                            && std::all_of(value.begin(), value.end(),
                                           [](char c) { return c >= '0' && c <= '9'; });
        const qint64 length = digits ? value.toLongLong() : -1;
        if (!digits || (m_contentLength && *m_contentLength != length))
            m_badLength = true;
        m_contentLength = length;
    } else if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
        m_transferEncoding = true;
    } else if (name.compare("connection", Qt::CaseInsensitive) == 0) {
        for (const QByteArray &token : value.toByteArray().split(',')) {
            const QByteArray t = token.trimmed().toLower();
            m_connectionClose = m_connectionClose || t == "close";
            m_connectionKeepAlive = m_connectionKeepAlive || t == "keep-alive";
        }
    }
}

void GuardedSocket::headDone()
{
    if (m_badLength || m_hosts > 1 || (m_minor == 1 && m_hosts == 0)) {
        refuse(400);
        return;
    }
    if (m_transferEncoding) {
        // Bodies come with a length; a transfer coding beside one is a
        // request two readers may frame differently.
        refuse(m_contentLength ? 400 : 501);
        return;
    }
    const qint64 length = m_contentLength.value_or(0);
    if (length > limits().maxBody) {
        refuse(413);
        return;
    }
    m_bodyLeft = length;
    if (length > 0)
        m_phase = Phase::Body;
    else
        requestDone();
}

void GuardedSocket::requestDone()
{
    const bool close = m_connectionClose || (m_minor == 0 && !m_connectionKeepAlive);
    m_waiting.push_back({m_scanned, close});
    // After a request that closes the connection nothing more is read.
    m_phase = close ? Phase::Done : Phase::Between;
    m_requestSince = -1;
}

void GuardedSocket::refuse(int status)
{
    m_refusal = status;
    m_refusedAt = m_requestStart;
    m_phase = Phase::Done;
}

void GuardedSocket::refuseIfParserReached()
{
    // The requests before the refused one are answered first, in order.
    if (!m_refusal || m_closing || parserPosition() < m_refusedAt)
        return;
    qCDebug(lcRanking, "request refused before parsing: %d", *m_refusal);
    stopParser();
    write(RefusalBytes(*m_refusal));
    closeGracefully();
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
    if (bytesToWrite() == 0)
        shutDownWriting();
    // else bytesWritten shuts it once the answer is out.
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
    if (m_requestSince >= 0 && time - m_requestSince >= l.requestTimeoutMs) {
        if (!m_refusal) {
            m_refusal = 408;
            m_refusedAt = m_requestStart;
            m_phase = Phase::Done;
        }
        refuseIfParserReached();
        return;
    }
    if (m_requestSince < 0 && m_waiting.empty() && time - m_lastProgress >= l.idleTimeoutMs)
        disconnectFromHost();
}

HttpGuard::HttpGuard(QAbstractHttpServer *http, HttpLimits limits, std::function<qint64()> monotonicMs,
                     QObject *parent)
    : QObject(parent), m_http(http), m_limits(limits), m_now(std::move(monotonicMs)),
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

bool HttpGuard::ClosesAfterAnswer(const QTcpSocket *socket)
{
    const auto *guarded = dynamic_cast<const GuardedSocket *>(socket);
    return guarded && (guarded->closesAfterAnswer() || guarded->draining());
}

void HttpGuard::adopt(QTcpServer *server, qintptr descriptor)
{
    if (connections() >= m_limits.maxConnections) {
        // Descriptors are handed out lowest first: one this high means the
        // spare ones would go next. The client is turned away at once
        // rather than kept waiting with the last of them.
        if (descriptor >= m_descriptorLimit - kSpareDescriptors) {
            qCDebug(lcRanking, "no descriptor to spare: a connection past the cap was closed");
            ::close(int(descriptor));
            return;
        }
        m_held.push_back({server, descriptor});
        pauseAccepting();
        return;
    }
    auto *socket = new GuardedSocket(this, server);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        delete socket;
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
        if (socket->m_closing && socket->bytesToWrite() == 0)
            socket->shutDownWriting();
    });
    connect(socket, &QObject::destroyed, this, [this, socket] { forget(socket); });
    if (!m_timer->isActive())
        m_timer->start();
    if (connections() >= m_limits.maxConnections)
        pauseAccepting();
}

void HttpGuard::forget(GuardedSocket *socket)
{
    std::erase(m_sockets, socket);
    while (!m_held.empty() && connections() < m_limits.maxConnections) {
        const Held next = m_held.front();
        m_held.erase(m_held.begin());
        adopt(next.server, next.descriptor);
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

namespace {

struct LimitOption {
    const char *name;
    const char *help;
    bool seconds; // a time-out in seconds (decimals allowed) rather than a count
};

const LimitOption kLimitOptions[] = {
    {"max-request-line", "Longest request line in bytes, 414 beyond (default 16384, at least 8192).", false},
    {"max-header-line", "Longest header line in bytes, 431 beyond (default and most 8192).", false},
    {"max-headers", "Most header fields in a request, 431 beyond (default 64, most 100).", false},
    {"max-header-bytes", "Most bytes of all header lines together, 431 beyond (default 32768).", false},
    {"max-body", "Largest request body in bytes, 413 beyond (default 65536).", false},
    {"max-connections", "Most open connections; accepting pauses at the cap (default 512, lowered to what the open-files limit allows).", false},
    {"idle-timeout", "Seconds a kept-alive connection may wait for its next request, or leave an answer unread (default 15).", true},
    {"request-timeout", "Seconds a request's head and body may take from their first byte, 408 after (default 10).", true},
};

} // namespace

void AddLimitOptions(QCommandLineParser &parser)
{
    for (const LimitOption &o : kLimitOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(o.name), QString::fromLatin1(o.help),
                                            QString::fromLatin1(o.seconds ? "SECONDS" : "N")));
}

bool ReadLimitOptions(const QCommandLineParser &parser, HttpLimits &limits, QString *error)
{
    struct Target {
        const char *name;
        qint64 *count = nullptr;
        int *ms = nullptr;
        qint64 min;
        qint64 max;
    };
    qint64 requestLine = limits.maxRequestLine, headerLine = limits.maxHeaderLine,
           headers = limits.maxHeaders, headerBytes = limits.maxHeaderBytes, body = limits.maxBody,
           connections = limits.maxConnections;
    const Target targets[] = {
        {"max-request-line", &requestLine, nullptr, 8192, 1 << 20},
        {"max-header-line", &headerLine, nullptr, 256, kParserMaxHeaderLine},
        {"max-headers", &headers, nullptr, 1, kParserMaxHeaders},
        {"max-header-bytes", &headerBytes, nullptr, 256, 1 << 20},
        {"max-body", &body, nullptr, 0, 64 << 20},
        {"max-connections", &connections, nullptr, 1, 1 << 20},
        {"idle-timeout", nullptr, &limits.idleTimeoutMs, 1, 3600 * 1000},
        {"request-timeout", nullptr, &limits.requestTimeoutMs, 1, 3600 * 1000},
    };
    for (const Target &t : targets) {
        const QString name = QString::fromLatin1(t.name);
        if (!parser.isSet(name))
            continue;
        const QString text = parser.value(name);
        bool ok = false;
        if (t.count) {
            const qint64 v = text.toLongLong(&ok);
            if (ok && v >= t.min && v <= t.max) {
                *t.count = v;
                continue;
            }
            *error = QStringLiteral("--%1 takes a whole number from %2 to %3, not \"%4\"")
                         .arg(name).arg(t.min).arg(t.max).arg(text);
            return false;
        }
        const double seconds = text.toDouble(&ok);
        const double ms = std::round(seconds * 1000);
        if (ok && std::isfinite(seconds) && ms >= t.min && ms <= t.max) {
            *t.ms = int(ms);
            continue;
        }
        *error = QStringLiteral("--%1 takes a number of seconds from 0.001 to 3600, not \"%2\"").arg(name, text);
        return false;
    }
    limits.maxRequestLine = requestLine;
    limits.maxHeaderLine = headerLine;
    limits.maxHeaders = int(headers);
    limits.maxHeaderBytes = headerBytes;
    limits.maxBody = body;
    limits.maxConnections = int(connections);
    return true;
}

int ConnectionsTheDescriptorsAllow(int wanted)
{
    const qint64 limit = OpenFilesLimit();
    if (limit == std::numeric_limits<qint64>::max())
        return wanted;
    const qint64 room = limit - std::clamp<qint64>(limit / 4, 16, kReservedDescriptors);
    return int(std::clamp<qint64>(room, 1, wanted));
}

} // namespace server
