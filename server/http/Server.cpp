#include "server/http/Server.h"

#include "server/http/HttpGuard.h"
#include "server/http/Log.h"

#include <QHttpServerRequest>
#include <QPointer>
#include <QHttpServerResponder>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

namespace server::http {

namespace {

// Requests a connection may have waiting behind an answer still to come.
constexpr qsizetype kMaxWaiting = 64;

} // namespace

Server::Server(QList<QHostAddress> trustedProxies, QObject *parent)
    : QAbstractHttpServer(parent), m_trustedProxies(std::move(trustedProxies))
{
}

QHostAddress Server::clientOf(const QHostAddress &peer, const QByteArray &realIp,
                              const QByteArray &forwardedFor) const
{
    bool trusted = false;
    for (const QHostAddress &proxy : m_trustedProxies)
        trusted = trusted || proxy.isEqual(peer, QHostAddress::TolerantConversion);
    if (!trusted)
        return peer;
    QHostAddress named(QString::fromLatin1(realIp.trimmed()));
    if (named.isNull() && !forwardedFor.isEmpty()) {
        // The proxy appends the address it saw last.
        const QList<QByteArray> hops = forwardedFor.split(',');
        named = QHostAddress(QString::fromLatin1(hops.last().trimmed()));
    }
    return named.isNull() ? peer : named;
}

bool Server::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QByteArray method;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get: method = "GET"; break;
    case QHttpServerRequest::Method::Head: method = "HEAD"; break;
    case QHttpServerRequest::Method::Post: method = "POST"; break;
    case QHttpServerRequest::Method::Put: method = "PUT"; break;
    case QHttpServerRequest::Method::Delete: method = "DELETE"; break;
    case QHttpServerRequest::Method::Options: method = "OPTIONS"; break;
    case QHttpServerRequest::Method::Patch: method = "PATCH"; break;
    default: method = "OTHER"; break;
    }
    const QUrl url = request.url();
    const QHostAddress client = clientOf(request.remoteAddress(), request.value("x-real-ip"),
                                         request.value("x-forwarded-for"));
    const bool head = method == "HEAD";
    // Whether the connection closes after this answer is known now, while
    // the guard stands at this request.
    const bool close = HttpGuard::ClosesAfterAnswer(socket);
    Request req{method, url.path(), url.query(QUrl::FullyEncoded).toLatin1(), request.body(), client, {}, 0};

    // Behind an answer still to come, a request waits its turn: it is
    // handled once the answers before it are out, as if it had come then.
    if (const auto line = m_lines.find(socket); line != m_lines.end() && !line->empty()) {
        if (line->size() > kMaxWaiting) {
            // A client that piles up requests behind one answer does not
            // fill the memory while it waits.
            qCDebug(lcRanking, "a client sent too many requests behind an answer to come; connection dropped");
            socket->abort();
            return true;
        }
        auto waiting = std::make_shared<Slot>();
        waiting->head = head;
        waiting->close = close;
        waiting->waiting = std::move(req);
        enqueue(socket, std::move(waiting));
        return true;
    }
    std::shared_ptr<Slot> later;
    if (auto bytes = respond(socket, req, head, close, later)) {
        // One write for the whole answer: the socket then sends it with one
        // system call instead of one for the head and more for the body.
        socket->write(*bytes);
        return true;
    }
    enqueue(socket, std::move(later));
    // The handler may have answered already.
    writeReady(socket);
    return true;
}

void Server::enqueue(QTcpSocket *socket, std::shared_ptr<Slot> slot)
{
    auto line = m_lines.find(socket);
    if (line == m_lines.end()) {
        line = m_lines.insert(socket, {});
        connect(socket, &QObject::destroyed, this, [this, socket] { m_lines.remove(socket); });
    }
    line->push_back(std::move(slot));
    HttpGuard::Owe(socket);
}

std::optional<QByteArray> Server::respond(QTcpSocket *socket, Request &req, bool head, bool close,
                                          std::shared_ptr<Slot> &slot)
{
    req.server = this;
    req.ticket = ++m_lastTicket;
    // A handler may, in the odd case, handle another request inside its own
    // (a waiting one, through an answer it gives at once): each has its own.
    const Handling outer = std::exchange(m_handling, Handling{req.ticket, socket, slot, head, close, false});
    Reply r = handle(req);
    const Handling done = std::exchange(m_handling, outer);
    // From here on the request hands out no responder: a handler that kept
    // it and asks now is told so.
    if (!done.taken) {
        if (!IsLater(r))
            return AnswerBytes(r, head, close);
        fault("a handler returned LaterReply() without taking the responder", &req);
        return AnswerBytes(HtmlReply(500, QByteArrayLiteral("<p>500 Internal Server Error</p>")), head, close);
    }
    if (!IsLater(r)) {
        // The reply it returned answers; what it gives through the
        // responder later is dropped.
        fault("a handler took the responder and also returned a reply; the reply answers", &req);
        if (const auto owed = m_owed.find(req.ticket); owed != m_owed.end())
            owed->spent = true;
        return AnswerBytes(r, head, close);
    }
    slot = done.slot;
    return std::nullopt;
}

Responder Server::take(quint64 ticket)
{
    if (ticket == 0 || ticket != m_handling.ticket) {
        fault("a handler asked for a responder after it returned");
        return {};
    }
    if (m_handling.taken) {
        fault("a handler asked for its responder twice");
        return {};
    }
    m_handling.taken = true;
    if (!m_handling.slot)
        m_handling.slot = std::make_shared<Slot>();
    m_handling.slot->head = m_handling.head;
    m_handling.slot->close = m_handling.close;
    m_owed.insert(ticket, Owed{QPointer<QTcpSocket>(m_handling.socket), m_handling.slot, false});
    return Responder(this, ticket);
}

void Server::give(quint64 ticket, Reply reply)
{
    const auto owed = m_owed.find(ticket);
    if (owed == m_owed.end())
        return;
    const Owed o = *owed;
    m_owed.erase(owed);
    if (o.spent) {
        fault("a handler answered through a responder after it had returned a reply; this answer is dropped");
        return;
    }
    // The connection may have gone meanwhile, and its line with it.
    const std::shared_ptr<Slot> slot = o.slot.lock();
    if (!slot || slot->ready)
        return;
    slot->bytes = AnswerBytes(reply, slot->head, slot->close);
    slot->ready = true;
    if (o.socket)
        writeReady(o.socket);
}

void Server::abandon(quint64 ticket)
{
    const auto owed = m_owed.find(ticket);
    if (owed == m_owed.end())
        return;
    if (owed->spent) {
        m_owed.erase(owed);
        return;
    }
    fault("a responder went without answering; its request is answered 500");
    give(ticket, HtmlReply(500, QByteArrayLiteral("<p>500 Internal Server Error</p>")));
}

void Server::fault(const char *what, const Request *request)
{
    ++m_handlerFaults;
    if (request)
        qCCritical(lcRanking, "%s (%s %s)", what, request->method.constData(), qPrintable(request->path));
    else
        qCCritical(lcRanking, "%s", what);
}

Responder::Responder(Server *server, quint64 ticket) : m_server(server), m_ticket(ticket) {}

Responder::Responder(Responder &&other) noexcept
    : m_server(std::move(other.m_server)), m_ticket(std::exchange(other.m_ticket, 0))
{
}

Responder &Responder::operator=(Responder &&other) noexcept
{
    if (this != &other) {
        abandon();
        m_server = std::move(other.m_server);
        m_ticket = std::exchange(other.m_ticket, 0);
    }
    return *this;
}

Responder::~Responder()
{
    abandon();
}

void Responder::abandon()
{
    const quint64 ticket = std::exchange(m_ticket, 0);
    if (ticket == 0 || !m_server)
        return;
    if (QThread::currentThread() == m_server->thread())
        m_server->abandon(ticket);
    else
        QMetaObject::invokeMethod(m_server, [server = m_server, ticket] { if (server) server->abandon(ticket); },
                                  Qt::QueuedConnection);
}

void Responder::answer(Reply reply)
{
    const quint64 ticket = std::exchange(m_ticket, 0);
    if (ticket == 0 || !m_server)
        return;
    if (QThread::currentThread() == m_server->thread())
        m_server->give(ticket, std::move(reply));
    else
        QMetaObject::invokeMethod(
            m_server, [server = m_server, ticket, reply = std::move(reply)]() mutable {
                if (server)
                    server->give(ticket, std::move(reply));
            },
            Qt::QueuedConnection);
}

Responder Request::answerLater() const
{
    if (!server)
        return {};
    return server->take(ticket);
}

void Server::writeReady(QTcpSocket *socket)
{
    // An answer given while this loop handles a waiting request is written
    // by the loop itself.
    if (m_writing.contains(socket))
        return;
    m_writing.insert(socket);
    int written = 0;
    while (true) {
        // Handling a request may change the table: look the line up afresh.
        auto line = m_lines.find(socket);
        if (line == m_lines.end() || line->empty())
            break;
        const std::shared_ptr<Slot> front = line->front();
        if (front->waiting) {
            Request req = std::move(*front->waiting);
            front->waiting.reset();
            std::shared_ptr<Slot> slot = front;
            if (auto bytes = respond(socket, req, front->head, front->close, slot)) {
                front->bytes = std::move(*bytes);
                front->ready = true;
            }
        }
        if (!front->ready)
            break;
        socket->write(front->bytes);
        m_lines.find(socket)->pop_front();
        ++written;
    }
    m_writing.remove(socket);
    // The guard may now close the connection, or refuse what came after.
    for (int i = 0; i < written; ++i)
        HttpGuard::Paid(socket);
}

void Server::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // handleRequest answers every request; nothing is ever missing.
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

} // namespace server::http
