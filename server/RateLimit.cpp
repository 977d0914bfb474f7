#include "server/RateLimit.h"

#include "server/http/HttpGuard.h"

namespace server {

bool RateLimit::allow(const QHostAddress &client, qint64 now)
{
    const int limit = m_perMinute;
    if (limit <= 0)
        return true;
    const qint64 windowStart = now - 60000;
    // Forget clients that have been quiet for a minute, at most once a minute.
    if (now - m_lastSweep > 60000) {
        for (auto it = m_recent.begin(); it != m_recent.end();) {
            if (it->empty() || it->back() <= windowStart)
                it = m_recent.erase(it);
            else
                ++it;
        }
        m_lastSweep = now;
    }
    std::deque<qint64> &times = m_recent[http::AddressCounted(client).toString().toLatin1()];
    while (!times.empty() && times.front() <= windowStart)
        times.pop_front();
    if (int(times.size()) >= limit)
        return false;
    times.push_back(now);
    return true;
}

} // namespace server
