#pragma once

#include "server/http/Reply.h"
#include "server/http/Routes.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHostAddress>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTcpSocket>
#include <QList>

#include <deque>
#include <memory>
#include <optional>

// The HTTP server whose parser reads the requests that the guard lets
// through. Each request becomes a Request for handle(), whose answer goes
// on the wire in one write, then or, when the handler answers later
// through the request's Responder, once it is given. A connection's
// requests are handled one after the other: one that comes behind an
// answer still to come waits for it. Every request is answered exactly
// once, whatever its handler does.
namespace server::http {

class Server : public QAbstractHttpServer
{
    Q_OBJECT
public:
    // trustedProxies: peers whose X-Real-IP / X-Forwarded-For header names
    // the client.
    explicit Server(QList<QHostAddress> trustedProxies, QObject *parent = nullptr);

    // The whole answer to one request, or LaterReply() once the handler
    // has taken the request's Responder.
    virtual Reply handle(const Request &request) = 0;

    // The client a request is from: the peer, or the address the forwarding
    // header names when the peer is a trusted proxy.
    QHostAddress clientOf(const QHostAddress &peer, const QByteArray &realIp,
                          const QByteArray &forwardedFor) const;

    // Handlers that broke the rules of answering later: asked for a
    // responder after returning or twice, returned LaterReply() without
    // one or a reply with one, or let one go without answering. Each is
    // logged as it happens and its request answered all the same.
    int handlerFaults() const { return m_handlerFaults; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    friend class Responder;
    friend struct Request;

    // A place in a connection's line of answers: one the handler gives
    // later, or a request that waits for the answers before its own.
    struct Slot {
        bool ready = false;
        QByteArray bytes;
        std::optional<Request> waiting;
        bool head = false;
        bool close = false;
    };
    using Line = std::deque<std::shared_ptr<Slot>>;
    // Handles a request: its answer's bytes, or nullopt when the handler
    // answers later, into slot (made when null).
    std::optional<QByteArray> respond(QTcpSocket *socket, Request &req, bool head, bool close,
                                      std::shared_ptr<Slot> &slot);
    // The request whose handler runs: only it hands out its responder.
    struct Handling {
        quint64 ticket = 0;
        QTcpSocket *socket = nullptr;
        std::shared_ptr<Slot> slot; // the place its answer is given in, once taken
        bool head = false;
        bool close = false;
        bool taken = false;
    };
    // A responder handed out and not yet answered through.
    struct Owed {
        QPointer<QTcpSocket> socket;
        std::weak_ptr<Slot> slot;
        // Its handler also returned a reply, which answered the request.
        bool spent = false;
    };
    // For Request::answerLater: the responder of the request with this
    // ticket, if its handler runs and has not taken it yet.
    Responder take(quint64 ticket);
    // For Responder: its answer, or its going without one.
    void give(quint64 ticket, Reply reply);
    void abandon(quint64 ticket);
    void fault(const char *what, const Request *request = nullptr);
    // Puts a slot at the end of the connection's line; the guard counts it.
    void enqueue(QTcpSocket *socket, std::shared_ptr<Slot> slot);
    // Writes the answers at the head of the connection's line that are
    // ready, handling each waiting request as its turn comes.
    void writeReady(QTcpSocket *socket);

    QList<QHostAddress> m_trustedProxies;
    // Connections that have had an answer owed, with their lines.
    QHash<QTcpSocket *, Line> m_lines;
    QSet<QTcpSocket *> m_writing;
    Handling m_handling;
    quint64 m_lastTicket = 0;
    QHash<quint64, Owed> m_owed;
    int m_handlerFaults = 0;
};

} // namespace server::http
