#include "server/http/Server.h"

#include "server/http/HttpGuard.h"
#include "server/http/Log.h"

#include <QHttpServerRequest>
#include <QPointer>
#include <QHttpServerResponder>
#include <QTcpSocket>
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
    Request req{method, url.path(), url.query(QUrl::FullyEncoded).toLatin1(), request.body(), client, {}};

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
    bool later = false;
    // Captures one pointer, which std::function keeps without allocating:
    // every request pays for this, few use it.
    const auto makeAnswer = [&]() -> Answer {
        if (!slot)
            slot = std::make_shared<Slot>();
        later = true;
        return [slot = slot, self = QPointer<Server>(this), s = QPointer<QTcpSocket>(socket), head, close](Reply r) {
            if (slot->ready)
                return;
            slot->bytes = AnswerBytes(r, head, close);
            slot->ready = true;
            if (self && s)
                self->writeReady(s);
        };
    };
    req.later = [&makeAnswer] { return makeAnswer(); };
    const Reply r = handle(req);
    if (later)
        return std::nullopt;
    return AnswerBytes(r, head, close);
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
