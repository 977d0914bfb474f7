#include "server/http/RequestScanner.h"

#include <QList>

#include <algorithm>
#include <cctype>

namespace server::http {

namespace {

// RFC 9110 token characters (method and header field names).
bool IsTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

bool IsToken(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), IsTokenChar);
}

// Control characters other than a tab, and DEL; bytes from 0x80 pass.
bool HasControl(QByteArrayView text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7f;
    });
}

// A request target as HTTP/1.1 servers must take it for a GET or POST: a
// path (origin form), or an http or https address with a host before its
// path (absolute form, RFC 9112 section 3.2.2), whose path and query are
// then what is asked for.
bool IsTarget(QByteArrayView target)
{
    if (target.startsWith('/'))
        return true;
    const qsizetype scheme = target.indexOf("://");
    const QByteArrayView name = scheme < 0 ? QByteArrayView() : target.first(scheme);
    if (name.compare("http", Qt::CaseInsensitive) != 0 && name.compare("https", Qt::CaseInsensitive) != 0)
        return false;
    const QByteArrayView rest = target.sliced(scheme + 3);
    qsizetype hostEnd = 0;
    while (hostEnd < rest.size() && rest[hostEnd] != '/' && rest[hostEnd] != '?' && rest[hostEnd] != '#')
        ++hostEnd;
    return hostEnd > 0 && !rest.first(hostEnd).contains('@');
}

QByteArrayView TrimBlanks(QByteArrayView v)
{
    while (!v.isEmpty() && (v.front() == ' ' || v.front() == '\t'))
        v = v.sliced(1);
    while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\t'))
        v.chop(1);
    return v;
}

} // namespace

void RequestScanner::scan(QByteArrayView bytes, qint64 now)
{
    const qint64 base = m_received; // stream offset of bytes[0]
    m_received += bytes.size();
    qsizetype i = 0;
    while (i < bytes.size() && m_phase != Phase::Done) {
        if (m_phase == Phase::Body) {
            const qint64 take = std::min<qint64>(m_bodyLeft, bytes.size() - i);
            m_bodyLeft -= take;
            i += take;
            m_scanned = base + i;
            if (m_bodyLeft == 0)
                requestDone();
            continue;
        }
        if (m_phase == Phase::Between) {
            // Qt's parser skips blanks and line ends between requests.
            const char c = bytes[i];
            if (c == '\r' || c == '\n' || c == ' ' || c == '\t' || c == '\v') {
                m_scanned = base + ++i;
                continue;
            }
            m_phase = Phase::RequestLine;
            m_requestStart = base + i;
            m_requestSince = now;
            m_line.resize(0);
            m_headerCount = 0;
            m_headerBytes = 0;
            m_hosts = 0;
            m_contentLength.reset();
            m_badLength = false;
            m_transferEncoding = false;
            m_connectionClose = false;
            m_connectionKeepAlive = false;
        }
        // The rest of the line, up to its '\n' or the end of what came.
        const qsizetype newline = bytes.indexOf('\n', i);
        const qsizetype end = newline < 0 ? bytes.size() : newline;
        const QByteArrayView part = bytes.sliced(i, end - i);
        const qsizetype length = m_line.size() + part.size();
        if (m_phase == Phase::RequestLine) {
            if (length > m_limits.maxRequestLine) {
                refuse(414);
                break;
            }
        } else {
            m_headerBytes += part.size();
            if (length > m_limits.maxHeaderLine || m_headerBytes > m_limits.maxHeaderBytes) {
                refuse(431);
                break;
            }
        }
        i = newline < 0 ? end : end + 1;
        m_scanned = base + i;
        if (newline < 0) {
            m_line.append(part);
            break;
        }
        // A whole line: read where it lies unless it began in earlier bytes.
        QByteArrayView line = part;
        if (!m_line.isEmpty()) {
            m_line.append(part);
            line = m_line;
        }
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.contains('\r')) // a bare CR inside a line
            refuse(400);
        else if (m_phase == Phase::RequestLine)
            requestLineDone(line);
        else if (line.isEmpty())
            headDone();
        else
            headerLineDone(line);
        m_line.resize(0);
    }
}

void RequestScanner::requestLineDone(QByteArrayView line)
{
    // method SP request-target SP HTTP/x.y, one blank between each.
    const qsizetype first = line.indexOf(' ');
    const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
    if (second < 0 || line.indexOf(' ', second + 1) >= 0) {
        refuse(400);
        return;
    }
    const QByteArrayView method = line.first(first);
    const QByteArrayView target = line.sliced(first + 1, second - first - 1);
    const QByteArrayView version = line.sliced(second + 1);
    if (!IsToken(method) || !IsTarget(target) || HasControl(target) || target.contains('\t')) {
        refuse(400);
        return;
    }
    const bool wellFormed = version.size() == 8 && version.startsWith("HTTP/") && version[6] == '.'
                            && std::isdigit(static_cast<unsigned char>(version[5]))
                            && std::isdigit(static_cast<unsigned char>(version[7]));
    if (!wellFormed) {
        refuse(400);
        return;
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        refuse(505);
        return;
    }
    m_minor = version[7] - '0';
    m_phase = Phase::Headers;
}

void RequestScanner::headerLineDone(QByteArrayView line)
{
    if (++m_headerCount > m_limits.maxHeaders) {
        refuse(431);
        return;
    }
    // A line that begins with a blank continues the last field (obsolete
    // folding), which two readers may join differently: refused.
    const qsizetype colon = line.indexOf(':');
    if (line.startsWith(' ') || line.startsWith('\t') || colon <= 0) {
        refuse(400);
        return;
    }
    const QByteArrayView name = line.first(colon);
    const QByteArrayView value = TrimBlanks(line.sliced(colon + 1));
    if (!IsToken(name) || HasControl(value)) {
        refuse(400);
        return;
    }
    if (name.compare("host", Qt::CaseInsensitive) == 0) {
        ++m_hosts;
    } else if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
        const bool digits = !value.isEmpty() && value.size() <= 18
                            && std::all_of(value.begin(), value.end(),
                                           [](char c) { return c >= '0' && c <= '9'; });
        const qint64 length = digits ? value.toLongLong() : -1;
        if (!digits || (m_contentLength && *m_contentLength != length))
            m_badLength = true;
        m_contentLength = length;
    } else if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
        m_transferEncoding = true;
    } else if (name.compare("connection", Qt::CaseInsensitive) == 0) {
        for (const QByteArray &token : value.toByteArray().split(',')) {
            const QByteArray t = token.trimmed().toLower();
            m_connectionClose = m_connectionClose || t == "close";
            m_connectionKeepAlive = m_connectionKeepAlive || t == "keep-alive";
        }
    }
}

void RequestScanner::headDone()
{
    if (m_badLength || m_hosts > 1 || (m_minor == 1 && m_hosts == 0)) {
        refuse(400);
        return;
    }
    if (m_transferEncoding) {
        // Bodies come with a length; a transfer coding beside one is a
        // request two readers may frame differently.
        refuse(m_contentLength ? 400 : 501);
        return;
    }
    const qint64 length = m_contentLength.value_or(0);
    if (length > m_limits.maxBody) {
        refuse(413);
        return;
    }
    m_bodyLeft = length;
    if (length > 0)
        m_phase = Phase::Body;
    else
        requestDone();
}

void RequestScanner::requestDone()
{
    const bool close = m_connectionClose || (m_minor == 0 && !m_connectionKeepAlive);
    m_waiting.push_back({m_scanned, close});
    // After a request that closes the connection nothing more is read.
    m_phase = close ? Phase::Done : Phase::Between;
    m_requestSince = -1;
}

void RequestScanner::refuse(int status)
{
    m_refusal = Refusal{status, m_requestStart};
    m_phase = Phase::Done;
}

void RequestScanner::timeOut()
{
    if (m_refusal)
        return;
    refuse(408);
}

bool RequestScanner::answeredUpTo(qint64 offset)
{
    bool close = false;
    while (!m_waiting.empty() && m_waiting.front().end <= offset) {
        close = close || m_waiting.front().close;
        m_waiting.pop_front();
    }
    return close;
}

} // namespace server::http
