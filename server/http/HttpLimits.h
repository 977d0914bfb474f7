#pragma once

#include <QtGlobal>

class QCommandLineParser;
class QString;

// The limits a request must keep to, and how long a connection may wait,
// with the command-line options that set them.
namespace server::http {

struct HttpLimits {
    qsizetype maxRequestLine = 16 * 1024; // bytes of the request line: 414 beyond
    qsizetype maxHeaderLine = 8 * 1024;   // bytes of one header line: 431 beyond
    int maxHeaders = 64;                  // header fields: 431 beyond
    qsizetype maxHeaderBytes = 32 * 1024; // all header lines together: 431 beyond
    qint64 maxBody = 64 * 1024;           // Content-Length: 413 beyond
    int maxConnections = 512;             // open connections; accepting pauses at the cap
    // Open connections from one client address (an IPv6 client's /64),
    // trusted proxies aside; one past it is answered 429 and closed. 0: no cap.
    int maxConnectionsPerAddress = 32;
    int idleTimeoutMs = 15000;    // a kept-alive connection without a request, a client not reading
    int requestTimeoutMs = 10000; // a request's head and body, from its first byte: 408 after
    int stopGraceMs = 5000;       // a stop's wait for the requests begun before the service ends
};

// Qt's parser drops header fields past these, so the limits stay below them.
inline constexpr qsizetype kParserMaxHeaderLine = 8 * 1024;
inline constexpr int kParserMaxHeaders = 100;

// Adds the limits' command-line options (with their defaults in the help).
void AddLimitOptions(QCommandLineParser &parser);
// Reads them; false with *error naming the option when a value is not a
// whole number (or, for the time-outs, a number of seconds) in its range.
bool ReadLimitOptions(const QCommandLineParser &parser, HttpLimits &limits, QString *error);

} // namespace server::http
