/*
 * Offers the HTTP limits as command-line options and reads them back into an HttpLimits. One table
 * describes the options to the parser; a second, built on each read, ties the same names to a
 * destination and a range. The two are joined by name alone, so an option has to be spelled alike
 * in both. Counts pass through local copies on their way to the limits, while time-outs are
 * converted from seconds to milliseconds.
 */
#include "server/http/HttpLimits.h"

#include <QCommandLineParser>

#include <cmath>

namespace server::http {

namespace {

struct LimitOption {
    const char *name;
    const char *help;
    bool seconds; // a time-out in seconds (decimals allowed) rather than a count
};

const LimitOption kLimitOptions[] = {
    {"max-request-line", "Longest request line in bytes, 414 beyond (default 16384, at least 8192).", false},
    {"max-header-line", "Longest header line in bytes, 431 beyond (default and most 8192).", false},
    {"max-headers", "Most header fields in a request, 431 beyond (default 64, most 100).", false},
    {"max-header-bytes", "Most bytes of all header lines together, 431 beyond (default 32768).", false},
    {"max-body", "Largest request body in bytes, 413 beyond (default 65536).", false},
    {"max-connections", "Most open connections; accepting pauses at the cap (default 512, lowered to what the open-files limit allows).", false},
    {"max-connections-per-address", "Most open connections from one client address (an IPv6 address's /64), trusted proxies aside; one more is answered 429 and closed (default 32, 0 for no cap).", false},
    {"idle-timeout", "Seconds a kept-alive connection may wait for its next request, or leave an answer unread (default 15).", true},
    {"request-timeout", "Seconds a request's head and body may take from their first byte, 408 after (default 10).", true},
    {"stop-grace", "Seconds a stop (SIGTERM or SIGINT) waits for the requests begun before the service ends (default 5).", true},
};

} // namespace

// Has to run before the parser processes the arguments, since the parser rejects options it has
// not been told of.
void AddLimitOptions(QCommandLineParser &parser)
{
    for (const LimitOption &o : kLimitOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(o.name), QString::fromLatin1(o.help),
                                            QString::fromLatin1(o.seconds ? "SECONDS" : "N")));
}

// Expects a parser that has already processed the arguments, and a non-null error, which a refusal
// writes through. The first bad value in table order ends the read.
bool ReadLimitOptions(const QCommandLineParser &parser, HttpLimits &limits, QString *error)
{
    // Exactly one of count and ms is set, and that choice selects how the text is parsed. The
    // bounds are inclusive, in milliseconds for a time-out.
    struct Target {
        const char *name;
        qint64 *count = nullptr;
        int *ms = nullptr;
        qint64 min;
        qint64 max;
    };
    // Wide copies let one pointer type serve every count. They start from the caller's values, so
    // an option that is not given leaves its limit as it was.
    qint64 requestLine = limits.maxRequestLine, headerLine = limits.maxHeaderLine,
           headers = limits.maxHeaders, headerBytes = limits.maxHeaderBytes, body = limits.maxBody,
           connections = limits.maxConnections, perAddress = limits.maxConnectionsPerAddress;
    const Target targets[] = {
        {"max-request-line", &requestLine, nullptr, 8192, 1 << 20},
        {"max-header-line", &headerLine, nullptr, 256, kParserMaxHeaderLine},
        {"max-headers", &headers, nullptr, 1, kParserMaxHeaders},
        {"max-header-bytes", &headerBytes, nullptr, 256, 1 << 20},
        {"max-body", &body, nullptr, 0, 64 << 20},
        {"max-connections", &connections, nullptr, 1, 1 << 20},
        {"max-connections-per-address", &perAddress, nullptr, 0, 1 << 20},
        {"idle-timeout", nullptr, &limits.idleTimeoutMs, 1, 3600 * 1000},
        {"request-timeout", nullptr, &limits.requestTimeoutMs, 1, 3600 * 1000},
        {"stop-grace", nullptr, &limits.stopGraceMs, 1, 3600 * 1000},
    };
    for (const Target &t : targets) {
        const QString name = QString::fromLatin1(t.name);
        if (!parser.isSet(name))
            continue;
        const QString text = parser.value(name);
        bool ok = false;
        if (t.count) {
            // Text that is not wholly a number, such as "12x", or that overflows clears ok and is
            // refused like a value out of range.
            const qint64 v = text.toLongLong(&ok);
            if (ok && v >= t.min && v <= t.max) {
                *t.count = v;
                continue;
            }
            *error = QStringLiteral("--%1 takes a whole number from %2 to %3, not \"%4\"")
                         .arg(name).arg(t.min).arg(t.max).arg(text);
            return false;
        }
        const double seconds = text.toDouble(&ok);
        // Rounding comes before the range check: "1.5" gives 1500, while "0.0001" rounds to 0 and
        // is refused. The upper bound of 3600000 keeps the later cast within int.
        const double ms = std::round(seconds * 1000);
        if (ok && std::isfinite(seconds) && ms >= t.min && ms <= t.max) {
            *t.ms = int(ms);
            continue;
        }
        *error = QStringLiteral("--%1 takes a number of seconds from 0.001 to 3600, not \"%2\"").arg(name, text);
        return false;
    }
    // Reached only when every given option was accepted, so a refused one leaves all the counts
    // untouched.
    limits.maxRequestLine = requestLine;
    limits.maxHeaderLine = headerLine;
    limits.maxHeaders = int(headers);
    limits.maxHeaderBytes = headerBytes;
    limits.maxBody = body;
    limits.maxConnections = int(connections);
    limits.maxConnectionsPerAddress = int(perAddress);
    return true;
}

} // namespace server::http
