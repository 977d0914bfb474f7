#pragma once

#include "server/PageCache.h"
#include "server/Pages.h"
#include "server/RateLimit.h"
#include "server/ReplayMemo.h"
#include "server/Store.h"
#include "server/Submission.h"
#include "server/http/Routes.h"
#include "server/http/Server.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QTimeZone>

#include <functional>
#include <optional>
#include <vector>

class QTimer;

// The ranking service's application over its HTTP layer (server/http): the
// routes and their handlers, the registration, cached pages, the
// per-client limit on registrations. One event-loop thread; several
// instances on one PostgreSQL database scale it out.
namespace server {

struct ServiceOptions {
    // Registrations (POSTs) one client address may make in a minute; 0: no limit.
    int registrationsPerMinute = 6;
    // Peers whose X-Real-IP / X-Forwarded-For header names the client.
    QList<QHostAddress> trustedProxies;
    // Monotonic milliseconds, for the registration limit and for how often
    // a SQLite file is asked about other processes' changes.
    std::function<qint64()> monotonicMs;
    // The boards of this month and of today begin at midnight in this zone.
    QTimeZone timeZone = QTimeZone::systemTimeZone();
    // The calendar time (UTC) that places today and this month.
    std::function<QDateTime()> now;
    // The calendar second now, for the age of a registered game.
    std::function<qint64()> calendarSeconds;
    // What a registration must show, and what becomes of it.
    RegistrationRules registration;
};

class Service : public http::Server
{
    Q_OBJECT
public:
    Service(Store *store, ServiceOptions options, QObject *parent = nullptr);

    // The whole answer to one request, from the route its path and method
    // lead to. rawQuery is the text after "?" as it arrived (percent-encoded).
    http::Reply handle(const QByteArray &method, const QString &path, const QByteArray &rawQuery,
                       const QByteArray &body, const QHostAddress &client);
    http::Reply handle(const http::Request &request) override;

private:
    void addRoutes();
    http::Reply health();
    http::Reply helpFile(const QString &path);
    http::Reply record(const http::Request &request);
    // Stores the registrations that wait, together, and answers each.
    void storeWaiting();
    struct Waiting;
    // Stores registrations in one transaction (their additions are moved
    // out) and gives the answer to each, in order.
    std::vector<http::Reply> storeTogether(std::vector<Waiting> &registrations);
    // The answer to a registration the store has added (or failed to).
    // intact: the database file still is the one written to.
    http::Reply registered(const std::optional<AddResult> &added, const QString &addError, bool intact,
                           const QString &intactError, const QHostAddress &client);
    http::Reply entry(const QByteArray &rawQuery);
    http::Reply entryJson(const QByteArray &rawQuery);
    http::Reply ranking(const QByteArray &rawQuery, bool json);
    // The registration times a board ranks: [from, to) in UTC.
    Store::Board boardRange(const pages::BoardChoice &choice) const;
    // The format checks, then the replay of the game's answers.
    Verdict checkRegistration(QByteArrayView rawQuery);
    // Logs the store's last error, if the last operation left one.
    bool noteStoreError();
    // After a read that found nothing: logs a database error, and tells
    // whether the database is unavailable (rather than the entry unknown).
    bool storeMiss();

    Store *m_store;
    http::RouteTable m_routes;
    ServiceOptions m_options;
    PageCache m_cache;
    RateLimit m_rateLimit;
    ReplayMemo m_checked;
    // Why the last registration could not be stored; empty once one was.
    QString m_writeFailure;
    // Registrations that passed their checks in this turn of the event
    // loop: they are stored together when it ends, with one commit, and
    // each is answered then.
    struct Waiting {
        Store::Addition addition;
        QHostAddress client;
        http::Responder answer; // empty for a request handed in by a caller
    };
    std::vector<Waiting> m_waiting;
    QTimer *m_storeTimer;
};

} // namespace server
