#pragma once

#include "server/http/Reply.h"
#include "server/http/Responder.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

// A request as the service's handlers see it, and the table that picks the
// handler of a request by its path and method.
namespace server::http {

struct Request {
    QByteArray method; // "GET", "HEAD", "POST", ...
    QString path;
    QByteArray rawQuery; // the text after "?" as it arrived (percent-encoded)
    QByteArray body;
    QHostAddress client;

    // Answering later: while its handler runs, a request that came through
    // the HTTP server hands out its Responder, once. The handler then
    // returns LaterReply() and answers through the responder when it can;
    // the connection's answers still go out in the order of its requests.
    // Empty for a request a caller handed in itself (test whether
    // canAnswerLater()), and, as a fault the server logs, when asked a
    // second time or after the handler returned.
    bool canAnswerLater() const { return !server.isNull(); }
    Responder answerLater() const;

    // Set by the HTTP server: which of its requests this is.
    QPointer<Server> server;
    quint64 ticket = 0;
};

using Handler = std::function<Reply(const Request &)>;

// Routes in the order they were added; the first whose path matches decides.
// A path that no route matches is not found; a matching route that does not
// take the request's method answers "method not allowed", with the methods it
// does take.
class RouteTable
{
public:
    enum class Match {
        Exact, // the path itself
        Below, // every path that starts with it (a folder ending in "/")
    };

    void add(Match match, const QString &path, QList<QByteArray> methods, Handler handler);

    struct Found {
        const Handler *handler = nullptr; // null: no route takes this request
        bool pathKnown = false;           // some route has the path
        QByteArray allow;                 // its methods, "GET, HEAD"
    };
    Found find(const QByteArray &method, const QString &path) const;

private:
    struct Route {
        Match match;
        QString path;
        QList<QByteArray> methods;
        QByteArray allow;
        Handler handler;
    };
    QList<Route> m_routes;
};

} // namespace server::http
