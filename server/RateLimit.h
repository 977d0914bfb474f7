#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>

#include <deque>

// The limit on registrations from one client: at most so many in any
// minute. A client is counted as the connection cap counts it
// (http::AddressCounted): an IPv6 address by its /64, the block one
// subscriber is given and can pick addresses from at will; an IPv4 address
// by itself, the same whether it comes as such or mapped into IPv6 (a
// larger IPv4 block is many unrelated customers, and many players already
// share one address behind a carrier's NAT).
namespace server {

class RateLimit
{
public:
    // perMinute: registrations one address may make in a minute; 0 for no limit.
    explicit RateLimit(int perMinute) : m_perMinute(perMinute) {}

    int perMinute() const { return m_perMinute; }
    // True when the client may register now (nowMs: a monotonic clock),
    // which then counts; false when it has used its minute's share.
    bool allow(const QHostAddress &client, qint64 nowMs);

private:
    int m_perMinute;
    QHash<QByteArray, std::deque<qint64>> m_recent; // registration times per client
    qint64 m_lastSweep = 0;
};

} // namespace server
