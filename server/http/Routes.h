#pragma once

#include "server/http/Reply.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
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
    // Set by the HTTP server; empty where a caller hands a request in
    // itself. A handler that calls it answers later, through the function
    // it is given, and returns LaterReply(); the connection's answers still
    // go out in the order of its requests.
    std::function<Answer()> later;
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
