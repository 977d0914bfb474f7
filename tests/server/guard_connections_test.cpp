// The service's guard and the connections it takes: one address holding
// many of them, a trusted proxy's, and a cap the open-files limit decides.
#include "GuardClient.h"

namespace guardtest {

QList<QByteArray> ClosedWithAnswers(std::vector<std::unique_ptr<GuardClient>> &clients, size_t keep, int timeoutMs)
{
    std::vector<QByteArray> got(clients.size());
    QDeadlineTimer deadline(timeoutMs);
    size_t open = clients.size();
    while (open > keep && !deadline.hasExpired()) {
        open = 0;
        for (size_t i = 0; i < clients.size(); ++i) {
            QTcpSocket &s = clients[i]->socket();
            if (s.state() != QAbstractSocket::ConnectedState)
                continue;
            s.waitForReadyRead(0);
            got[i] += s.readAll();
            open += s.state() == QAbstractSocket::ConnectedState;
        }
        QThread::msleep(20);
    }
    QList<QByteArray> statuses;
    for (size_t i = 0; i < clients.size(); ++i) {
        if (clients[i]->socket().state() != QAbstractSocket::ConnectedState) {
            got[i] += clients[i]->socket().readAll();
            statuses.append(got[i].first(std::max<qsizetype>(0, got[i].indexOf("\r\n"))));
        }
    }
    return statuses;
}

TEST(ServiceGuard, OneAddressHoldingManyConnectionsKeepsNoOtherClientWaiting)
{
    // Time-outs far beyond the test's deadlines: a client kept waiting
    // behind the connections held would wait for them.
    ServiceProcess service({QStringLiteral("--max-connections"), QStringLiteral("48"),
                            QStringLiteral("--max-connections-per-address"), QStringLiteral("16"),
                            QStringLiteral("--idle-timeout"), QStringLiteral("120"),
                            QStringLiteral("--request-timeout"), QStringLiteral("120")});
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    // 127.0.0.1 opens 150 silent connections and 150 that drip a request's
    // head, far more than the cap on all connections.
    std::vector<std::unique_ptr<GuardClient>> held;
    for (int i = 0; i < 300; ++i) {
        held.push_back(std::make_unique<GuardClient>(service.port()));
        if (i % 2 == 1 && held.back()->connected())
            held.back()->socket().write("GET " + kRanking + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Drip: ");
    }
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 1; i < held.size(); i += 2) {
            if (held[i]->socket().state() == QAbstractSocket::ConnectedState) {
                held[i]->socket().write("d");
                held[i]->socket().waitForBytesWritten(100);
            }
        }
    }
    // It keeps 16 of them; every other one is answered 429 and closed.
    const QList<QByteArray> turnedAway = ClosedWithAnswers(held, 16, kPatienceMs);
    EXPECT_EQ(turnedAway.size(), 300 - 16);
    EXPECT_EQ(turnedAway.count("HTTP/1.1 429 Too Many Requests"), turnedAway.size());

    // Another client is served meanwhile, and so is the next one.
    for (int i = 0; i < 2; ++i) {
        GuardClient other(service.port(), QHostAddress(QStringLiteral("127.0.0.2")));
        ASSERT_TRUE(other.connected());
        other.send(GetRequest(kRanking));
        const auto page = other.answer();
        ASSERT_TRUE(page) << "the ranking page did not come";
        EXPECT_EQ(page->statusLine, "HTTP/1.1 200 OK");
        EXPECT_TRUE(page->body.contains("</html>"));
    }
    // The address at its cap gets one more only once one of its own closes.
    GuardClient more(service.port());
    more.send(GetRequest("/healthz"));
    const auto refused = more.answer();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->statusLine, "HTTP/1.1 429 Too Many Requests");
    EXPECT_TRUE(QString::fromUtf8(refused->body).contains(QStringLiteral("lang=\"ja\"")));
    EXPECT_TRUE(more.closedWithin());
    held.clear();
    std::optional<GuardAnswer> again;
    QDeadlineTimer deadline(kPatienceMs);
    while (!deadline.hasExpired() && !(again && again->statusLine == "HTTP/1.1 200 OK")) {
        GuardClient next(service.port());
        next.send(GetRequest("/healthz"));
        again = next.answer(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    ASSERT_TRUE(again);
    EXPECT_EQ(again->statusLine, "HTTP/1.1 200 OK");
}

TEST(ServiceGuard, ATrustedProxysConnectionsAreNotCountedPerAddress)
{
    ServiceProcess service({QStringLiteral("--trusted-proxy"), QStringLiteral("127.0.0.1"),
                            QStringLiteral("--max-connections-per-address"), QStringLiteral("2"),
                            QStringLiteral("--idle-timeout"), QStringLiteral("120")});
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    struct Case {
        const char *from;
        int connections;
        int served;
    };
    for (const Case &c : {Case{"127.0.0.1", 6, 6}, Case{"127.0.0.2", 4, 2}}) {
        SCOPED_TRACE(c.from);
        std::vector<std::unique_ptr<GuardClient>> clients;
        int served = 0;
        for (int i = 0; i < c.connections; ++i) {
            clients.push_back(std::make_unique<GuardClient>(service.port(), QHostAddress(QLatin1String(c.from))));
            clients.back()->send(GetRequest("/healthz"));
            const auto a = clients.back()->answer();
            ASSERT_TRUE(a);
            served += a->statusLine == "HTTP/1.1 200 OK";
        }
        EXPECT_EQ(served, c.served);
    }
}

TEST(ServiceGuard, WithFewFileDescriptorsTheCapFitsThemAndNothingSpins)
{
    if (QStandardPaths::findExecutable(QStringLiteral("prlimit")).isEmpty())
        GTEST_SKIP() << "prlimit is not installed";
    QTemporaryDir dir;
    QProcess p;
    const quint16 port = StartGuardedProcess(
        p, QStringLiteral("prlimit"),
        {QStringLiteral("--nofile=64:64"), ServiceProcess::binary(), QStringLiteral("--listen"),
         QStringLiteral("127.0.0.1:0"), QStringLiteral("--db"), dir.filePath(QStringLiteral("r.sqlite")),
         QStringLiteral("--max-connections"), QStringLiteral("1000"),
         QStringLiteral("--max-connections-per-address"), QStringLiteral("0")},
        dir.path());
    if (port == 0) {
        p.kill();
        p.waitForFinished(kPatienceMs);
        FAIL() << "the service did not start";
    }
    EXPECT_TRUE(p.readAllStandardError().contains("allows 48 connections, not 1000"));

    // More connections than the process has descriptors for. Once it holds
    // 48 more descriptors than before, every connection the cap allows is
    // taken; only then are those past it held, closed or left waiting in
    // the kernel's queue.
    const int before = GuardOpenDescriptors(p.processId());
    ASSERT_GT(before, 0);
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 80; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QStringLiteral("127.0.0.1"), port);
        sockets.back()->waitForConnected(2000);
    }
    QDeadlineTimer capped(kPatienceMs);
    while (GuardOpenDescriptors(p.processId()) < before + 48 && !capped.hasExpired())
        QThread::msleep(10);
    ASSERT_GE(GuardOpenDescriptors(p.processId()), before + 48);
    // Nothing spins then: another client waits unanswered, and the service
    // spends next to none of that time on a CPU.
    const GuardCpuShare cpu(p.processId());
    GuardClient probe(port);
    probe.send(GetRequest("/healthz"));
    EXPECT_FALSE(probe.answer(2000));
    EXPECT_LT(cpu.share(), 0.25) << "share of the time with every descriptor taken spent on a CPU";
    probe.socket().abort();
    // Once clients leave, a new one is answered. Until the service has
    // seen them go, one past the cap may be turned away (closed at once)
    // rather than take its last spare descriptors: the client tries again.
    for (int i = 0; i < 60; ++i)
        sockets[size_t(i)]->abort();
    std::optional<GuardAnswer> a;
    QDeadlineTimer deadline(kPatienceMs);
    while (!a && !deadline.hasExpired()) {
        GuardClient client(port);
        client.send(GetRequest("/healthz"));
        a = client.answer(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    ASSERT_TRUE(a);
    EXPECT_EQ(a->body, "ok\n");
    // A stop then ends the service cleanly.
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(kPatienceMs));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

} // namespace guardtest
