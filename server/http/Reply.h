#pragma once

#include <QByteArray>
#include <QList>

#include <utility>

// What the service answers with, and how an answer goes on the wire: the
// status line with its reason phrase, the headers every answer carries
// (its length, the security headers, a cache rule) and the body.
namespace server::http {

// One answer, before it is written to a socket.
struct Reply {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers; // extra ones
    // The whole answer as it goes on the wire (status line, headers, body),
    // made once for a page that is kept in the cache. When it is set, body
    // is left empty: a cached page is held once, not twice.
    QByteArray wire;
};

// A page of HTML in UTF-8.
Reply HtmlReply(int status, const QByteArray &html);

// What a handler that answers later returns, once it has taken the
// request's Responder (Request::answerLater).
Reply LaterReply();
bool IsLater(const Reply &reply);

// The bytes of a whole HTTP/1.1 answer; without the body for HEAD.
QByteArray WireBytes(const Reply &reply, bool withBody);

// What is written for a request: the answer's wire bytes (made once for a
// cached page), its head alone for HEAD, and "Connection: close" among the
// headers when the connection closes after it.
QByteArray AnswerBytes(const Reply &reply, bool head, bool close);

} // namespace server::http
