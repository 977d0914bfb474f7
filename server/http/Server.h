#pragma once

#include "server/http/Reply.h"
#include "server/http/Routes.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHostAddress>
#include <QList>

// The HTTP server whose parser reads the requests that the guard lets
// through. Each request becomes a Request for handle(), whose answer goes
// on the wire in one write.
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
    QList<QHostAddress> m_trustedProxies;
};

} // namespace server::http
