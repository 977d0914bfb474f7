#pragma once

#include "server/http/HttpLimits.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QAbstractHttpServer;
class QTcpServer;
class QTcpSocket;
class QTimer;

// The HTTP server's own defences, with or without a proxy in front: every
// connection is accepted here, and every byte a client sends is read here
// before Qt's request parser may see it. Requests that break a limit or the
// protocol are answered here (with the page the guard was handed for the
// status, and "Connection: close") and never reach the parser; idle and
// slow connections are closed; at the cap on connections the servers stop
// accepting until one closes. One client address holds at most its own
// share of them: past it, its next connection is answered 429 and closed at
// once, so that it never keeps another client waiting.
namespace server::http {

// The cap on connections that the process's file descriptors allow: each
// connection takes one, and the database, the listening sockets and the
// connections waiting for a free place need some more.
int ConnectionsTheDescriptorsAllow(int wanted);

class GuardedSocket;

// The client a connection counts against in the cap per address: an IPv4
// address (also written as IPv4 in IPv6), or an IPv6 address's /64, the
// block one subscriber is given and can pick addresses from at will.
QHostAddress AddressCounted(const QHostAddress &peer);

// The HTML of the page a refused request is answered with, for its status:
// 400 (not HTTP/1.x as it must be), 408 (too slow), 413 (too large a body),
// 414 (too long a request line), 429 (too many connections from one
// address), 431 (too large a head), 501 (a transfer coding), 505 (another
// HTTP version).
using RefusalPage = std::function<QByteArray(int status)>;

class HttpGuard : public QObject
{
    Q_OBJECT
public:
    // http: the server whose parser reads the requests that pass.
    // refusalPage: the pages of the refusals.
    // monotonicMs: the clock of the time-outs (a steady clock by default).
    HttpGuard(QAbstractHttpServer *http, HttpLimits limits, RefusalPage refusalPage,
              std::function<qint64()> monotonicMs = {}, QObject *parent = nullptr);
    ~HttpGuard() override;

    // A listening server bound to the HTTP server, every connection of which
    // passes this guard; nullptr with *error set when it cannot listen.
    QTcpServer *listen(const QHostAddress &address, quint16 port, QString *error);

    // Peers whose connections carry many clients' requests (a proxy in
    // front): the cap per address does not count them.
    void setTrustedProxies(QList<QHostAddress> proxies) { m_trustedProxies = std::move(proxies); }

    const HttpLimits &limits() const { return m_limits; }
    int connections() const { return int(m_sockets.size()); }
    bool paused() const { return m_paused; }

    // Closes the connections whose time is up. A timer calls it while
    // connections are open.
    void checkTimeouts();
    // Shutting down without losing an answer: stops listening, then closes
    // each connection once it is between requests with its last answer
    // sent, and calls done when none is left, or after graceMs at most.
    void drain(int graceMs, std::function<void()> done);

    // For the HTTP server's handler: true when the connection closes after
    // the answer it is writing (the client asked, or spoke HTTP/1.0).
    static bool ClosesAfterAnswer(const QTcpSocket *socket);
    // For the HTTP server: an answer of this connection waits in the
    // server's line (one given later, or one behind it), and one of those
    // was written. While answers wait the connection is not idle, and a
    // close or the refusal of a later request comes after them.
    static void Owe(QTcpSocket *socket);
    static void Paid(QTcpSocket *socket);

private:
    friend class GuardedTcpServer;
    friend class GuardedSocket;

    // A new connection: turned away past its address's cap, else admitted.
    void adopt(QTcpServer *server, qintptr descriptor);
    // Admits a connection counted against client (null: not counted), or
    // holds it while the cap on connections is reached.
    void admit(QTcpServer *server, qintptr descriptor, const QHostAddress &client);
    // The client a new connection counts against; null when none counts.
    QHostAddress countedClient(qintptr descriptor) const;
    void release(const QHostAddress &client);
    // Answers 429 on a connection past its address's cap, and closes it.
    void turnAway(qintptr descriptor);
    // The whole answer to a refused request, the connection's last.
    QByteArray refusalBytes(int status) const;
    void forget(GuardedSocket *socket, const QHostAddress &client);
    void pauseAccepting();
    void resumeAccepting();

    QAbstractHttpServer *m_http;
    HttpLimits m_limits;
    RefusalPage m_refusalPage;
    std::function<qint64()> m_now;
    QList<QTcpServer *> m_servers;
    std::vector<GuardedSocket *> m_sockets;
    QList<QHostAddress> m_trustedProxies;
    // Open and held connections of each counted client.
    QHash<QHostAddress, int> m_perAddress;
    // Connections accepted after the cap was reached, before the servers
    // stopped: they wait, unread, for a free place.
    struct Held {
        QTcpServer *server;
        qintptr descriptor;
        QHostAddress client;
    };
    std::vector<Held> m_held;
    // The process's open-files limit: held connections leave the highest
    // descriptors below it free.
    qint64 m_descriptorLimit;
    bool m_paused = false;
    QTimer *m_timer;
    // While draining: when it must end, and what then runs.
    bool m_draining = false;
    qint64 m_drainDeadline = 0;
    std::function<void()> m_drained;
    QTimer *m_drainTimer = nullptr;
    void drainStep();
};

} // namespace server::http
