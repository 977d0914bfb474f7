#include "server/http/Server.h"

#include "server/http/HttpGuard.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>
#include <QUrl>

namespace server::http {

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
    const Reply r = handle(Request{method, url.path(), url.query(QUrl::FullyEncoded).toLatin1(), request.body(),
                                   client});

    // One write for the whole answer: the socket then sends it with one
    // system call instead of one for the head and more for the body.
    socket->write(AnswerBytes(r, method == "HEAD", HttpGuard::ClosesAfterAnswer(socket)));
    return true;
}

void Server::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // handleRequest answers every request; nothing is ever missing.
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

} // namespace server::http
