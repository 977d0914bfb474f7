#pragma once

#include "server/http/Reply.h"

#include <QByteArray>
#include <QHash>

// The pages the service made lately, each kept whole as it goes on the
// wire, until the entries change.
namespace server {

class Store;

class PageCache
{
public:
    // The page kept under key, or nullptr.
    const http::Reply *find(const QByteArray &key) const
    {
        const auto it = m_pages.constFind(key);
        return it == m_pages.constEnd() ? nullptr : &*it;
    }
    // Keeps a page for the next requests: its wire bytes are made here,
    // and its body dropped.
    void keep(const QByteArray &key, http::Reply &reply);
    void clear()
    {
        m_pages.clear();
        m_bytes = 0;
    }
    // Drops every page when the entries changed since they were made.
    // nowMs: the service's monotonic clock.
    void follow(Store &store, qint64 nowMs);

private:
    QHash<QByteArray, http::Reply> m_pages;
    qsizetype m_bytes = 0; // of the kept answers' bytes
    qint64 m_stamp = -1;
    qint64 m_lastStampCheck = -1; // monotonic ms of the last changeStamp()
};

} // namespace server
