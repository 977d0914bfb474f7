#pragma once

#include "server/http/Reply.h"
#include "server/http/Routes.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHostAddress>
#include <QHash>
#include <QSet>
#include <QList>

#include <deque>
#include <memory>
#include <optional>

// The HTTP server whose parser reads the requests that the guard lets
// through. Each request becomes a Request for handle(), whose answer goes
// on the wire in one write, then or, when the handler answers later, once
// it is given. A connection's requests are handled one after the other:
// one that comes behind an answer still to come waits for it.
namespace server::http {

class Server : public QAbstractHttpServer
{
    Q_OBJECT
public:
    // trustedProxies: peers whose X-Real-IP / X-Forwarded-For header names
    // the client.
    explicit Server(QList<QHostAddress> trustedProxies, QObject *parent = nullptr);

    // The whole answer to one request.
    virtual Reply handle(const Request &request) = 0;

    // The client a request is from: the peer, or the address the forwarding
    // header names when the peer is a trusted proxy.
    QHostAddress clientOf(const QHostAddress &peer, const QByteArray &realIp,
                          const QByteArray &forwardedFor) const;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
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
    // Puts a slot at the end of the connection's line; the guard counts it.
    void enqueue(QTcpSocket *socket, std::shared_ptr<Slot> slot);
    // Writes the answers at the head of the connection's line that are
    // ready, handling each waiting request as its turn comes.
    void writeReady(QTcpSocket *socket);

    QList<QHostAddress> m_trustedProxies;
    // Connections that have had an answer owed, with their lines.
    QHash<QTcpSocket *, Line> m_lines;
    QSet<QTcpSocket *> m_writing;
};

} // namespace server::http
