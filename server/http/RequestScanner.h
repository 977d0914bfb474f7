#pragma once

#include "server/http/HttpLimits.h"

#include <QByteArray>
#include <QByteArrayView>

#include <deque>
#include <optional>

namespace server::http {

// Reads one connection's stream of HTTP/1.x requests as its bytes arrive,
// in pieces of any size, without parsing more than it must: where each
// request ends (its head, then a body of its Content-Length), whether the
// connection closes after its answer, and the first request that breaks a
// limit or the protocol. Offsets count the stream's bytes from 0. It only
// reads bytes; what becomes of the connection is its owner's to decide.
class RequestScanner
{
public:
    explicit RequestScanner(const HttpLimits &limits) : m_limits(limits) {}

    // A request read whole: the offset just past its last byte, and
    // whether the connection closes after its answer.
    struct Request {
        qint64 end;
        bool close;
        friend bool operator==(const Request &, const Request &) = default;
    };
    // The refused request: the status it is answered with, and the offset
    // of its first byte (the requests before it are answered first).
    struct Refusal {
        int status;
        qint64 at;
        friend bool operator==(const Refusal &, const Refusal &) = default;
    };

    // Reads the bytes that follow those read so far; now is when they came.
    // Nothing is read once a request was refused or closes the connection.
    void scan(QByteArrayView bytes, qint64 now);
    // The request under way took too long: it is refused with 408, unless
    // one was refused already.
    void timeOut();

    // Requests read whole whose answers are still to come, oldest first.
    const std::deque<Request> &waiting() const { return m_waiting; }
    // Forgets the waiting requests that end at or before offset (they have
    // been answered); true when one of them closes the connection.
    bool answeredUpTo(qint64 offset);

    const std::optional<Refusal> &refusal() const { return m_refusal; }
    // No byte of a next request has come since the last one ended.
    bool betweenRequests() const { return m_phase == Phase::Between; }
    // Nothing more is read: a request was refused, or one closes the
    // connection.
    bool finished() const { return m_phase == Phase::Done; }
    // When the first byte of the request under way came; -1 between
    // requests.
    qint64 requestSince() const { return m_requestSince; }

private:
    enum class Phase { Between, RequestLine, Headers, Body, Done };

    void requestLineDone(QByteArrayView line);
    void headerLineDone(QByteArrayView line);
    void headDone();
    void requestDone();
    void refuse(int status);

    HttpLimits m_limits;
    qint64 m_received = 0; // bytes scanned or passed over
    qint64 m_scanned = 0;  // stream offset of the next byte to scan
    Phase m_phase = Phase::Between;
    QByteArray m_line; // the start of a line whose end has not come yet
    qint64 m_requestStart = 0;  // stream offset of the current request
    qint64 m_requestSince = -1; // when its first byte came; -1 between requests
    int m_headerCount = 0;
    qsizetype m_headerBytes = 0;
    int m_minor = 1; // HTTP/1.m_minor
    int m_hosts = 0;
    std::optional<qint64> m_contentLength;
    bool m_badLength = false;
    bool m_transferEncoding = false;
    bool m_connectionClose = false;
    bool m_connectionKeepAlive = false;
    qint64 m_bodyLeft = 0;
    std::deque<Request> m_waiting;
    std::optional<Refusal> m_refusal;
};

} // namespace server::http
