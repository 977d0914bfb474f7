/*
 * Builds replies and turns them into the bytes of an HTTP/1.1 answer. AnswerBytes takes a reply's
 * ready-made wire bytes when there are any and otherwise has WireBytes assemble them, then adds
 * the close header for this one connection. Status 0 marks an answer still to come, so such a
 * reply must be caught with IsLater before it is serialized.
 */
#include "server/http/Reply.h"

#include <QByteArrayView>

namespace server::http {

namespace {

// Pages are made here and hold no script; nothing is framed or fetched from
// elsewhere.
const QByteArray kSecurityPolicy = QByteArrayLiteral(
    "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
    "base-uri 'none'; frame-ancestors 'none'");

// The reason phrase of each status the service answers with.
QByteArrayView ReasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 303: return "See Other";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
    }
}

} // namespace

Reply LaterReply()
{
    Reply r;
    r.status = 0;
    return r;
}

bool IsLater(const Reply &reply)
{
    return reply.status == 0;
}

Reply HtmlReply(int status, const QByteArray &html)
{
    Reply r;
    r.status = status;
    r.contentType = QByteArrayLiteral("text/html; charset=utf-8");
    r.body = html;
    return r;
}

QByteArray WireBytes(const Reply &r, bool withBody)
{
    QByteArray out;
    out.reserve(512 + (withBody ? r.body.size() : 0));
    out += "HTTP/1.1 ";
    out += QByteArray::number(r.status);
    out += ' ';
    out += ReasonPhrase(r.status);
    out += "\r\n";
    auto header = [&out](QByteArrayView name, QByteArrayView value) {
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    };
    if (!r.contentType.isEmpty())
        header("Content-Type", r.contentType);
    // The body's full length even when the body is left out, so HEAD announces the same length as
    // GET.
    header("Content-Length", QByteArray::number(r.body.size()));
    header("X-Content-Type-Options", "nosniff");
    header("Referrer-Policy", "same-origin");
    header("Content-Security-Policy", kSecurityPolicy);
    bool cacheControl = false;
    // Extra headers go out as given, repeats included; a Cache-Control among them, in any letter
    // case, replaces the no-cache default.
    for (const auto &h : r.headers) {
        header(h.first, h.second);
        cacheControl = cacheControl || h.first.compare("Cache-Control", Qt::CaseInsensitive) == 0;
    }
    if (!cacheControl)
        header("Cache-Control", "no-cache");
    out += "\r\n";
    if (withBody)
        out += r.body;
    return out;
}

QByteArray AnswerBytes(const Reply &r, bool head, bool close)
{
    // For HEAD, a kept answer is cut just past the blank line that ends its head, hence the 4.
    QByteArray wire = r.wire.isEmpty() ? WireBytes(r, !head)
                      : head           ? r.wire.first(r.wire.indexOf("\r\n\r\n") + 4)
                                       : r.wire;
    // Goes 2 bytes into the separator: its first CRLF still ends the last header, its second still
    // ends the head. The insert changes only this local copy, not the reply's own wire bytes.
    if (close)
        wire.insert(wire.indexOf("\r\n\r\n") + 2, "Connection: close\r\n");
    return wire;
}

} // namespace server::http
