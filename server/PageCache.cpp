#include "server/PageCache.h"

#include "server/Store.h"

namespace server {

namespace {

// The cached pages' bytes, at most; past it the cache starts again.
constexpr qsizetype kCacheBytes = 8 * 1024 * 1024;

// How often, at most, a SQLite file is asked whether another process has
// changed the entries (see PageCache::follow()).
constexpr qint64 kOtherWritersCheckMs = 20;

} // namespace

void PageCache::follow(Store &store, qint64 now)
{
    // Another process's commits to a SQLite file are seen only by asking
    // SQLite, which takes a read lock and a look at the file: several system
    // calls, a good part of a cached page's cost. Under load the question is
    // asked at most every kOtherWritersCheckMs, so such a change shows within
    // that time. This instance's own changes, and PostgreSQL's notifications,
    // move the stamp at once and count straight away.
    qint64 stamp;
    if (store.isPostgres() || m_lastStampCheck < 0 || now < m_lastStampCheck
        || now - m_lastStampCheck >= kOtherWritersCheckMs) {
        stamp = store.changeStamp();
        m_lastStampCheck = now;
    } else {
        stamp = store.knownChangeStamp();
    }
    if (stamp != m_stamp) {
        clear();
        m_stamp = stamp;
    }
}

void PageCache::keep(const QByteArray &key, http::Reply &reply)
{
    reply.wire = http::WireBytes(reply, true);
    reply.body.clear();
    if (m_pages.size() >= 4096 || m_bytes + reply.wire.size() > kCacheBytes)
        clear();
    m_bytes += reply.wire.size();
    m_pages.insert(key, reply);
}

} // namespace server
